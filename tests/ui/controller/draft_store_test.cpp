/*
 * Tests the store that keeps one widget draft per conversation identity in a JSON file, the
 * draft's JSON coding and decoding errors, and the controller that saves typed text through the
 * store. Store tests write, reopen and inspect files. They cover round trips, identities matched
 * across Unicode spellings, removal of leftover temporaries, corrupt or unreadable files and
 * failed writes, each reported through persistenceError while the drafts stay in memory.
 * Controller tests share one io_context, and settle waits for the store's background writes, then
 * polls so their outcomes reach the controller. HeldDisk replaces the file writer so tests can
 * hold, fail and record writes by thread.
 */
#include "controller_test_support.hpp"

#include "detail/files/store_file.hpp"
#include "velmora/decoding_error.hpp"

#include <boost/json.hpp>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string, because a stream that failed to open yields no characters.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent directories first, so a test can place a file before any store has made the
// directory. It is also used to put a plain file where a directory is expected.
void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Matches only the drafts file's set-aside prefix, so other files in the directory are not
// counted. Callers check that exactly one such file exists.
std::vector<fs::path> setAside(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().filename().string().starts_with("widget-drafts.json.corrupt-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Each test gets a fresh temporary directory. The drafts file sits in a subdirectory that does not
// exist yet, so the store has to create it. The two clients' identities differ only in their last
// field, so they are two separate drafts.
class DraftStoreTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    fs::path file = directory.path() / "Velmora" / "widget-drafts.json";
    ScriptedWidgetClient english{"https://service\x1fint\x1f"
                                 "acct\x1f"
                                 "en"};
    ScriptedWidgetClient german{"https://service\x1fint\x1f"
                                "acct\x1f"
                                "de"};
    // Text only: no key, no start time and no attachments, with the session-start operation. Its
    // compact encoding is checked below.
    VelmoraWidgetDraftState typed{
        "Hello",     std::nullopt, std::nullopt, {}, VelmoraWidgetDraftOperation::sessionStart,
        std::nullopt};
};

TEST_F(DraftStoreTest, KeepsOneDraftPerIdentityThroughTheFile) {
    // The data includes 0 and 255, so the round trip covers binary bytes at both ends.
    const VelmoraAttachmentDraft file1({.id = "F-1",
                                        .fileName = "a.png",
                                        .mimeType = "image/png",
                                        .kind = "image",
                                        .data = Data{0, 1, 2, 255}});
    // Every optional field is set, so the round trip covers each one.
    const VelmoraWidgetDraftState started{
        "Hi there", "KEY-1", "2026-01-01T00:00:00Z", {file1}, VelmoraWidgetDraftOperation::message,
        "s-1"};
    {
        // The store is scoped so that the reopened store reads only what reached the file.
        VelmoraWidgetDraftStore store(file);
        EXPECT_FALSE(store.save(typed, english));
        EXPECT_FALSE(store.save(started, german));
    }
    VelmoraWidgetDraftStore reopened(file);
    EXPECT_EQ(reopened.state(english), typed);
    EXPECT_EQ(reopened.state(german), started);
    EXPECT_FALSE(reopened.persistenceError());
    // Absent optionals are left out of the file.
    EXPECT_EQ(encodeJSON(typed), R"({"text":"Hello","attachments":[],"operation":"sessionStart"})");
    EXPECT_EQ(decodeWidgetDraftState(encodeJSON(started)), started);

    // An empty draft removes the entry; blanks are kept.
    EXPECT_FALSE(reopened.save(VelmoraWidgetDraftState{}, english));
    EXPECT_FALSE(reopened.state(english));
    // Text of only spaces does not count as empty and is saved like any other text.
    VelmoraWidgetDraftState blanks = typed;
    blanks.text = "  ";
    EXPECT_FALSE(reopened.save(blanks, english));
    // A fresh store reads the file, showing the blank draft was written, not just kept in memory.
    EXPECT_EQ(VelmoraWidgetDraftStore(file).state(english), blanks);
}

TEST(DraftStateDecodingTest, AFailureNamesItsKindAndTheFieldAtFault) {
    using Kind = VelmoraDecodingError::Kind;
    struct Case {
        const char* json;
        Kind kind;
        const char* path;
    };
    // The path names the failing field, with an index for list elements. The root mismatch at the
    // end has an empty path.
    const Case cases[] = {
        {R"({"attachments":[],"operation":"message"})", Kind::keyNotFound, "text"},
        {R"({"text":null,"attachments":[],"operation":"message"})", Kind::valueNotFound, "text"},
        {R"({"text":"t","attachments":{},"operation":"message"})", Kind::typeMismatch,
         "attachments"},
        // A bad file keeps its place in the list.
        {R"({"text":"t","attachments":[{"id":"d"}],"operation":"message"})", Kind::keyNotFound,
         "attachments[0].fileName"},
        {R"({"text":"t","attachments":[],"operation":"later"})", Kind::dataCorrupted, "operation"},
        {R"({"text":"t","attachments":[],"operation":"message","targetSessionId":7})",
         Kind::typeMismatch, "targetSessionId"},
        {R"(["t"])", Kind::typeMismatch, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Only decoding errors are caught, so any other exception escapes and fails the test.
        try {
            decodeWidgetDraftState(c.json);
            // Reached only if decoding succeeded, which every case must not do.
            ADD_FAILURE() << "decoded";
        } catch (const VelmoraDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.path(), c.path);
        }
    }
    // Unknown keys are ignored and a null optional reads as absent.
    EXPECT_EQ(decodeWidgetDraftState(
                  R"({"text":"t","startedAt":null,"attachments":[],"operation":"message","x":1})"),
              (VelmoraWidgetDraftState{"t",
                                       std::nullopt,
                                       std::nullopt,
                                       {},
                                       VelmoraWidgetDraftOperation::message,
                                       std::nullopt}));
}

// A host reads and writes the operation and the draft through the public JSON functions.
TEST(DraftStateDecodingTest, TheOperationAndTheDraftHaveThePublicJSONCoding) {
    using Operation = VelmoraWidgetDraftOperation;
    // Each operation encodes as its bare name in JSON quotes and decodes back from it.
    for (const auto& [operation, json] : {std::pair{Operation::sessionStart, R"("sessionStart")"},
                                          std::pair{Operation::message, R"("message")"}}) {
        EXPECT_EQ(encodeJSON(operation), json);
        EXPECT_EQ(decodeJSON<Operation>(json), operation);
    }
    // A hyphenated spelling is rejected, not mapped to sessionStart.
    EXPECT_THROW((void)decodeJSON<Operation>(R"("session-start")"), VelmoraDecodingError);
    EXPECT_EQ(decodeJSON<VelmoraWidgetDraftState>(
                  R"({"text":"t","attachments":[],"operation":"message"})")
                  .operation,
              Operation::message);
}

// A conversation identity is a text: the same account scope in two spellings (a precomposed or
// a combining accent, "K" or the Kelvin sign U+212A) is one conversation, whose draft is found,
// replaced and cleared under either spelling, in memory and through the file.
TEST_F(DraftStoreTest, AnIdentityInAnotherSpellingIsTheSameDraft) {
    // The scope is spliced into a fixed template, so the two identities of each case differ only
    // in the scope's spelling.
    auto identity = [](const std::string& scope) {
        return "https://service\x1fint\x1f" + scope + "\x1f" + "en";
    };
    struct Case {
        const char* name;
        std::string savedUnder;
        std::string askedUnder;
    };
    const Case cases[] = {
        {"precomposed, then combining", "Caf\u00E9", "Cafe\u0301"},
        {"combining, then precomposed", "Cafe\u0301", "Caf\u00E9"},
        {"Kelvin sign, then K", "\u212Aiosk", "Kiosk"},
    };
    const VelmoraWidgetDraftState later{
        "Later",     std::nullopt, std::nullopt, {}, VelmoraWidgetDraftOperation::sessionStart,
        std::nullopt};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        ScriptedWidgetClient saving{identity(c.savedUnder)}, asking{identity(c.askedUnder)};
        {
            VelmoraWidgetDraftStore store(file);
            EXPECT_FALSE(store.save(typed, saving));
            // The same store finds the draft under the other spelling before anything is reopened.
            EXPECT_EQ(store.state(asking), typed);
        }
        VelmoraWidgetDraftStore reopened(file);
        EXPECT_EQ(reopened.state(asking), typed);
        // Saving under the other spelling replaces the one draft, checked by reading it back under
        // the first spelling.
        EXPECT_FALSE(reopened.save(later, asking));
        EXPECT_EQ(reopened.state(saving), later);
        // The file holds a single member, not one per spelling.
        EXPECT_EQ(boost::json::parse(readFile(file)).as_object().size(), 1u);
        EXPECT_FALSE(reopened.clear(asking));
        EXPECT_FALSE(reopened.state(saving));
        // Clearing the only draft leaves an empty object, not a missing file.
        EXPECT_EQ(readFile(file), "{}");
    }
}

