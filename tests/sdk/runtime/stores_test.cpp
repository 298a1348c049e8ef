#include "support/temporary_directory.hpp"
#include "velmora/error.hpp"
#include "velmora/json_file_stores.hpp"
#include "velmora/stores.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/files/json_file_store.hpp"
#include "detail/files/store_file.hpp"
#include "detail/files/store_file_lock.hpp"
#include "detail/json/json.hpp"
#include "detail/json/json_codec.hpp"
#include "support/child_process.hpp"
#include "support/run_to_end.hpp"
#include "velmora/client.hpp"
#include "velmora/client_options.hpp"
#include "widget_service.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using testing::ChildProcess;

using testing::run;

/// The error an operation threw, or nothing when it succeeded.
template <class T> std::optional<VelmoraError> failure(asio::awaitable<T> operation) {
    try {
        run(std::move(operation));
        return std::nullopt;
    } catch (const VelmoraError& error) {
        return error;
    }
}

VelmoraError storageError(std::string_view message) {
    return VelmoraError(VelmoraErrorCode::outboxCorrupt, std::nullopt, std::nullopt,
                        std::string(message));
}

struct TemporaryDirectory : testing::TemporaryDirectory {
    TemporaryDirectory() : testing::TemporaryDirectory("velmora-stores-") {}
};

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// What stands at a path, to tell that nothing touched it: its type and contents or target.
std::string fingerprint(const fs::path& path) {
    const auto status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
        return "link to " + fs::read_symlink(path).string();
    }
    if (fs::is_directory(status)) {
        return "directory of " + std::to_string(std::distance(fs::directory_iterator(path),
                                                              fs::directory_iterator()));
    }
    if (fs::is_regular_file(status)) {
        return "file " + readFile(path);
    }
    return "nothing";
}

// Bytes that are not UTF-8 text, whose Base64 form holds a "/".
const Data kBinaryBody{0xfb, 0xff, 0x00, 0xc3, 0x28};

VelmoraAttachmentDraft draft(std::uint8_t variant) {
    return VelmoraAttachmentDraft({.id = "att-1",
                                   .fileName = "photo.png",
                                   .mimeType = "image/png",
                                   .kind = "image",
                                   .data = Data{0x89, 0x50, 0xff, 0x00, variant}});
}

VelmoraOutboxEntry outboxEntry(std::string id, std::string createdAt, int variant = 0,
                               std::string accountScope = "acct") {
    Data body = kBinaryBody;
    body.push_back(static_cast<std::uint8_t>(variant));
    return {std::move(id),     std::move(accountScope), "s1", std::move(body),
            {.text = "Hello"}, std::move(createdAt),    0};
}

// Adapters that give every store the same shape for the shared tests: `make` builds a store
// on a file path (the in-memory stores ignore it), `sample(key, variant)` builds a record kept
// under `key`, and `save`, `load` and `remove` work by key.

struct OutboxOps {
    using Record = VelmoraOutboxEntry;
    static Record sample(const std::string& key, int variant) {
        return outboxEntry(key, "2026-01-02T03:04:05Z", variant);
    }
    static asio::awaitable<void> save(VelmoraOutboxStore& store, std::string key, int variant) {
        co_await store.save(sample(key, variant));
    }
    static asio::awaitable<std::optional<Record>> load(VelmoraOutboxStore& store, std::string key) {
        for (auto& entry : co_await store.load()) {
            if (entry.id == key) {
                co_return entry;
            }
        }
        co_return std::nullopt;
    }
    static asio::awaitable<void> remove(VelmoraOutboxStore& store, std::string key) {
        co_await store.remove(key);
    }
};

struct SessionOps {
    using Record = VelmoraSession;
    static Record sample(const std::string& key, int variant) {
        return {"session-" + key, std::nullopt, "token/" + std::to_string(variant)};
    }
    static asio::awaitable<void> save(VelmoraSessionStore& store, std::string key, int variant) {
        co_await store.save(sample(key, variant), key);
    }
    static asio::awaitable<std::optional<Record>> load(VelmoraSessionStore& store,
                                                       std::string key) {
        co_return co_await store.load(key);
    }
    static asio::awaitable<void> remove(VelmoraSessionStore& store, std::string key) {
        co_await store.remove(key);
    }
};

/// The three pending stores, keyed by the record's own scope.
template <class Derived, class Record> struct PendingOps {
    template <class Store>
    static asio::awaitable<void> save(Store& store, std::string key, int variant) {
        co_await store.save(Derived::sample(key, variant));
    }
    template <class Store>
    static asio::awaitable<std::optional<Record>> load(Store& store, std::string key) {
        co_return co_await store.load(key);
    }
    template <class Store> static asio::awaitable<void> remove(Store& store, std::string key) {
        co_await store.remove(key);
    }
};

struct PendingSessionStartOps : PendingOps<PendingSessionStartOps, VelmoraPendingSessionStart> {
    using Record = VelmoraPendingSessionStart;
    static Record sample(const std::string& key, int variant) {
        Data body = kBinaryBody;
        body.push_back(static_cast<std::uint8_t>(variant));
        return {key, "key-1", std::move(body), {.message = "Hello"}, "2026-01-02T03:04:05Z"};
    }
};

struct PendingAttachmentOps : PendingOps<PendingAttachmentOps, VelmoraPendingAttachmentSend> {
    using Record = VelmoraPendingAttachmentSend;
    static Record sample(const std::string& key, int variant) {
        return {key,
                "s1",
                "msg-1",
                {draft(static_cast<std::uint8_t>(variant))},
                {{"att-1", std::nullopt, false}},
                "2026-01-02T03:04:05Z"};
    }
};

struct PendingAttachmentOperationOps
    : PendingOps<PendingAttachmentOperationOps, VelmoraPendingAttachmentOperation> {
    using Record = VelmoraPendingAttachmentOperation;
    static Record sample(const std::string& key, int variant) {
        return {key,
                VelmoraPendingAttachmentOperationKind::message,
                "key-1",
                kBinaryBody,
                std::nullopt,
                VelmoraMessageInput{.text = "Hello"},
                {draft(static_cast<std::uint8_t>(variant))},
                "s1",
                std::nullopt,
                "2026-01-02T03:04:05Z"};
    }
};

template <class StoreType, class Ops> struct MemoryCase : Ops {
    using Store = StoreType;
    static std::unique_ptr<Store> make(const fs::path&) { return std::make_unique<Store>(); }
};

template <class StoreType, class Ops> struct FileCase : Ops {
    using Store = StoreType;
    static std::unique_ptr<Store> make(const fs::path& file) {
        return std::make_unique<Store>(file);
    }
};

struct OutboxFile : FileCase<VelmoraJSONFileOutboxStore, OutboxOps> {
    static constexpr std::string_view fileName = "outbox.json";
    static constexpr std::string_view corrupt = "Velmora pending message storage is corrupt.";
    static constexpr std::string_view saveFailed =
        "Velmora pending message storage could not be saved.";
    static constexpr std::string_view emptyFile = "[]";
    static constexpr std::string_view wrongTopLevel = "{}";
    static constexpr std::string_view badRecord = R"([{"id":"m1"}])";
};

struct SessionFile : FileCase<VelmoraJSONSessionStore, SessionOps> {
    static constexpr std::string_view fileName = "sessions.json";
    static constexpr std::string_view corrupt = "Velmora session storage is corrupt.";
    static constexpr std::string_view saveFailed = "Velmora session storage could not be saved.";
    static constexpr std::string_view emptyFile = "{}";
    static constexpr std::string_view wrongTopLevel = "[]";
    static constexpr std::string_view badRecord = R"({"a":{"sessionId":"s1"}})";
};

