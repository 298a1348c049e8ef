/*
 * Tests that store files shared by several store objects, threads, processes and clients keep
 * every change made to them. Each test runs its awaitables through `run` and works in a fresh
 * TemporaryDirectory. The process tests fork a writer helper with `spawnWriter`, and `survivors`
 * predicts which entries that helper leaves. Other tests check that stray temporaries are removed
 * only once no other holder has the file lock, and that a folder sync failing after the rename
 * still counts the change as stored. The client test sets XDG_DATA_HOME through ScopedDataHome so
 * that both clients' default stores land in one folder.
 */
#include "detail/encoding/uuid.hpp"
#include "detail/files/json_file_store.hpp"
#include "detail/files/store_file.hpp"
#include "detail/files/store_file_lock.hpp"
#include "detail/json/json.hpp"
#include "detail/json/json_codec.hpp"
#include "velmora/client.hpp"
#include "velmora/client_options.hpp"
#include "velmora/json_file_stores.hpp"
#include "widget_service.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// Runs one awaitable to the end on a fresh io_context on the calling thread, and `get` rethrows
// anything it threw. Because each call has its own io_context, several threads can call it at
// once.
template <class T> T run(asio::awaitable<T> operation) {
    asio::io_context io;
    auto future = asio::co_spawn(io, std::move(operation), asio::use_future);
    io.run();
    return future.get();
}