// A drafts file written before identities were read as texts holds an identity in whatever
// spelling its host gave; it is found under the other spelling, and the two members of one
// identity such a file may hold are one draft, the later.
TEST_F(DraftStoreTest, AFileWithIdentitiesInOtherSpellingsIsReadAsTexts) {
    // Two identities that differ only in how the accented letter is written.
    const std::string composed = "https://service\x1fint\x1f"
                                 "Caf\u00E9\x1f"
                                 "en",
                      decomposed = "https://service\x1fint\x1f"
                                   "Cafe\u0301\x1f"
                                   "en";
    // Serializing the identity through the JSON library escapes its control separators, so the
    // hand-built member is valid JSON.
    auto member = [](const std::string& identity, const std::string& text) {
        return boost::json::serialize(boost::json::string(identity)) + R"(:{"text":")" + text +
               R"(","attachments":[],"operation":"sessionStart"})";
    };
    // The text of the draft found under the identity, or nullopt when there is none.
    auto textUnder = [](VelmoraWidgetDraftStore& store, const std::string& identity) {
        const auto state = store.state(ScriptedWidgetClient{identity});
        return state ? std::optional(state->text) : std::nullopt;
    };
    writeFile(file, "{" + member(decomposed, "Hello") + "}");
    VelmoraWidgetDraftStore first(file);
    EXPECT_EQ(textUnder(first, composed), "Hello");

    // Both spellings are present. The later member, "Second", must win for either spelling.
    writeFile(file, "{" + member(decomposed, "First") + "," + member(composed, "Second") + "}");
    VelmoraWidgetDraftStore store(file);
    EXPECT_EQ(textUnder(store, decomposed), "Second");
    // Saving another identity rewrites the file. The two spellings merge into one member keyed by
    // the composed spelling, next to the new draft, giving two members.
    EXPECT_FALSE(store.save(typed, english));
    const auto written = boost::json::parse(readFile(file)).as_object();
    EXPECT_EQ(written.size(), 2u);
    ASSERT_TRUE(written.contains(composed));
    EXPECT_EQ(written.at(composed).at("text"), "Second");
}