struct PendingSessionStartFile
    : FileCase<VelmoraJSONPendingSessionStartStore, PendingSessionStartOps> {
    static constexpr std::string_view fileName = "pending-sessions.json";
    static constexpr std::string_view corrupt = "Velmora pending session storage is corrupt.";
    static constexpr std::string_view saveFailed =
        "Velmora pending session storage could not be saved.";
    static constexpr std::string_view emptyFile = "{}";
    static constexpr std::string_view wrongTopLevel = "[]";
    static constexpr std::string_view badRecord =
        R"({"a":{"accountScope":"a","idempotencyKey":"k","requestBody":"%%%%","input":{"message":"x"},"createdAt":"t"}})";
};

struct PendingAttachmentFile : FileCase<VelmoraJSONPendingAttachmentStore, PendingAttachmentOps> {
    static constexpr std::string_view fileName = "pending-attachments.json";
    static constexpr std::string_view corrupt = "Velmora pending attachment storage is corrupt.";
    static constexpr std::string_view saveFailed =
        "Velmora pending attachment storage could not be saved.";
    static constexpr std::string_view emptyFile = "{}";
    static constexpr std::string_view wrongTopLevel = "[]";
    static constexpr std::string_view badRecord = R"({"a":[]})";
};

struct PendingAttachmentOperationFile
    : FileCase<VelmoraJSONPendingAttachmentOperationStore, PendingAttachmentOperationOps> {
    static constexpr std::string_view fileName = "pending-attachment-operations.json";
    static constexpr std::string_view corrupt =
        "Velmora pending attachment operation storage is corrupt.";
    static constexpr std::string_view saveFailed =
        "Velmora pending attachment operation storage could not be saved.";
    static constexpr std::string_view emptyFile = "{}";
    static constexpr std::string_view wrongTopLevel = "[]";
    static constexpr std::string_view badRecord =
        R"({"a":{"accountScope":"a","kind":"Message","idempotencyKey":"k","requestBody":"","attachments":[],"createdAt":"t"}})";
};

// --- What every store does, in memory and in files ---------------------------------------------

template <class Case> class StoreContractTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::unique_ptr<typename Case::Store> store = Case::make(directory.path() / "store.json");
};

using AllStores = ::testing::Types<
    MemoryCase<VelmoraMemoryOutbox, OutboxOps>, MemoryCase<VelmoraMemorySessionStore, SessionOps>,
    MemoryCase<VelmoraMemoryPendingSessionStartStore, PendingSessionStartOps>,
    MemoryCase<VelmoraMemoryPendingAttachmentStore, PendingAttachmentOps>,
    MemoryCase<VelmoraMemoryPendingAttachmentOperationStore, PendingAttachmentOperationOps>,
    OutboxFile, SessionFile, PendingSessionStartFile, PendingAttachmentFile,
    PendingAttachmentOperationFile>;
TYPED_TEST_SUITE(StoreContractTest, AllStores);

TYPED_TEST(StoreContractTest, KeepsOneRecordPerKeyAndForgetsRemovedOnes) {
    using C = TypeParam;
    auto& store = *this->store;
    EXPECT_EQ(run(C::load(store, "a")), std::nullopt);
    run(C::remove(store, "never-saved"));

    run(C::save(store, "a", 1));
    EXPECT_EQ(run(C::load(store, "a")), C::sample("a", 1));
    EXPECT_EQ(run(C::load(store, "b")), std::nullopt);

    run(C::save(store, "b", 1));
    run(C::save(store, "a", 2));
    EXPECT_EQ(run(C::load(store, "a")), C::sample("a", 2));
    EXPECT_EQ(run(C::load(store, "b")), C::sample("b", 1));

    run(C::remove(store, "a"));
    EXPECT_EQ(run(C::load(store, "a")), std::nullopt);
    EXPECT_EQ(run(C::load(store, "b")), C::sample("b", 1));
}

/// Spellings of keys: the same text written differently (composed or not, marks in another
/// order, a singleton), and texts that only look alike.
struct KeySpellings {
    const char* name;
    std::string a;
    std::string b;
    bool sameText;
};

const KeySpellings kKeySpellings[] = {
    {"composed and decomposed", "Caf\u00e9", "Cafe\u0301", true},
    {"decomposed and composed", "Cafe\u0301", "Caf\u00e9", true},
    {"angstrom sign and letter", "\u212b", "A\u030a", true},
    {"hangul syllable and jamo", "\ud55c", "\u1112\u1161\u11ab", true},
    {"marks in either order", "q\u0307\u0323", "q\u0323\u0307", true},
    {"accent and none", "Cafe", "Caf\u00e9", false},
    {"ligature and letters", "\ufb01", "fi", false},
};

/// Whether `Case`'s store keeps one record per account scope (every store but the outbox).
template <class Case>
constexpr bool kScoped = !std::is_same_v<typename Case::Record, VelmoraOutboxEntry>;

TYPED_TEST(StoreContractTest, TwoSpellingsOfOneTextAreOneKey) {
    using C = TypeParam;
    for (const auto& spelling : kKeySpellings) {
        SCOPED_TRACE(spelling.name);
        TemporaryDirectory directory;
        auto store = C::make(directory.path() / "store.json");
        run(C::save(*store, spelling.a, 1));
        run(C::save(*store, spelling.b, 2));
        EXPECT_EQ(run(C::load(*store, spelling.b)), C::sample(spelling.b, 2));
        if constexpr (kScoped<C>) {
            EXPECT_EQ(run(C::load(*store, spelling.a)),
                      spelling.sameText ? C::sample(spelling.b, 2) : C::sample(spelling.a, 1));
        } else {
            EXPECT_EQ(run(store->load()).size(), spelling.sameText ? 1u : 2u);
        }
        run(C::remove(*store, spelling.a));
        EXPECT_EQ(run(C::load(*store, spelling.b)).has_value(), !spelling.sameText);
    }
}

// --- The outbox's order ----------------------------------------------------------------------

template <class Case> class OutboxOrderTest : public ::testing::Test {
protected:
    std::vector<std::string> loadedIds(VelmoraOutboxStore& outbox) {
        std::vector<std::string> ids;
        for (const auto& entry : run(outbox.load())) {
            ids.push_back(entry.id);
        }
        return ids;
    }

    TemporaryDirectory directory;
    fs::path file = directory.path() / "outbox.json";
    std::unique_ptr<typename Case::Store> outbox = Case::make(file);
};

using Outboxes = ::testing::Types<MemoryCase<VelmoraMemoryOutbox, OutboxOps>, OutboxFile>;
TYPED_TEST_SUITE(OutboxOrderTest, Outboxes);

TYPED_TEST(OutboxOrderTest, LoadsInTheOrderQueuedWhateverTheClockSays) {
    auto& outbox = *this->outbox;
    // A clock set back between the first two messages, then three messages within one second.
    run(outbox.save(outboxEntry("first", "2026-01-02T10:00:02Z")));
    run(outbox.save(outboxEntry("second", "2026-01-02T10:00:00Z")));
    run(outbox.save(outboxEntry("other", "2026-01-02T10:00:01Z", 0, "other-scope")));
    for (const char* id : {"z", "a", "m"}) {
        run(outbox.save(outboxEntry(id, "2026-01-02T10:00:01Z")));
    }
    const std::vector<std::string> expected{"first", "second", "other", "z", "a", "m"};
    EXPECT_EQ(this->loadedIds(outbox), expected);

    // Saving an entry again replaces it where it stands.
    run(outbox.save(outboxEntry("z", "2026-01-02T10:00:01Z", 7)));
    EXPECT_EQ(this->loadedIds(outbox), expected);
    EXPECT_EQ(run(OutboxOps::load(outbox, "z")), outboxEntry("z", "2026-01-02T10:00:01Z", 7));

    run(outbox.remove("a"));
    run(outbox.save(outboxEntry("a", "2026-01-02T10:00:01Z")));
    EXPECT_EQ(this->loadedIds(outbox),
              (std::vector<std::string>{"first", "second", "other", "z", "m", "a"}));

    // An accepted entry is gone at once, whenever its removal reaches the disk.
    run(outbox.removeAccepted("z"));
    EXPECT_EQ(this->loadedIds(outbox),
              (std::vector<std::string>{"first", "second", "other", "m", "a"}));
}

