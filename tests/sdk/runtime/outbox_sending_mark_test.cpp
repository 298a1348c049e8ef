// The mark a process holds on an outbox entry while it sends it, which other processes' flushes
// honour: one holder at a time, nothing left behind once released, and a mark a dead holder left
// (an unlocked lock file) free at once.
#include "support/temporary_directory.hpp"
#include "velmora/json_file_stores.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

template <class T> T run(boost::asio::awaitable<T> operation) {
    boost::asio::io_context io;
    auto future = boost::asio::co_spawn(io, std::move(operation), boost::asio::use_future);
    io.run();
    return future.get();
}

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

} // namespace
} // namespace velmora::testing