TEST_F(DraftStoreTest, ClearOnAMissingFileWritesAnEmptyObjectPrivately) {
    VelmoraWidgetDraftStore store(file);
    EXPECT_FALSE(store.state(english));
    EXPECT_FALSE(store.persistenceError());
    EXPECT_FALSE(store.clear(english));
    // A clear with no file still writes the file, as an empty object.
    EXPECT_EQ(readFile(file), "{}");
    // Only owner read and write are set, which is mode 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// An interrupted write leaves its temporary file; the next store of the drafts removes it and
// nothing else.
TEST_F(DraftStoreTest, OpeningTheFileRemovesItsOwnLeftoverTemporaries) {
    {
        // The first save creates the directory and file that the leftovers are placed beside.
        VelmoraWidgetDraftStore store(file);
        EXPECT_FALSE(store.save(typed, english));
    }
    // A dot-prefixed name built from the drafts file's name counts as its temporary. A name built
    // from another file's name must survive.
    const fs::path leftover = file.parent_path() / ".widget-drafts.json.q7Rx2A";
    const fs::path another = file.parent_path() / ".outbox.json.q7Rx2A";
    writeFile(leftover, "{\"half");
    writeFile(another, "{\"half");
    VelmoraWidgetDraftStore store(file);
    EXPECT_EQ(store.state(english), typed);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(another));
}

TEST_F(DraftStoreTest, AStoreInMemoryNeverTouchesAFile) {
    // Constructed without a path, the store has no file to read, write or report errors about.
    VelmoraWidgetDraftStore store;
    EXPECT_FALSE(store.save(typed, english));
    EXPECT_EQ(store.state(english), typed);
    EXPECT_FALSE(store.clear(english));
    EXPECT_FALSE(store.persistenceError());
    EXPECT_FALSE(store.fileURL());
}