TEST(JSONFileOutboxTest, FileHoldsEntriesInTheOrderFirstSavedAndANewStoreKeepsIt) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    {
        VelmoraJSONFileOutboxStore outbox(file);
        for (const char* id : {"z", "a", "m"}) {
            run(outbox.save(outboxEntry(id, "2026-01-02T10:00:01Z")));
        }
        run(outbox.save(outboxEntry("a", "2026-01-02T10:00:01Z", 3)));
    }
    std::vector<std::string> idsInFile;
    const auto written = detail::parseJSON(readFile(file));
    for (const auto& entry : written.as_array()) {
        idsInFile.emplace_back(entry.as_object().at("id").as_string());
    }
    EXPECT_EQ(idsInFile, (std::vector<std::string>{"z", "a", "m"}));

    // The JSON writer's bytes for the array, though only the changed entry is encoded anew.
    EXPECT_EQ(readFile(file), "[" + encodeJSON(outboxEntry("z", "2026-01-02T10:00:01Z")) + "," +
                                  encodeJSON(outboxEntry("a", "2026-01-02T10:00:01Z", 3)) + "," +
                                  encodeJSON(outboxEntry("m", "2026-01-02T10:00:01Z")) + "]");

    VelmoraJSONFileOutboxStore reopened(file);
    const auto entries = run(reopened.load());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, "z");
    EXPECT_EQ(entries[1], outboxEntry("a", "2026-01-02T10:00:01Z", 3));
    EXPECT_EQ(entries[2].id, "m");
}

TEST(JSONFileOutboxTest, AFileOverTheSizeLimitIsRefusedUnreadAndNeverTouched) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    // Valid JSON either way: an entry padded with white space to the size wanted.
    const std::string entry = "[" + encodeJSON(outboxEntry("m1", "2026-01-02T10:00:00Z")) + "]";
    const auto place = [&](std::size_t size) {
        writeFile(file, entry + std::string(size - entry.size(), ' '));
    };

    place(detail::kMaxStoreFileBytes);
    EXPECT_EQ(run(VelmoraJSONFileOutboxStore(file).load()).size(), 1u);

    place(detail::kMaxStoreFileBytes + 1);
    const auto before = fs::last_write_time(file);
    VelmoraJSONFileOutboxStore outbox(file);
    EXPECT_EQ(failure(outbox.load()), storageError(OutboxFile::corrupt));
    EXPECT_EQ(failure(outbox.save(outboxEntry("m2", "2026-01-02T10:00:01Z"))),
              storageError(OutboxFile::corrupt));
    EXPECT_EQ(fs::file_size(file), detail::kMaxStoreFileBytes + 1);
    EXPECT_EQ(fs::last_write_time(file), before);
}

// Long messages queued offline, each larger than the memory a load keeps between entries, some
// larger than any it ever keeps: every entry reads back whole, however many there are.
TEST(JSONFileOutboxTest, ManyLargeEntriesLoadWhole) {
    struct Case {
        const char* name;
        int count;
        std::size_t textBytes;
    };
    for (const Case& c :
         {Case{"about 40 KB each", 100, 17'000}, Case{"over 1 MiB each", 6, 600'000}}) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        const auto file = directory.path() / "outbox.json";
        std::vector<VelmoraOutboxEntry> entries;
        std::string bytes = "[";
        for (int i = 0; i < c.count; ++i) {
            auto entry = outboxEntry("m" + std::to_string(i), "2026-01-02T10:00:00Z", i);
            entry.input.text.assign(c.textBytes, static_cast<char>('a' + i % 26));
            entry.requestBody.assign(entry.input.text.begin(), entry.input.text.end());
            bytes += (i == 0 ? "" : ",") + encodeJSON(entry);
            entries.push_back(std::move(entry));
        }
        writeFile(file, bytes + "]");

        // Compared whole: a mismatch would print megabytes.
        EXPECT_TRUE(run(VelmoraJSONFileOutboxStore(file).load()) == entries);
    }
}

TEST(JSONFileOutboxTest, ASaveThatWouldOutgrowTheSizeLimitFailsAndChangesNothing) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    VelmoraJSONFileOutboxStore outbox(file);
    const auto kept = outboxEntry("kept", "2026-01-02T10:00:00Z");
    run(outbox.save(kept));
    const std::string before = readFile(file);

    // Base64 alone makes this body's text longer than the limit: written, the file would read
    // back as corrupt and take every other entry with it.
    auto huge = outboxEntry("huge", "2026-01-02T10:00:01Z");
    huge.requestBody.assign(detail::kMaxStoreFileBytes / 4 * 3 + 3, 0x41);
    EXPECT_EQ(failure(outbox.save(huge)), storageError(OutboxFile::saveFailed));
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(run(outbox.load()), std::vector{kept});
    EXPECT_EQ(run(VelmoraJSONFileOutboxStore(file).load()), std::vector{kept});
}

// A record holding bytes that are no text fails to save like any save that cannot be written:
// the file, every other account's record in it, reads as before.
TEST(JSONFileStoreTest, ARecordWithBytesThatAreNoTextIsNeverWritten) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "pending-attachments.json";
    VelmoraJSONPendingAttachmentStore store(file);
    const auto kept = PendingAttachmentOps::sample("account-b", 1);
    run(store.save(kept));
    const std::string before = readFile(file);

    auto named = PendingAttachmentOps::sample("account-a", 2);
    named.attachments[0].fileName = "r\xe9sum\xe9.pdf";
    EXPECT_EQ(failure(store.save(named)), storageError(PendingAttachmentFile::saveFailed));
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(run(store.load("account-a")), std::nullopt);
    EXPECT_EQ(run(VelmoraJSONPendingAttachmentStore(file).load("account-b")), kept);
}

TEST(JSONFileOutboxTest, AFileInAnotherLayoutLoadsAndTheNextSaveWritesItCompactly) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    const auto kept = outboxEntry("kept", "2026-01-02T10:00:00Z");
    // White space and members out of order, as another writer might leave them.
    writeFile(file, R"([
  {"attempts": 2, "createdAt": "2026-01-02T10:00:00Z", "input": {"text": "Hello"},
   "requestBody": "+\/8Awyg=", "sessionId": "s1", "accountScope": "acct", "id": "kept"}
])");
    VelmoraJSONFileOutboxStore outbox(file);
    auto stored = kept;
    stored.attempts = 2;
    stored.requestBody.pop_back();
    EXPECT_EQ(run(outbox.load()), std::vector<VelmoraOutboxEntry>{stored});

    const auto added = outboxEntry("added", "2026-01-02T10:00:01Z");
    run(outbox.save(added));
    EXPECT_EQ(readFile(file), "[" + encodeJSON(stored) + "," + encodeJSON(added) + "]");
}

