// The mark a process holds on an outbox entry while it sends it (and on the attachment work of an
// account scope), which other processes' flushes honour: one holder at a time, nothing left
// behind once released, a mark a dead holder left (an unlocked lock file) free at once, and one
// whose entry is gone removed by the next flush.
#include "detail/files/sending_mark.hpp"
#include "support/child_process.hpp"
#include "support/run_to_end.hpp"
#include "support/temporary_directory.hpp"
#include "velmora/error.hpp"
#include "velmora/json_file_stores.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

/// The names of the files in `dir` besides the store's own.
std::vector<std::string> marksIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir)) {
        const auto name = item.path().filename().string();
        if (name.starts_with(".outbox.json.sending-"))
            names.push_back(name);
    }
    return names;
}

/// The mark files in `dir` once every mark let go before the call is released: a mark is
/// released on its store's thread, which runs this load after it.
std::vector<std::string> marksOnceReleased(VelmoraJSONFileOutboxStore& store, const fs::path& dir) {
    run(store.load());
    return marksIn(dir);
}

TEST(OutboxSendingMarkTest, OneHolderAtATimeAndNothingLeftOnceReleased) {
    TemporaryDirectory folder;
    VelmoraJSONFileOutboxStore store(folder.path() / "outbox.json");
    VelmoraJSONFileOutboxStore other(folder.path() / "outbox.json");

    auto held = run(store.markSending("entry-1"));
    ASSERT_TRUE(held);
    EXPECT_EQ(marksIn(folder.path()).size(), 1u);
    // Another holder (a lock taken through another open file counts as another process's).
    EXPECT_FALSE(run(other.markSending("entry-1")));
    EXPECT_FALSE(run(store.markSending("entry-1")));
    // Another entry is free.
    EXPECT_TRUE(run(other.markSending("entry-2")));

    held.reset();
    EXPECT_TRUE(marksOnceReleased(store, folder.path()).empty());
    EXPECT_TRUE(run(other.markSending("entry-1")));
    EXPECT_TRUE(marksOnceReleased(other, folder.path()).empty());
}

TEST(OutboxSendingMarkTest, ALockFileADeadHolderLeftIsFreeAndRemovedAfterUse) {
    TemporaryDirectory folder;
    VelmoraJSONFileOutboxStore store(folder.path() / "outbox.json");
    std::string name;
    {
        auto held = run(store.markSending("entry-1"));
        ASSERT_TRUE(held);
        ASSERT_EQ(marksIn(folder.path()).size(), 1u);
        name = marksIn(folder.path())[0];
    }
    ASSERT_TRUE(marksOnceReleased(store, folder.path()).empty());
    // What a holder killed mid-send leaves: the file, with no lock on it.
    std::ofstream(folder.path() / name).put('x');

    auto held = run(store.markSending("entry-1"));
    EXPECT_TRUE(held);
    held.reset();
    EXPECT_TRUE(marksOnceReleased(store, folder.path()).empty());
}

VelmoraOutboxEntry entryWithId(std::string id) {
    return {std::move(id),          "acct", "s1", Data{'{', '}'}, {.text = "Hello"},
            "2026-01-02T03:04:05Z", 0};
}

std::vector<std::string> idsIn(VelmoraJSONFileOutboxStore& store) {
    std::vector<std::string> ids;
    for (const auto& entry : run(store.load()))
        ids.push_back(entry.id);
    return ids;
}

// A send saves its entry and marks it in one call: the entry is saved whoever holds the mark,
// and a save that fails leaves no mark behind.
TEST(OutboxSendingMarkTest, AMarkedSaveSavesWhoeverHoldsTheMarkAndLeavesNoneWhenItFails) {
    TemporaryDirectory folder;
    VelmoraJSONFileOutboxStore store(folder.path() / "outbox.json");
    VelmoraJSONFileOutboxStore other(folder.path() / "outbox.json");

    auto held = run(store.saveForSending(entryWithId("entry-1")));
    ASSERT_TRUE(held);
    EXPECT_FALSE(run(other.markSending("entry-1")));

    auto othersMark = run(other.markSending("entry-2"));
    ASSERT_TRUE(othersMark);
    EXPECT_FALSE(run(store.saveForSending(entryWithId("entry-2"))));
    EXPECT_EQ(idsIn(other), (std::vector<std::string>{"entry-1", "entry-2"}));

    held.reset();
    othersMark.reset();
    EXPECT_TRUE(marksOnceReleased(store, folder.path()).empty());
    EXPECT_TRUE(marksOnceReleased(other, folder.path()).empty());

    // A file the store refuses to read fails the save, and nothing is marked.
    TemporaryDirectory broken;
    std::ofstream(broken.path() / "outbox.json") << "not an outbox";
    VelmoraJSONFileOutboxStore refusing(broken.path() / "outbox.json");
    EXPECT_THROW(run(refusing.saveForSending(entryWithId("entry-3"))), VelmoraError);
    EXPECT_TRUE(marksIn(broken.path()).empty());
    VelmoraJSONFileOutboxStore fresh(broken.path() / "outbox.json");
    EXPECT_TRUE(run(fresh.markSending("entry-3")));
}