TEST_F(DraftStoreTest, AFileThatIsThereButUnreadableIsAnErrorAndNeverOverwritten) {
    // A directory where the file should be: something is at the path that cannot be read.
    fs::create_directories(file);
    // A nested directory makes the directory non-empty. The test checks afterwards that it is
    // still there.
    fs::create_directories(file / "inside");
    VelmoraWidgetDraftStore store(file);
    EXPECT_FALSE(store.state(english));
    ASSERT_TRUE(store.persistenceError());
    // An unreadable file uses the outboxCorrupt code with a "could not be read" message, not the
    // corrupt-file message.
    EXPECT_EQ(store.persistenceError()->code(), VelmoraErrorCode::outboxCorrupt);
    EXPECT_EQ(store.persistenceError()->message(),
              "Velmora widget draft storage could not be read.");
    // The store goes on in memory and leaves what is there alone.
    EXPECT_FALSE(store.save(typed, english));
    EXPECT_EQ(store.state(english), typed);
    EXPECT_TRUE(fs::is_directory(file / "inside"));
}

TEST_F(DraftStoreTest, AnUndecodableFileIsSetAsideAndTheStoreStartsEmpty) {
    // Not JSON, an unknown operation, a missing text, an attachment missing its fields, and an
    // array root. Each is undecodable as a whole file.
    const std::string cases[] = {
        "not json",
        R"({"k":{"text":"x","attachments":[],"operation":"reply"}})",
        R"({"k":{"attachments":[],"operation":"message"}})",
        R"({"k":{"text":"x","attachments":[{"id":"1"}],"operation":"message"}})",
        R"([])",
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        // The whole directory goes, so a set-aside file from the previous case is not counted
        // again.
        fs::remove_all(file.parent_path());
        writeFile(file, bytes);
        VelmoraWidgetDraftStore store(file);
        EXPECT_FALSE(store.state(english));
        ASSERT_TRUE(store.persistenceError());
        EXPECT_EQ(store.persistenceError()->message(), "Velmora widget draft storage is corrupt.");
        // Kept, byte for byte, under another name.
        const auto aside = setAside(file.parent_path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside.front()), bytes);
        // The bad file is moved aside rather than copied, so the path is free for the next write.
        EXPECT_FALSE(fs::exists(file));
        // The next draft is saved again and the error is over.
        EXPECT_FALSE(store.save(typed, english));
        // One good write ends the reported error.
        EXPECT_FALSE(store.persistenceError());
        EXPECT_EQ(VelmoraWidgetDraftStore(file).state(english), typed);
    }
}

TEST_F(DraftStoreTest, AFailedWriteIsReportedUntilALaterWriteSucceeds) {
    // A plain file where the "Velmora" directory should be: the write cannot create it.
    writeFile(directory.path() / "blocker", "x");
    // The path runs through a plain file, so creating its directory fails.
    const fs::path blocked = directory.path() / "blocker" / "widget-drafts.json";
    VelmoraWidgetDraftStore store(blocked);
    const auto failure = store.save(typed, english);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), VelmoraErrorCode::outboxCorrupt);
    EXPECT_EQ(failure->message(), "Velmora widget draft storage could not be saved.");
    // The returned error and the stored persistenceError are the same value.
    EXPECT_EQ(store.persistenceError(), failure);
    EXPECT_EQ(store.state(english), typed); // kept in memory

    fs::remove(directory.path() / "blocker");
    // Once the blocker is gone, saving german writes the english draft too, since english was held
    // in memory since the failed save.
    EXPECT_FALSE(store.save(typed, german));
    EXPECT_FALSE(store.persistenceError());
    VelmoraWidgetDraftStore reopened(blocked);
    EXPECT_EQ(reopened.state(english), typed);
    EXPECT_EQ(reopened.state(german), typed);
}

class ControllerDraftTest : public DraftStoreTest {
protected:
    // One io_context per test, which the controller posts onto and which settle polls.
    asio::io_context io;
    std::shared_ptr<ScriptedWidgetClient> client =
        std::make_shared<ScriptedWidgetClient>(english.identity);