// What the file held for an entry is written back as it was, byte for byte, until that entry
// itself is saved again: a compact entry from another writer (members in another order, "/"
// unescaped) beside one of this store's own.
TEST(JSONFileOutboxTest, EveryEntryKeepsItsBytesUntilItIsSavedAgain) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    const auto own = outboxEntry("own", "2026-01-02T10:00:00Z");
    const std::string foreign =
        R"({"input":{"text":"a/b"},"id":"foreign","requestBody":"AP8/","attempts":1,)"
        R"("sessionId":"s1","createdAt":"2026-01-02T10:00:01Z","accountScope":"acct"})";
    writeFile(file, "[" + encodeJSON(own) + "," + foreign + "]");

    VelmoraJSONFileOutboxStore outbox(file);
    const auto loaded = run(outbox.load());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], own);
    EXPECT_EQ(loaded[1].input.text, "a/b");
    EXPECT_EQ(loaded[1].requestBody, (Data{0x00, 0xFF, 0x3F}));

    const auto added = outboxEntry("added", "2026-01-02T10:00:02Z");
    run(outbox.save(added));
    EXPECT_EQ(readFile(file),
              "[" + encodeJSON(own) + "," + foreign + "," + encodeJSON(added) + "]");
    run(outbox.remove("own"));
    EXPECT_EQ(readFile(file), "[" + foreign + "," + encodeJSON(added) + "]");
    EXPECT_EQ(run(VelmoraJSONFileOutboxStore(file).load()), (std::vector{loaded[1], added}));

    // Saved again, the entry is encoded anew where it stands.
    auto resaved = loaded[1];
    resaved.attempts = 2;
    run(outbox.save(resaved));
    EXPECT_EQ(readFile(file), "[" + encodeJSON(resaved) + "," + encodeJSON(added) + "]");
}

TEST(JSONFileOutboxTest, EachSaveAndRemovalWritesTheWholeArrayWhereverItsEntryStands) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    const auto longer = [](VelmoraOutboxEntry entry) {
        entry.input.text = "Hello again, with more words";
        return entry;
    };
    struct Step {
        const char* what;
        std::optional<VelmoraOutboxEntry> saved;
        std::string removed;
    };
    const Step steps[] = {
        {"the first entry", outboxEntry("a", "2026-01-02T10:00:00Z"), ""},
        {"a second entry", outboxEntry("b", "2026-01-02T10:00:01Z"), ""},
        {"a third entry", outboxEntry("c", "2026-01-02T10:00:02Z"), ""},
        {"the middle entry at its length", outboxEntry("b", "2026-01-02T10:00:01Z", 1), ""},
        {"the middle entry longer", longer(outboxEntry("b", "2026-01-02T10:00:01Z")), ""},
        {"the first entry at its length", outboxEntry("a", "2026-01-02T10:00:00Z", 2), ""},
        {"the last entry shorter", outboxEntry("c", "2026-01-02T10:00:02Z", 3), ""},
        {"the middle entry removed", std::nullopt, "b"},
        {"an entry after a removal", outboxEntry("d", "2026-01-02T10:00:03Z"), ""},
        {"the first entry removed", std::nullopt, "a"},
        {"the last entry removed", std::nullopt, "d"},
        {"an entry not there removed", std::nullopt, "x"},
        {"the only entry at its length", outboxEntry("c", "2026-01-02T10:00:02Z", 4), ""},
        {"the only entry removed", std::nullopt, "c"},
        {"an entry in an emptied outbox", outboxEntry("e", "2026-01-02T10:00:04Z"), ""},
    };
    std::vector<VelmoraOutboxEntry> expected;
    VelmoraJSONFileOutboxStore outbox(file);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.saved) {
            run(outbox.save(*step.saved));
            const auto at = std::find_if(expected.begin(), expected.end(), [&](const auto& entry) {
                return entry.id == step.saved->id;
            });
            if (at == expected.end()) {
                expected.push_back(*step.saved);
            } else {
                *at = *step.saved;
            }
        } else {
            run(outbox.remove(step.removed));
            std::erase_if(expected, [&](const auto& entry) { return entry.id == step.removed; });
        }
        std::string bytes = "[";
        for (const auto& entry : expected) {
            bytes += (bytes.size() > 1 ? "," : "") + encodeJSON(entry);
        }
        EXPECT_EQ(readFile(file), bytes + "]");
        EXPECT_EQ(run(VelmoraJSONFileOutboxStore(file).load()), expected);
    }
}

TEST(JSONFileOutboxTest, AnAcceptedRemovalReachesTheFileWithTheNextWriteOrReadOrLater) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<VelmoraJSONFileOutboxStore>&)> then;
    };
    const std::vector<Case> cases{
        {"the next save",
         [](auto& outbox) { run(outbox->save(outboxEntry("next", "2026-01-02T10:00:02Z"))); }},
        {"a load", [](auto& outbox) { run(outbox->load()); }},
        {"the store's end", [](auto& outbox) { outbox.reset(); }},
        {"nothing at all", [](auto&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        const auto file = directory.path() / "outbox.json";
        auto outbox = std::make_unique<VelmoraJSONFileOutboxStore>(file);
        run(outbox->save(outboxEntry("sent", "2026-01-02T10:00:00Z")));
        run(outbox->save(outboxEntry("kept", "2026-01-02T10:00:01Z")));
        run(outbox->removeAccepted("sent"));
        c.then(outbox);

        // With nothing else to carry it, the removal is written on its own shortly after.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (readFile(file).find("\"sent\"") != std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto ids = [](const std::vector<VelmoraOutboxEntry>& entries) {
            std::vector<std::string> result;
            for (const auto& entry : entries) {
                result.push_back(entry.id);
            }
            return result;
        };
        const auto expected = std::string(c.name) == "the next save"
                                  ? std::vector<std::string>{"kept", "next"}
                                  : std::vector<std::string>{"kept"};
        EXPECT_EQ(ids(run(VelmoraJSONFileOutboxStore(file).load())), expected);
    }
}