/// Whether a lock on `file` is held through another open file, as another process's would be.
bool lockedElsewhere(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// An accepted message's removal reaches the file later; until it does, the entry stays marked
// even though its send let go of the mark, so no other process's flush sends it again. This
// process marking it again writes the removal first and takes the mark afresh.
TEST(OutboxSendingMarkTest, AMarkLetGoStaysUntilTheAcceptedRemovalIsWritten) {
    TemporaryDirectory folder;
    VelmoraJSONFileOutboxStore store(folder.path() / "outbox.json");

    auto held = run(store.saveForSending(entryWithId("entry-1")));
    ASSERT_TRUE(held);
    run(store.removeAccepted("entry-1"));
    held.reset();
    for (int look = 0; look < 3; ++look) {
        // However soon or late the store's thread takes the hold, the mark stays.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(marksIn(folder.path()).size(), 1u);
        EXPECT_TRUE(lockedElsewhere(folder.path() / marksIn(folder.path())[0]));
        EXPECT_NE(fileText(folder.path() / "outbox.json").find("entry-1"), std::string::npos);
    }

    auto again = run(store.markSending("entry-1"));
    EXPECT_TRUE(again);
    EXPECT_EQ(fileText(folder.path() / "outbox.json").find("entry-1"), std::string::npos);
    again.reset();
    EXPECT_TRUE(marksOnceReleased(store, folder.path()).empty());
}

// A flush marks one entry after another while the removals of those it sent wait to be
// written together: marking the next entry writes nothing, each mark let go stays until the
// removals are written, and then none is left.
TEST(OutboxSendingMarkTest, MarkingTheNextEntryWritesNothingAndMarksLetGoWaitForTheRemovals) {
    TemporaryDirectory folder;
    const fs::path file = folder.path() / "outbox.json";
    VelmoraJSONFileOutboxStore store(file);
    const std::vector<std::string> ids{"entry-1", "entry-2", "entry-3"};
    for (const auto& id : ids)
        run(store.save(entryWithId(id)));
    const std::string saved = fileText(file);

    for (const auto& id : ids) {
        auto mark = run(store.markSending(id));
        ASSERT_TRUE(mark) << id;
        run(store.removeAccepted(id));
    }
    EXPECT_EQ(fileText(file), saved);
    const auto marks = marksIn(folder.path());
    EXPECT_EQ(marks.size(), ids.size());
    for (const auto& mark : marks)
        EXPECT_TRUE(lockedElsewhere(folder.path() / mark)) << mark;

    run(store.writeAcceptedRemovals());
    EXPECT_EQ(fileText(file), "[]");
    EXPECT_TRUE(marksIn(folder.path()).empty());
}

TEST(OutboxSendingMarkTest, AnyIdMarksAFileBesideTheStoreOnly) {
    TemporaryDirectory folder;
    const fs::path dir = folder.path() / "store";
    VelmoraJSONFileOutboxStore store(dir / "outbox.json");
    fs::create_directories(dir);
    const std::vector<std::string> ids{"../escape", "a/b", "", std::string(5000, 'k'),
                                       std::string("nul\0byte", 8)};
    std::vector<std::shared_ptr<void>> held;
    for (const auto& id : ids) {
        auto mark = run(store.markSending(id));
        ASSERT_TRUE(mark) << id.size();
        held.push_back(*mark);
    }
    EXPECT_EQ(marksIn(dir).size(), ids.size());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    held.clear();
    EXPECT_TRUE(marksOnceReleased(store, dir).empty());
}

TEST(OutboxSendingMarkTest, AMarkADeadHolderLeftGoesOnceItsEntryIsGone) {
    TemporaryDirectory folder;
    const fs::path outboxFile = folder.path() / "outbox.json";
    const fs::path operationsFile = folder.path() / "pending-attachment-operations.json";
    VelmoraJSONFileOutboxStore outbox(outboxFile);
    VelmoraJSONFileOutboxStore otherOutbox(outboxFile);
    VelmoraJSONPendingAttachmentOperationStore operations(operationsFile);
    VelmoraJSONPendingAttachmentOperationStore otherOperations(operationsFile);
    run(outbox.save(entryWithId("stored")));
    run(operations.save({.accountScope = "stored",
                         .kind = VelmoraPendingAttachmentOperationKind::message,
                         .idempotencyKey = "key",
                         .requestBody = Data{'{', '}'},
                         .createdAt = "2026-01-02T03:04:05Z"}));

    const auto left = [](const fs::path& file, const std::string& id) {
        const auto path = detail::SendingMark::pathFor(file, id);
        std::ofstream(path).put('x');
        return path;
    };
    struct Store {
        fs::path file;
        std::function<std::optional<std::shared_ptr<void>>(std::string)> markElsewhere;
        std::function<void()> removeAbandoned;
    };
    const Store stores[] = {
        {outboxFile, [&](std::string id) { return run(otherOutbox.markSending(std::move(id))); },
         [&] { run(outbox.removeAbandonedMarks()); }},
        {operationsFile,
         [&](std::string scope) { return run(otherOperations.markSending(std::move(scope))); },
         [&] { run(operations.removeAbandonedMarks()); }},
    };
    for (const auto& store : stores) {
        SCOPED_TRACE(store.file.filename().string());
        const auto ofStored = left(store.file, "stored");
        const auto ofGone = left(store.file, "gone");
        // Another process is still sending what it has removed already.
        const auto held = store.markElsewhere("removed-while-held");
        ASSERT_TRUE(held);
        store.removeAbandoned();
        EXPECT_TRUE(fs::exists(ofStored));
        EXPECT_FALSE(fs::exists(ofGone));
        EXPECT_TRUE(fs::exists(detail::SendingMark::pathFor(store.file, "removed-while-held")));
        EXPECT_TRUE(
            lockedElsewhere(detail::SendingMark::pathFor(store.file, "removed-while-held")));
    }
    // An operation's mark: one holder at a time.
    auto held = run(operations.markSending("stored"));
    ASSERT_TRUE(held);
    EXPECT_FALSE(run(otherOperations.markSending("stored")));
}

} // namespace
} // namespace velmora::testing