    std::shared_ptr<VelmoraWidgetController> make(std::shared_ptr<VelmoraWidgetDraftStore> store) {
        return VelmoraWidgetController::create(io.get_executor(),
                                               {.client = client, .draftStore = std::move(store)});
    }

    /// A keystroke's write has ended and its outcome has reached the main thread.
    void settle(VelmoraWidgetDraftStore& store) {
        store.waitForPendingWrites();
        io.restart();
        io.poll();
    }
};

TEST_F(ControllerDraftTest, TypingIsSavedAndANewControllerForTheSameIdentityGetsItBack) {
    auto first = make(std::make_shared<VelmoraWidgetDraftStore>(file));
    first->updateDraft("Where is my order?");
    first->close();
    // Closing and dropping the first controller leaves only the file to carry the draft.
    first.reset();

    auto again = make(std::make_shared<VelmoraWidgetDraftStore>(file));
    EXPECT_EQ(again->draft(), "Where is my order?");
    // Only text was stored, so there is no pending started message.
    EXPECT_FALSE(again->pendingFirstDraftText());

    auto otherClient = std::make_shared<ScriptedWidgetClient>(german.identity);
    auto other = VelmoraWidgetController::create(
        io.get_executor(),
        {.client = otherClient, .draftStore = std::make_shared<VelmoraWidgetDraftStore>(file)});
    // A controller for the other identity starts with an empty draft, though the file holds the
    // english one.
    EXPECT_EQ(other->draft(), "");

    // Clearing removes it from the file; an outside assignment stores nothing.
    again->clearDraft();
    again->setDraft("not saved");
    // The file holds no english draft: the clear removed it and setDraft wrote nothing.
    EXPECT_FALSE(VelmoraWidgetDraftStore(file).state(english));
}

TEST_F(ControllerDraftTest, AStoredStartedMessageSurvivesEditsAndIsDroppedOnlyOnRequest) {
    {
        VelmoraWidgetDraftStore seed(file);
        // A seeded started message with an idempotency key, as if a session start was sent but not
        // yet confirmed.
        seed.save({"First message",
                   "KEY-1",
                   "2026-01-01T00:00:00Z",
                   {},
                   VelmoraWidgetDraftOperation::sessionStart,
                   std::nullopt},
                  english);
    }
    auto store = std::make_shared<VelmoraWidgetDraftStore>(file);
    auto controller = make(store);
    controller->updateDraft("edited meanwhile");
    settle(*store);
    // Editing does not overwrite the stored started message; its key and original text stay in the
    // file.
    EXPECT_EQ(VelmoraWidgetDraftStore(file).state(english)->idempotencyKey, "KEY-1");
    EXPECT_EQ(VelmoraWidgetDraftStore(file).state(english)->text, "First message");

    controller->clearDraft(); // refused while a started message is pending
    EXPECT_EQ(controller->draft(), "edited meanwhile");
    EXPECT_TRUE(VelmoraWidgetDraftStore(file).state(english));

    // Cancelling drops only the stored started message and keeps the edited text in the
    // controller.
    controller->cancelPendingDraft();
    EXPECT_FALSE(controller->pendingFirstDraftText());
    EXPECT_EQ(controller->draft(), "edited meanwhile");
    EXPECT_FALSE(VelmoraWidgetDraftStore(file).state(english));
    controller->clearDraft();
    EXPECT_EQ(controller->draft(), "");
}