// The removal that follows a write finds that write's deferred timer still set, and is left for
// it instead of waking the store's thread: it must still reach the file.
TEST(JSONFileOutboxTest, ARemovalLeftForAPendingDeferredWriteStillReachesTheFile) {
    for (const bool storeEnds : {false, true}) {
        SCOPED_TRACE(storeEnds ? "the store's end" : "nothing at all");
        TemporaryDirectory directory;
        const auto file = directory.path() / "outbox.json";
        auto outbox = std::make_unique<VelmoraJSONFileOutboxStore>(file);
        for (const char* id : {"first", "second", "kept"}) {
            run(outbox->save(outboxEntry(id, "2026-01-02T10:00:00Z")));
        }
        run(outbox->removeAccepted("first"));
        run(outbox->save(outboxEntry("next", "2026-01-02T10:00:01Z")));
        run(outbox->removeAccepted("second"));
        if (storeEnds) {
            outbox.reset();
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (readFile(file).find("\"second\"") != std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<std::string> ids;
        for (const auto& entry : run(VelmoraJSONFileOutboxStore(file).load())) {
            ids.push_back(entry.id);
        }
        EXPECT_EQ(ids, (std::vector<std::string>{"kept", "next"}));
    }
}

TEST(JSONFileOutboxTest, AFailedWriteKeepsAnAcceptedRemovalForTheNextOne) {
    TemporaryDirectory directory;
    const auto velmora = directory.path() / "Velmora";
    const auto file = velmora / "outbox.json";
    VelmoraJSONFileOutboxStore outbox(file);
    run(outbox.save(outboxEntry("sent", "2026-01-02T10:00:00Z")));
    run(outbox.save(outboxEntry("kept", "2026-01-02T10:00:01Z")));

    // A plain file where the store's directory should be: every write fails.
    fs::remove_all(velmora);
    writeFile(velmora, "obstacle");
    run(outbox.removeAccepted("sent"));
    EXPECT_EQ(failure(outbox.save(outboxEntry("new", "2026-01-02T10:00:02Z"))),
              storageError(OutboxFile::saveFailed));
    EXPECT_EQ(run(outbox.load()), std::vector{outboxEntry("kept", "2026-01-02T10:00:01Z")});
    EXPECT_EQ(readFile(velmora), "obstacle");

    fs::remove(velmora);
    run(outbox.save(outboxEntry("new", "2026-01-02T10:00:02Z")));
    EXPECT_EQ(run(VelmoraJSONFileOutboxStore(file).load()),
              (std::vector{outboxEntry("kept", "2026-01-02T10:00:01Z"),
                           outboxEntry("new", "2026-01-02T10:00:02Z")}));
}

// A flush asks at its end for the removals it left for later: they are written at once, and a
// write that fails says so, names the file, and keeps them for the next write.
TEST(JSONFileOutboxTest, AcceptedRemovalsAskedForAreWrittenAtOnceOrTheFailureIsTold) {
    TemporaryDirectory directory;
    const auto velmora = directory.path() / "Velmora";
    const auto file = velmora / "outbox.json";
    VelmoraJSONFileOutboxStore outbox(file);
    for (const char* id : {"first", "second", "kept"})
        run(outbox.save(outboxEntry(id, "2026-01-02T10:00:00Z")));
    run(outbox.removeAccepted("first"));
    run(outbox.removeAccepted("second"));
    run(outbox.writeAcceptedRemovals());
    EXPECT_EQ(readFile(file), "[" + encodeJSON(outboxEntry("kept", "2026-01-02T10:00:00Z")) + "]");
    run(outbox.writeAcceptedRemovals()); // nothing left to write

    // A plain file where the store's directory should be: the write fails.
    fs::remove_all(velmora);
    writeFile(velmora, "obstacle");
    run(outbox.removeAccepted("kept"));
    const auto refused = failure(outbox.writeAcceptedRemovals());
    EXPECT_EQ(refused, storageError(OutboxFile::saveFailed));
    ASSERT_TRUE(refused && refused->detail());
    EXPECT_NE(refused->detail()->find(file.string()), std::string::npos) << *refused->detail();
    EXPECT_EQ(readFile(velmora), "obstacle");

    fs::remove(velmora);
    run(outbox.writeAcceptedRemovals());
    EXPECT_EQ(readFile(file), "[]");
}

TEST(JSONFileOutboxTest, AnEntryThatCannotBeWrittenFailsTheSaveAndChangesNothing) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    VelmoraJSONFileOutboxStore outbox(file);
    const auto kept = outboxEntry("kept", "2026-01-02T10:00:00Z");
    run(outbox.save(kept));
    const std::string before = readFile(file);

    auto unwritable = outboxEntry("nan", "2026-01-02T10:00:01Z");
    unwritable.input.metadata = std::map<std::string, JSONValue>{
        {"ratio", JSONValue(std::numeric_limits<double>::quiet_NaN())}};
    EXPECT_EQ(failure(outbox.save(unwritable)), storageError(OutboxFile::saveFailed));
    EXPECT_EQ(run(outbox.load()), std::vector{kept});
    EXPECT_EQ(readFile(file), before);
}

// --- What the file stores add ----------------------------------------------------------------

template <class Case> class JSONFileStoreTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    fs::path velmoraDirectory = directory.path() / "nested" / "Velmora";
    fs::path file = velmoraDirectory / std::string(Case::fileName);
};

using FileStores = ::testing::Types<OutboxFile, SessionFile, PendingSessionStartFile,
                                    PendingAttachmentFile, PendingAttachmentOperationFile>;
TYPED_TEST_SUITE(JSONFileStoreTest, FileStores);