// The uuid in the name keeps concurrent tests apart. The destructor ignores removal errors so that
// it never throws.
class TemporaryDirectory {
public:
    TemporaryDirectory()
        : path_(fs::temp_directory_path() / ("velmora-shared-" + detail::uuidString())) {
        fs::create_directories(path_);
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Only the id varies between entries, and it doubles as the message text so entries can be told
// apart.
VelmoraOutboxEntry entry(std::string id) {
    return {id, "acct", "s1", Data{1, 2, 3}, {.text = id}, "2026-01-02T10:00:00Z", 0};
}

std::vector<std::string> ids(const std::vector<VelmoraOutboxEntry>& entries) {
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
    // The `.` and `..` steps resolve back to the same folder, and the test expects both objects to
    // share one set of files.
    auto second = VelmoraClientStores::jsonFiles(folder / "." / ".." / "Velmora");
    constexpr int perWriter = 25;

    std::vector<std::thread> writers;
    for (auto* stores : {&first, &second}) {
        // Each thread saves 25 outbox entries and a session under its own account name. Each
        // session save replaces the last, so the final one is "<name>-24".
        writers.emplace_back([stores, name = stores == &first ? "alice" : "bob"] {
            for (int i = 0; i < perWriter; ++i) {
                const std::string id = std::string(name) + "-" + std::to_string(i);
                run(stores->outbox->save(entry(id)));
                run(stores->sessionStore->save(VelmoraSession{id, std::nullopt, "t"}, name));
            }
        });
    }
    for (auto& writer : writers)
        writer.join();

    for (auto* stores : {&first, &second}) {
        // Fifty entries means neither object's saves wrote over the other's.
        EXPECT_EQ(run(stores->outbox->load()).size(), 2u * perWriter);
        EXPECT_EQ(run(stores->sessionStore->load("alice"))->sessionId, "alice-24");
        EXPECT_EQ(run(stores->sessionStore->load("bob"))->sessionId, "bob-24");
    }
    const auto sessions = detail::parseJSON([&] {
        std::ifstream in(folder / "sessions.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    // The file itself holds exactly the two account keys.
    EXPECT_EQ(sessions.as_object().size(), 2u);
}

// --- Processes sharing a folder ----------------------------------------------------------------

pid_t spawnWriter(const fs::path& file, const std::string& prefix, int count) {
    // The helper executable's path comes from VELMORA_OUTBOX_WRITER_CHILD. The argv is built
    // before `fork` so the child only calls `execv` and `_exit`, and a failed exec exits with 127,
    // which the caller's status check catches.
    std::vector<std::string> args{VELMORA_OUTBOX_WRITER_CHILD, file.string(), prefix,
                                  std::to_string(count)};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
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
    // This store loads the file before the children start, so its later saves must merge what they
    // wrote instead of replacing it with a stale copy.
    run(outbox.save(entry("parent-first")));

    constexpr int count = 60;
    const pid_t a = spawnWriter(file, "a", count);
    const pid_t b = spawnWriter(file, "b", count);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    for (int i = 0; i < count; ++i)
        run(outbox.save(entry("parent-" + std::to_string(i))));
    // A child that failed its exec or its writes exits with a nonzero status, which fails the test
    // here.
    for (const pid_t child : {a, b}) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    std::map<std::string, std::vector<std::string>> byWriter;
    for (const auto& id : ids(run(outbox.load())))
        byWriter[id.substr(0, id.find('-'))].push_back(id);
    EXPECT_EQ(byWriter["a"], survivors("a", count));
    EXPECT_EQ(byWriter["b"], survivors("b", count));
    // The parent group holds 60 numbered entries plus "parent-first", 61 in all.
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
    // The name has the shape of a temporary written beside sessions.json by an atomic write, and
    // its content is unfinished JSON.
    const auto temporary = directory.path() / ".sessions.json.Ab3xZ9";
    std::ofstream(temporary) << "{\"half\":";

    VelmoraJSONSessionStore store(file);
    {
        // A writer elsewhere (its own open file description) holds the lock.
        const auto other = detail::StoreFileLock::shared(file);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(run(store.load("a"))->sessionId, "s1");
        // While the other lock is held, the load still reads the saved session and leaves the
        // temporary in place.
        EXPECT_TRUE(fs::exists(temporary));
    }
    EXPECT_EQ(run(store.load("a"))->sessionId, "s1");
    // Once the other lock is released at the end of the scope, the next load removes the
    // temporary.
    EXPECT_FALSE(fs::exists(temporary));
}

// --- A folder that cannot be synced -----------------------------------------------------------

std::atomic<bool> failDirectorySync{true};

/// Writes the file, then fails as a folder sync after the rename does.
void writeWithoutSync(const fs::path& file, std::string_view bytes) {
    // The file is fully written and renamed into place before the throw, which imitates a
    // directory fsync failing afterwards.
    detail::writeStoreFileAtomically(file, bytes);
    if (failDirectorySync)
        throw detail::StoreFileNotSynced(std::make_error_code(std::errc::io_error), "fsync");
}

// A minimal table for JSONFileStore: a string-to-string map encoded and decoded through Codec,
// with the file name and error messages the store needs.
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
    // The store is given `writeWithoutSync` in place of its usual writer.
    detail::JSONFileStore<TextTable> store(file, &writeWithoutSync);
    failDirectorySync = true;
    run(store.change([](TextTable::Table& table) { table["a"] = "kept"; }));
    // The change is still reported as stored, and this flag records only that it may not survive a
    // power cut.
    EXPECT_TRUE(store.mayNotSurvivePowerCut());
    EXPECT_EQ(run(store.read([](const TextTable::Table& table) { return table; })),
              (TextTable::Table{{"a", "kept"}}));
    // A separate object reads the change from disk, which shows that the rename took place.
    detail::JSONFileStore<TextTable> reopened(file);
    EXPECT_EQ(run(reopened.read([](const TextTable::Table& table) { return table; })),
              (TextTable::Table{{"a", "kept"}}));

    failDirectorySync = false;
    run(store.change([](TextTable::Table& table) { table["b"] = "synced"; }));
    // A write that syncs clears the flag.
    EXPECT_FALSE(store.mayNotSurvivePowerCut());
    EXPECT_EQ(run(reopened.read([](const TextTable::Table& table) { return table; })),
              (TextTable::Table{{"a", "kept"}, {"b", "synced"}}));
}

// --- Clients sharing the default folder --------------------------------------------------------

class ScopedDataHome {
public:
    // The previous value is kept so the destructor can restore it, or unset the variable if there
    // was none.
    explicit ScopedDataHome(const fs::path& directory) {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            old_ = old;
        ::setenv("XDG_DATA_HOME", directory.c_str(), 1);
    }
    ~ScopedDataHome() {
        if (old_)
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

private:
    std::optional<std::string> old_;
};

// Two clients with the default stores, of two accounts, each starting a session at once: the
// sessions file keeps both.
TEST(ClientSharedStoreFolderTest, TwoClientsStartingSessionsAtOnceBothKeepTheirSession) {
    // With XDG_DATA_HOME set, the default stores write under data/Velmora, which is where the
    // checks below read.
    TemporaryDirectory data;
    ScopedDataHome home(data.path());
    tools::WidgetService service;
    service.start();
    asio::io_context io;
    // The work guard keeps `io.run` on the runner thread from returning while the clients are
    // idle; resetting it at the end lets the thread finish.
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
        // Both sessions are started before either is awaited, so their saves to sessions.json
        // overlap.
        auto first = alice.startSession(input, asio::use_future);
        auto second = bob.startSession(input, asio::use_future);
        const auto aliceSession = first.get();
        const auto bobSession = second.get();

        VelmoraJSONSessionStore sessions(data.path() / "Velmora" / "sessions.json");
        EXPECT_EQ(run(sessions.load("alice")), aliceSession);
        EXPECT_EQ(run(sessions.load("bob")), bobSession);
        VelmoraJSONPendingSessionStartStore pending(data.path() / "Velmora" /
                                                    "pending-sessions.json");
        // After a successful start, neither account has a pending start record left.
        EXPECT_EQ(run(pending.load("alice")), std::nullopt);
        EXPECT_EQ(run(pending.load("bob")), std::nullopt);
        std::ifstream in(data.path() / "Velmora" / "sessions.json");
        const auto file = detail::parseJSON(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_EQ(file.as_object().size(), 2u);
    }
    work.reset();
    runner.join();
    service.stop();
}

} // namespace
} // namespace velmora