TEST_F(ControllerDraftTest, AStorageFailureIsShownOnceAndClearsWithTheNextGoodWrite) {
    writeFile(file, "{broken");
    auto store = std::make_shared<VelmoraWidgetDraftStore>(file);
    auto controller = make(store);
    // The corrupt file is reported as soon as the controller is created.
    ASSERT_TRUE(controller->error());
    EXPECT_EQ(controller->error()->message(), "Velmora widget draft storage is corrupt.");
    EXPECT_EQ(controller->draft(), "");

    // The next keystroke is saved: the store works again and publishes nothing new.
    NotificationLog log(*controller);
    controller->updateDraft("a");
    settle(*store);
    // Only the draft change is published; the store's error ends without an error notification.
    EXPECT_EQ(log.names, std::vector<std::string>{"draft"});
    EXPECT_FALSE(store->persistenceError());
    EXPECT_EQ(VelmoraWidgetDraftStore(file).state(english)->text, "a");

    // A write that fails is published with that keystroke, and a good one after it ends it.
    fs::remove_all(file.parent_path());
    // A plain file now sits where the directory should be, so the next write fails.
    writeFile(file.parent_path(), "blocker");
    log.names.clear();
    controller->updateDraft("ab");
    settle(*store);
    EXPECT_EQ(log.names, (std::vector<std::string>{"draft", "error"}));
    EXPECT_EQ(controller->error()->message(), "Velmora widget draft storage could not be saved.");
    fs::remove(file.parent_path());
    log.names.clear();
    controller->updateDraft("abc");
    settle(*store);
    // The error is published again as it ends, and then reads empty.
    EXPECT_EQ(log.names, (std::vector<std::string>{"draft", "error"}));
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(VelmoraWidgetDraftStore(file).state(english)->text, "abc");
}

TEST_F(ControllerDraftTest, DiscardingForASessionResetEmptiesEverything) {
    auto store = std::make_shared<VelmoraWidgetDraftStore>(file);
    store->save({"Pending",
                 "KEY-2",
                 "2026-01-01T00:00:00Z",
                 {},
                 VelmoraWidgetDraftOperation::sessionStart,
                 std::nullopt},
                english);
    auto controller = make(store);
    // A session reset clears the typed text, the pending started message and the file entry
    // together.
    controller->discardDraftForSessionReset();
    EXPECT_EQ(controller->draft(), "");
    EXPECT_FALSE(controller->pendingFirstDraftText());
    EXPECT_FALSE(VelmoraWidgetDraftStore(file).state(english));
}

/// A disk the test holds: each write records the thread it ran on and the bytes it wrote, and
/// waits while the gate is shut (except on the test's own thread, which must never wait for it).
class HeldDisk {
public:
    // One attempted write: the thread it ran on and the bytes it was given.
    struct Write {
        std::thread::id thread;
        std::string bytes;
    };

    VelmoraWidgetDraftFileWriter writer() {
        return [this](const fs::path& path, std::string_view bytes) { write(path, bytes); };
    }
    // Closes the gate, so later writes off the test thread wait in write.
    void shut() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    // Notifies after releasing the lock, so woken writers can take it at once.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Every later write is still recorded, then throws instead of reaching the file.
    void failWrites() {
        std::lock_guard lock(mutex_);
        failing_ = true;
    }
    // Gives up after ten seconds without failing; the assertions that follow catch a write that
    // never started.
    void waitUntilStarted(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= count; });
    }
    std::vector<Write> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    // Set when HeldDisk is constructed, which happens as a fixture member on the test's thread.
    const std::thread::id mainThread = std::this_thread::get_id();

private:
    // started_ is counted and announced before the gate wait, so waitUntilStarted sees a held
    // write. A failing write is recorded before it throws. The lock is dropped before the real
    // write, so shut, open and writes never wait on file I/O.
    void write(const fs::path& path, std::string_view bytes) {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        if (std::this_thread::get_id() != mainThread) {
            changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
        }
        writes_.push_back({std::this_thread::get_id(), std::string(bytes)});
        if (failing_) {
            throw std::runtime_error("disk full");
        }
        lock.unlock();
        detail::writeStoreFileAtomically(path, bytes);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    bool failing_ = false;
    std::size_t started_ = 0;
    // Every write in the order it passed the gate.
    std::vector<Write> writes_;
};

/// Waits until thread `tid` of this process sleeps (blocked on a lock or a condition), for ten
/// seconds at the most.
void waitUntilBlocked(pid_t tid) {
    // The kernel's status line for one thread of this process.
    const auto stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        // The state follows the command name, which is in parentheses.
        const auto end = line.rfind(')');
        // 'S' is an interruptible sleep, such as a wait on a condition variable.
        if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S')
            return;
        // After the deadline it returns without signalling failure.
        std::this_thread::yield();
    }
}

bool holdsText(const HeldDisk::Write& write, const std::string& text) {
    // Looks for the text member in the written bytes, which works only for text that needs no JSON
    // escaping.
    return write.bytes.find("\"text\":\"" + text + "\"") != std::string::npos;
}