TYPED_TEST(JSONFileStoreTest, NothingAtThePathIsAnEmptyStoreAndCreatesNothingUntilAChange) {
    using C = TypeParam;
    auto store = C::make(this->file);
    EXPECT_EQ(run(C::load(*store, "a")), std::nullopt);
    EXPECT_FALSE(fs::exists(this->directory.path() / "nested"));

    run(C::save(*store, "a", 1));
    EXPECT_TRUE(fs::is_directory(this->velmoraDirectory));
    EXPECT_EQ(fs::status(this->file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Only the file and its lock file: no temporary file is left beside it.
    const auto lockFile = this->velmoraDirectory / ("." + std::string(C::fileName) + ".lock");
    EXPECT_EQ(fs::status(lockFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fingerprint(this->velmoraDirectory), "directory of 2");

    // Removing from a store whose file is missing writes the empty table.
    auto other = C::make(this->directory.path() / "elsewhere" / std::string(C::fileName));
    run(C::remove(*other, "a"));
    EXPECT_EQ(readFile(this->directory.path() / "elsewhere" / std::string(C::fileName)),
              C::emptyFile);
}

TYPED_TEST(JSONFileStoreTest, ANewStoreObjectReadsBackEveryRecordByteForByte) {
    using C = TypeParam;
    {
        auto store = C::make(this->file);
        run(C::save(*store, "a", 1));
        run(C::save(*store, "b", 2));
        run(C::save(*store, "gone", 3));
        run(C::remove(*store, "gone"));
    }
    const std::string written = readFile(this->file);
    EXPECT_EQ(written.find('\n'), std::string::npos) << written;
    // Every sample holds a "/" (in Base64 or a token), always written escaped.
    EXPECT_NE(written.find("\\/"), std::string::npos) << written;
    for (std::size_t at = written.find('/'); at != std::string::npos;
         at = written.find('/', at + 1)) {
        EXPECT_EQ(written[at - 1], '\\') << written;
    }

    auto reopened = C::make(this->file);
    // Records with bytes that are not UTF-8 come back identical.
    EXPECT_EQ(run(C::load(*reopened, "a")), C::sample("a", 1));
    EXPECT_EQ(run(C::load(*reopened, "b")), C::sample("b", 2));
    EXPECT_EQ(run(C::load(*reopened, "gone")), std::nullopt);

    // An empty table on file loads as an empty store.
    writeFile(this->file, C::emptyFile);
    EXPECT_EQ(run(C::load(*C::make(this->file), "a")), std::nullopt);
}

TYPED_TEST(JSONFileStoreTest, AFileThatCannotBeReadOrDecodedIsRefusedForeverAndNeverTouched) {
    using C = TypeParam;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> place;
    };
    const auto contents = [](std::string_view bytes) {
        return [bytes](const fs::path& file) { writeFile(file, bytes); };
    };
    std::vector<Case> cases{
        {"zero bytes", contents("")},
        {"null", contents("null")},
        {"not JSON", contents("{\"a\":")},
        {"wrong top level", contents(C::wrongTopLevel)},
        {"bad record", contents(C::badRecord)},
        {"a directory at the path",
         [](const fs::path& file) {
             fs::create_directory(file);
             writeFile(file / "inside", "x");
         }},
        {"a link to nowhere",
         [](const fs::path& file) { fs::create_symlink(file.parent_path() / "missing", file); }},
    };
    if constexpr (std::is_same_v<C, OutboxFile>) {
        const std::string entry = encodeJSON(outboxEntry("m1", "2026-01-02T10:00:00Z"));
        cases.push_back({"two entries with one id", [entry](const fs::path& file) {
                             writeFile(file, "[" + entry + "," + entry + "]");
                         }});
        // Two spellings of one id are what a store that told them apart wrote; that store never
        // wrote one spelling twice, nor one id three times, whatever the spellings.
        const std::string composed = "m\u00C5", decomposed = "mA\u030A", sign = "m\u212B";
        const auto entries = [](std::initializer_list<std::string> ids) {
            std::string text;
            for (const auto& id : ids)
                text += (text.empty() ? "[" : ",") +
                        encodeJSON(outboxEntry(id, "2026-01-02T10:00:00Z"));
            return text + "]";
        };
        for (auto [name, bytes] :
             {std::pair{"one spelling of an id twice around another",
                        entries({composed, decomposed, composed})},
              std::pair{"one id in three spellings", entries({composed, decomposed, sign})},
              std::pair{"one id in three members among others",
                        entries({decomposed, "m2", composed, "m3", decomposed})}}) {
            cases.push_back({name, [bytes](const fs::path& file) { writeFile(file, bytes); }});
        }
        // Each entry is read strictly on its own, whatever the array around it.
        std::string notText = entry;
        notText.replace(notText.find("Hello"), 5, "\xC3\x28");
        std::string loneSurrogate = entry;
        loneSurrogate.replace(loneSurrogate.find("Hello"), 5, "\\uD800");
        for (auto [name, bytes] : {std::pair{"an entry that is not text", "[" + notText + "]"},
                                   std::pair{"a lone surrogate", "[" + loneSurrogate + "]"},
                                   std::pair{"a trailing comma", "[" + entry + ",]"},
                                   std::pair{"an entry cut short", "[" + entry.substr(0, 20) + "]"},
                                   std::pair{"text after the array", "[" + entry + "]x"}}) {
            cases.push_back({name, [bytes](const fs::path& file) { writeFile(file, bytes); }});
        }
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(this->velmoraDirectory);
        fs::create_directories(this->velmoraDirectory);
        c.place(this->file);
        const std::string before = fingerprint(this->file);

        auto store = C::make(this->file);
        // The first call is a save: it reports the corruption, not a failed write.
        EXPECT_EQ(failure(C::save(*store, "a", 1)), storageError(C::corrupt));
        const auto refused = failure(C::load(*store, "a"));
        EXPECT_EQ(refused, storageError(C::corrupt));
        // The detail names the file, for whoever has to repair or remove it.
        ASSERT_TRUE(refused && refused->detail());
        EXPECT_NE(refused->detail()->find(this->file.string()), std::string::npos)
            << *refused->detail();
        EXPECT_EQ(failure(C::remove(*store, "a")), storageError(C::corrupt));
        EXPECT_EQ(failure(C::save(*store, "a", 1)), storageError(C::corrupt));
        EXPECT_EQ(fingerprint(this->file), before);
        EXPECT_EQ(fingerprint(this->velmoraDirectory), "directory of 1");

        // A new object reads the file afresh: a repaired file is accepted.
        fs::remove_all(this->file);
        writeFile(this->file, C::emptyFile);
        EXPECT_EQ(failure(C::load(*store, "a")), storageError(C::corrupt));
        EXPECT_EQ(run(C::load(*C::make(this->file), "a")), std::nullopt);
    }
}

TYPED_TEST(JSONFileStoreTest, AFailedWriteLeavesTheStoreAsItWasAndALaterSaveWorks) {
    using C = TypeParam;
    auto store = C::make(this->file);
    run(C::save(*store, "a", 1));

    // A plain file where the store's directory should be.
    fs::remove_all(this->velmoraDirectory);
    writeFile(this->velmoraDirectory, "obstacle");
    const auto refused = failure(C::save(*store, "b", 1));
    EXPECT_EQ(refused, storageError(C::saveFailed));
    ASSERT_TRUE(refused && refused->detail());
    EXPECT_NE(refused->detail()->find(this->file.string()), std::string::npos)
        << *refused->detail();
    EXPECT_EQ(failure(C::remove(*store, "a")), storageError(C::saveFailed));
    EXPECT_EQ(run(C::load(*store, "a")), C::sample("a", 1));
    EXPECT_EQ(run(C::load(*store, "b")), std::nullopt);
    EXPECT_EQ(readFile(this->velmoraDirectory), "obstacle");

    // A fresh store meeting the obstacle first finds nothing to read, so its save fails as a
    // write, not as corruption.
    auto fresh = C::make(this->file);
    EXPECT_EQ(failure(C::save(*fresh, "c", 1)), storageError(C::saveFailed));

    fs::remove(this->velmoraDirectory);
    run(C::save(*store, "b", 1));
    run(C::save(*fresh, "c", 1));
    auto reopened = C::make(this->file);
    EXPECT_EQ(run(C::load(*reopened, "c")), C::sample("c", 1));

    // The store's own view was kept whole through the failures.
    EXPECT_EQ(run(C::load(*store, "a")), C::sample("a", 1));
    EXPECT_EQ(run(C::load(*store, "b")), C::sample("b", 1));
}

// A process killed between writing its temporary file and renaming it leaves the temporary;
// the next store of that file clears it away, and only what its own writes would have made.
TYPED_TEST(JSONFileStoreTest, OpeningTheFileRemovesItsOwnLeftoverTemporariesOnly) {
    using C = TypeParam;
    run(C::save(*C::make(this->file), "a", 1));
    const std::string name(C::fileName);
    const auto at = [this](const std::string& entry) { return this->velmoraDirectory / entry; };
    for (const char* suffix : {"Ab3xZ9", "000000"}) {
        writeFile(at("." + name + "." + suffix), "{\"half\":");
    }
    // Names that only look alike, another store's temporary, and a link are left alone.
    const std::vector<std::string> kept = {"." + name + ".Ab3xZ",         "." + name + ".Ab3xZ9x",
                                           "." + name + ".Ab-xZ9",        name + ".Ab3xZ9",
                                           ".other.json.Ab3xZ9",          "." + name + ".bak",
                                           "." + name + ".XXXXXX.partial"};
    for (const auto& entry : kept) {
        writeFile(at(entry), "keep");
    }
    fs::create_symlink(this->file, at("." + name + ".Lnk123"));

    auto store = C::make(this->file);
    EXPECT_EQ(run(C::load(*store, "a")), C::sample("a", 1));
    EXPECT_FALSE(fs::exists(at("." + name + ".Ab3xZ9")));
    EXPECT_FALSE(fs::exists(at("." + name + ".000000")));
    for (const auto& entry : kept) {
        EXPECT_EQ(fingerprint(at(entry)), "file keep") << entry;
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at("." + name + ".Lnk123"))));
    // The kept names, the link, the file and its lock file.
    EXPECT_EQ(fingerprint(this->velmoraDirectory),
              "directory of " + std::to_string(kept.size() + 3));
}

/// The records of a store's file: the outbox's entries, or the members of another store's object.
std::size_t recordsInFile(const fs::path& file) {
    const auto table = detail::parseJSON(readFile(file));
    return table.is_array() ? table.as_array().size() : table.as_object().size();
}

TYPED_TEST(JSONFileStoreTest, AFileKeysItsRecordsByTheirTextAsMemoryDoes) {
    using C = TypeParam;
    for (const auto& spelling : kKeySpellings) {
        if (!spelling.sameText)
            continue;
        SCOPED_TRACE(spelling.name);
        TemporaryDirectory directory;
        const auto file = directory.path() / std::string(C::fileName);
        auto store = C::make(file);
        run(C::save(*store, spelling.a, 1));
        run(C::save(*store, spelling.b, 2));
        EXPECT_EQ(recordsInFile(file), 1u) << readFile(file);

        // A store object reading the file afresh finds the record under either spelling.
        auto reopened = C::make(file);
        EXPECT_EQ(run(C::load(*reopened, spelling.b)), C::sample(spelling.b, 2));
        if constexpr (kScoped<C>)
            EXPECT_EQ(run(C::load(*reopened, spelling.a)), C::sample(spelling.b, 2));
        run(C::remove(*reopened, spelling.a));
        EXPECT_EQ(recordsInFile(file), 0u) << readFile(file);
    }
}

/// A file as a store that told spellings apart wrote it: the records saved under `placeholders`
/// by this store, each placeholder then written as the spelling beside it.
template <class Case>
void writeOlderFile(const fs::path& file,
                    const std::vector<std::pair<std::string, std::string>>& spellings) {
    {
        auto store = Case::make(file);
        int variant = 0;
        for (const auto& [placeholder, spelling] : spellings)
            run(Case::save(*store, placeholder, ++variant));
    }
    std::string text = readFile(file);
    for (const auto& [placeholder, spelling] : spellings) {
        for (auto at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at))
            text.replace(at, placeholder.size(), spelling);
    }
    writeFile(file, text);
}