class ControllerDraftWriteTest : public ControllerDraftTest {
protected:
    HeldDisk disk;
    std::shared_ptr<VelmoraWidgetDraftStore> store =
        std::make_shared<VelmoraWidgetDraftStore>(file, disk.writer());
    std::shared_ptr<VelmoraWidgetController> controller = make(store);

    void TearDown() override {
        // Opening the gate lets any held background write end before the controller is destroyed.
        disk.open();
        controller->destroy();
    }
};

TEST_F(ControllerDraftWriteTest, TypingNeverWaitsForTheDiskAndTheLastTextReachesTheFile) {
    disk.shut();
    controller->updateDraft("W");
    // The first keystroke's write is now held inside the disk.
    disk.waitUntilStarted(1);
    // The first write is held by the disk; the keystrokes that follow return at once.
    for (const char* text : {"Wh", "Whe", "Wher", "Where"}) {
        controller->updateDraft(text);
    }
    EXPECT_EQ(controller->draft(), "Where");
    disk.open();
    settle(*store);

    // The held write, then the burst as one write of its last text; none on this thread.
    const auto writes = disk.writes();
    // Four held-back keystrokes became one write, of "Where", after the held write of "W".
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(holdsText(writes[0], "W"));
    EXPECT_TRUE(holdsText(writes[1], "Where"));
    for (const auto& write : writes) {
        EXPECT_NE(write.thread, disk.mainThread);
    }
    EXPECT_EQ(VelmoraWidgetDraftStore(file).state(english)->text, "Where");
    EXPECT_FALSE(controller->error());
}

TEST_F(ControllerDraftWriteTest, AFailedWriteIsPublishedOnTheMainThreadForEachKeystroke) {
    disk.failWrites();
    NotificationLog log(*controller);
    std::vector<std::thread::id> publishedOn;
    auto errors = controller->observe(VelmoraWidgetProperty::error, [&](VelmoraWidgetProperty) {
        publishedOn.push_back(std::this_thread::get_id());
    });

    controller->updateDraft("a");
    // The failure arrives only after the background write ends, so the keystroke alone publishes
    // just the draft.
    EXPECT_EQ(log.names, std::vector<std::string>{"draft"}); // the disk has not answered yet
    settle(*store);
    EXPECT_EQ(log.names, (std::vector<std::string>{"draft", "error"}));
    ASSERT_TRUE(controller->error());
    EXPECT_EQ(controller->error()->message(), "Velmora widget draft storage could not be saved.");
    EXPECT_EQ(store->persistenceError(), controller->error());

    // The next keystroke's write fails again and is published again.
    controller->updateDraft("ab");
    settle(*store);
    EXPECT_EQ(log.names, (std::vector<std::string>{"draft", "error", "draft", "error"}));
    // Both error notifications ran on the test's thread, not on the writer thread.
    EXPECT_EQ(publishedOn, std::vector<std::thread::id>(2, disk.mainThread));
    EXPECT_EQ(store->state(english)->text, "ab"); // kept in memory
}

TEST_F(ControllerDraftWriteTest, ClosingWaitsForTheTypedDraftBeforeItWritesItself) {
    disk.shut();
    controller->updateDraft("Are you");
    disk.waitUntilStarted(1);
    // This write queues behind the held one, and close must wait for it.
    controller->updateDraft("Are you there?"); // queued behind the held write
    // The disk opens once this thread is held in `close()`, waiting for the writes queued.
    std::thread opener([&, closer = ::gettid()] {
        waitUntilBlocked(closer);
        disk.open();
    });
    controller->close();
    opener.join();

    // Both background writes ended before the closing write, which comes last.
    const auto writes = disk.writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_TRUE(holdsText(writes[0], "Are you"));
    EXPECT_TRUE(holdsText(writes[1], "Are you there?"));
    EXPECT_NE(writes[1].thread, disk.mainThread);
    EXPECT_TRUE(holdsText(writes[2], "Are you there?"));
    // The closing write runs on the test's thread, which the disk never holds, so close cannot
    // deadlock on its own gate.
    EXPECT_EQ(writes[2].thread, disk.mainThread);
    EXPECT_EQ(VelmoraWidgetDraftStore(file).state(english)->text, "Are you there?");
}

} // namespace
} // namespace velmora::testing