TYPED_TEST(JSONFileStoreTest, AFileWrittenWithOtherSpellingsOfAKeyStillLoads) {
    using C = TypeParam;
    const std::string composed = "Caf\u00e9";
    const std::string decomposed = "Cafe\u0301";
    TemporaryDirectory directory;
    const auto file = directory.path() / std::string(C::fileName);

    // One record under the decomposed spelling: found under the composed one, and replaced by a
    // save under it.
    writeOlderFile<C>(file, {{"placeholder-one", decomposed}});
    {
        auto store = C::make(file);
        if constexpr (kScoped<C>)
            EXPECT_EQ(run(C::load(*store, composed)), C::sample(decomposed, 1));
        EXPECT_EQ(run(C::load(*store, decomposed)), C::sample(decomposed, 1));
        run(C::save(*store, composed, 2));
        EXPECT_EQ(run(C::load(*store, composed)), C::sample(composed, 2));
        EXPECT_EQ(recordsInFile(file), 1u) << readFile(file);
    }

    // Two records, one per spelling: the store loads, the later record stands, and the next
    // change leaves one.
    const auto second = directory.path() / "second" / std::string(C::fileName);
    writeOlderFile<C>(second, {{"placeholder-one", decomposed}, {"placeholder-two", composed}});
    auto store = C::make(second);
    EXPECT_EQ(run(C::load(*store, composed)), C::sample(composed, 2));
    if constexpr (kScoped<C>)
        EXPECT_EQ(run(C::load(*store, decomposed)), C::sample(composed, 2));
    run(C::remove(*store, "other"));
    EXPECT_EQ(recordsInFile(second), 1u) << readFile(second);
}

TEST(JSONFileStoreTest, TwoScopesShareOneFile) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "pending-sessions.json";
    VelmoraJSONPendingSessionStartStore store(file);
    run(store.save(PendingSessionStartOps::sample("a", 0)));
    run(store.save(PendingSessionStartOps::sample("b", 0)));
    const auto table = detail::parseJSON(readFile(file)).as_object();
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.contains("a"));
    EXPECT_TRUE(table.contains("b"));
}

/// Sets an environment variable (or unsets it, given nothing) for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnvironment() { set(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(JSONFileStoreTest, DefaultLocationIsVelmoraInTheUserDataDirectory) {
    TemporaryDirectory directory;
    {
        ScopedEnvironment data("XDG_DATA_HOME", directory.path().string());
        VelmoraJSONFileOutboxStore outbox;
        EXPECT_FALSE(fs::exists(directory.path() / "Velmora"));
        run(outbox.save(outboxEntry("m1", "2026-01-02T10:00:00Z")));
        EXPECT_TRUE(fs::is_regular_file(directory.path() / "Velmora" / "outbox.json"));
    }
    {
        // A relative data directory is ignored in favour of the home directory.
        ScopedEnvironment data("XDG_DATA_HOME", "relative/data");
        ScopedEnvironment home("HOME", directory.path().string());
        VelmoraJSONSessionStore sessions;
        run(sessions.save(VelmoraSession{"s1", std::nullopt, "t"}, "a"));
        EXPECT_TRUE(fs::is_regular_file(directory.path() / ".local" / "share" / "Velmora" /
                                        "sessions.json"));
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
        ScopedEnvironment home("HOME", "");
        try {
            VelmoraJSONPendingAttachmentStore store;
            FAIL() << "constructed without a location";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig);
            EXPECT_FALSE(error.message().empty());
        }
        // An explicit path needs no environment.
        VelmoraJSONPendingAttachmentStore explicitStore(directory.path() / "p.json");
    }
}

// --- The file stores as actors -----------------------------------------------------------------

TEST(JSONFileStoreActorTest, ConcurrentCallersAreSerialisedAndResumeOnTheirOwnExecutor) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    VelmoraJSONFileOutboxStore outbox(file);

    constexpr int threads = 4;
    constexpr int perThread = 10;
    std::vector<std::thread> workers;
    std::vector<int> resumedElsewhere(threads, 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            asio::io_context io;
            for (int i = 0; i < perThread; ++i) {
                asio::co_spawn(
                    io,
                    [&, t, i]() -> asio::awaitable<void> {
                        const auto id = std::to_string(t) + "-" + std::to_string(i);
                        co_await outbox.save(outboxEntry(id, "2026-01-02T10:00:00Z"));
                        resumedElsewhere[t] += io.get_executor().running_in_this_thread() ? 0 : 1;
                        const auto seen = co_await outbox.load();
                        resumedElsewhere[t] += io.get_executor().running_in_this_thread() ? 0 : 1;
                        EXPECT_GE(seen.size(), 1u);
                    },
                    asio::detached);
            }
            io.run();
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(resumedElsewhere, std::vector<int>(threads, 0));
    EXPECT_EQ(run(outbox.load()).size(), static_cast<std::size_t>(threads * perThread));
    VelmoraJSONFileOutboxStore reopened(file);
    EXPECT_EQ(run(reopened.load()).size(), static_cast<std::size_t>(threads * perThread));
}

// --- Stores sharing a file: in one process and across processes -----------------------------

std::vector<std::string> entryIds(const std::vector<VelmoraOutboxEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries)
        result.push_back(e.id);
    return result;
}

// --- Stores of one process --------------------------------------------------------------------

// Two store objects on one file (named two ways), written from two threads at once: each
// object's change is made on the other's, so nothing either was told is kept goes missing.
TEST(SharedStoreFileTest, TwoStoreObjectsOnOneFileKeepEachOthersChanges) {
    TemporaryDirectory directory;
    const auto folder = directory.path() / "Velmora";
    auto first = VelmoraClientStores::jsonFiles(folder);
    auto second = VelmoraClientStores::jsonFiles(folder / "." / ".." / "Velmora");
    constexpr int perWriter = 25;

    std::vector<std::thread> writers;
    for (auto* stores : {&first, &second}) {
        writers.emplace_back([stores, name = stores == &first ? "alice" : "bob"] {
            for (int i = 0; i < perWriter; ++i) {
                const std::string id = std::string(name) + "-" + std::to_string(i);
                run(stores->outbox->save(outboxEntry(id, "2026-01-02T10:00:00Z")));
                run(stores->sessionStore->save(VelmoraSession{id, std::nullopt, "t"}, name));
            }
        });
    }
    for (auto& writer : writers)
        writer.join();

    for (auto* stores : {&first, &second}) {
        EXPECT_EQ(run(stores->outbox->load()).size(), 2u * perWriter);
        EXPECT_EQ(run(stores->sessionStore->load("alice"))->sessionId, "alice-24");
        EXPECT_EQ(run(stores->sessionStore->load("bob"))->sessionId, "bob-24");
    }
    const auto sessions = detail::parseJSON(readFile(folder / "sessions.json"));
    EXPECT_EQ(sessions.as_object().size(), 2u);
}

// A host may end its executor's context as soon as its last call on a store completed while
// the store lives on (another client keeps it, say): by then the file's thread must hold
// nothing of that context, neither a reference to the caller's strand nor a post still under
// way. Each round ends the context right after the call; the sanitizers see any late touch.
TEST(SharedStoreFileTest, ACallerMayEndItsExecutorsContextOnceItsCallCompleted) {
    TemporaryDirectory directory;
    const auto stores = VelmoraClientStores::jsonFiles(directory.path());
    for (int round = 0; round < 200; ++round) {
        asio::io_context io;
        auto work = asio::make_work_guard(io);
        std::thread thread([&io] { io.run(); });
        {
            const asio::strand<asio::any_io_executor> strand(io.get_executor());
            EXPECT_FALSE(
                asio::co_spawn(strand, stores.sessionStore->load("account-a"), asio::use_future)
                    .get());
        }
        work.reset();
        io.stop();
        thread.join();
    }
}

// --- Processes sharing a folder ----------------------------------------------------------------

ChildProcess spawnWriter(const fs::path& file, const std::string& prefix, int count) {
    return ChildProcess(
        {VELMORA_OUTBOX_WRITER_CHILD, file.string(), prefix, std::to_string(count)});
}

/// The ids a writer child leaves: it removes the one before every third.
std::vector<std::string> survivors(const std::string& prefix, int count) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
        if (i % 3 == 1 && i + 1 < count)
            continue;
        result.push_back(prefix + "-" + std::to_string(i));
    }
    return result;
}

// Two processes and this one write one outbox many times at once; the store of this process
// loaded the file before the others wrote. Every entry survives, each writer's in its order.
TEST(SharedStoreFileTest, ProcessesWritingOneOutboxKeepEveryEntryInTheOrderQueued) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    VelmoraJSONFileOutboxStore outbox(file);
    run(outbox.save(outboxEntry("parent-first", "2026-01-02T10:00:00Z")));

    constexpr int count = 60;
    ChildProcess a = spawnWriter(file, "a", count);
    ChildProcess b = spawnWriter(file, "b", count);
    ASSERT_GT(a.pid(), 0);
    ASSERT_GT(b.pid(), 0);
    for (int i = 0; i < count; ++i)
        run(outbox.save(outboxEntry("parent-" + std::to_string(i), "2026-01-02T10:00:00Z")));
    for (ChildProcess* child : {&a, &b}) {
        const pid_t pid = child->pid();
        int status = 0;
        ASSERT_EQ(child->waitpid(status), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    std::map<std::string, std::vector<std::string>> byWriter;
    for (const auto& id : entryIds(run(outbox.load())))
        byWriter[id.substr(0, id.find('-'))].push_back(id);
    EXPECT_EQ(byWriter["a"], survivors("a", count));
    EXPECT_EQ(byWriter["b"], survivors("b", count));
    ASSERT_EQ(byWriter["parent"].size(), count + 1u);
    EXPECT_EQ(byWriter["parent"].front(), "parent-first");
    EXPECT_EQ(byWriter["parent"].back(), "parent-59");
    // A new object reads the same from the file.
    EXPECT_EQ(run(VelmoraJSONFileOutboxStore(directory.path() / "." / "outbox.json").load()),
              run(outbox.load()));
}

// A temporary file beside the table may be another process's write in flight: it is removed
// only once no one else holds the lock.
TEST(SharedStoreFileTest, TemporariesStayWhileAnotherProcessHoldsTheLock) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "sessions.json";
    run(VelmoraJSONSessionStore(file).save(VelmoraSession{"s1", std::nullopt, "t"}, "a"));
    const auto temporary = directory.path() / ".sessions.json.Ab3xZ9";
    writeFile(temporary, "{\"half\":");

    VelmoraJSONSessionStore store(file);
    {
        // A writer elsewhere (its own open file description) holds the lock.
        const auto other = detail::StoreFileLock::shared(file);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(run(store.load("a"))->sessionId, "s1");
        EXPECT_TRUE(fs::exists(temporary));
    }
    EXPECT_EQ(run(store.load("a"))->sessionId, "s1");
    EXPECT_FALSE(fs::exists(temporary));
}

// --- A folder that cannot be synced -----------------------------------------------------------

std::atomic<bool> failDirectorySync{true};

/// Writes the file, then fails as a folder sync after the rename does.
void writeWithoutSync(const fs::path& file, std::string_view bytes) {
    detail::writeStoreFileAtomically(file, bytes);
    if (failDirectorySync)
        throw detail::StoreFileNotSynced(std::make_error_code(std::errc::io_error), "fsync");
}

struct TextTable {
    using Table = std::map<std::string, std::string>;
    static constexpr std::string_view fileName = "text.json";
    static constexpr std::string_view corruptMessage = "Text storage is corrupt.";
    static constexpr std::string_view saveFailedMessage = "Text storage could not be saved.";
    static Table decode(const detail::json::value& json) {
        return detail::Codec<Table>::decode(json, "");
    }
    static void write(const Table& table, std::string& out) {
        detail::writeJSON(out, detail::Codec<Table>::encode(table));
    }
};

// After the rename the new table is what the file holds: the change counts as stored (so it is
// neither reported lost nor made again), and only its durability is in doubt until a write
// syncs.
TEST(SharedStoreFileTest, AFolderSyncFailingAfterTheRenameKeepsTheChange) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "text.json";
    detail::JSONFileStore<TextTable> store(file, &writeWithoutSync);
    failDirectorySync = true;
    run(store.change([](TextTable::Table& table) { table["a"] = "kept"; }));
    EXPECT_TRUE(store.mayNotSurvivePowerCut());
    EXPECT_EQ(run(store.read([](const TextTable::Table& table) { return table; })),
              (TextTable::Table{{"a", "kept"}}));
    detail::JSONFileStore<TextTable> reopened(file);
    EXPECT_EQ(run(reopened.read([](const TextTable::Table& table) { return table; })),
              (TextTable::Table{{"a", "kept"}}));

    failDirectorySync = false;
    run(store.change([](TextTable::Table& table) { table["b"] = "synced"; }));
    EXPECT_FALSE(store.mayNotSurvivePowerCut());
    EXPECT_EQ(run(reopened.read([](const TextTable::Table& table) { return table; })),
              (TextTable::Table{{"a", "kept"}, {"b", "synced"}}));
}

// --- Clients sharing the default folder --------------------------------------------------------

// Two clients with the default stores, of two accounts, each starting a session at once: the
// sessions file keeps both.
TEST(ClientSharedStoreFolderTest, TwoClientsStartingSessionsAtOnceBothKeepTheirSession) {
    TemporaryDirectory data;
    ScopedEnvironment home("XDG_DATA_HOME", data.path().string());
    tools::WidgetService service;
    service.start();
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    {
        const auto configuration = [&](std::string account) {
            return VelmoraConfiguration(
                {.apiOrigin = service.origin(),
                 .integrationId = "local-demo",
                 .accountScope = std::move(account),
                 .credentialProvider = []() -> asio::awaitable<std::string> { co_return "t"; },
                 .pollInterval = 0.25});
        };
        VelmoraClient alice(io.get_executor(), {.configuration = configuration("alice")});
        VelmoraClient bob(io.get_executor(), {.configuration = configuration("bob")});
        const VelmoraSessionStartInput input{.message = "Hello there"};
        auto first = alice.startSession(input, asio::use_future);
        auto second = bob.startSession(input, asio::use_future);
        const auto aliceSession = first.get();
        const auto bobSession = second.get();

        VelmoraJSONSessionStore sessions(data.path() / "Velmora" / "sessions.json");
        // Each kept with the service it was started with.
        const auto stored = [&](VelmoraSession session) {
            session.apiOrigin = service.origin();
            session.integrationId = "local-demo";
            return session;
        };
        EXPECT_EQ(run(sessions.load("alice")), stored(aliceSession));
        EXPECT_EQ(run(sessions.load("bob")), stored(bobSession));
        VelmoraJSONPendingSessionStartStore pending(data.path() / "Velmora" /
                                                    "pending-sessions.json");
        EXPECT_EQ(run(pending.load("alice")), std::nullopt);
        EXPECT_EQ(run(pending.load("bob")), std::nullopt);
        const auto file = detail::parseJSON(readFile(data.path() / "Velmora" / "sessions.json"));
        EXPECT_EQ(file.as_object().size(), 2u);
    }
    work.reset();
    runner.join();
    service.stop();
}

} // namespace
} // namespace velmora
