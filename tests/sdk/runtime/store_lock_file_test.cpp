#include "detail/files/store_file_lock.hpp"
#include "support/temporary_directory.hpp"

#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using detail::StoreFileLock;
using detail::StoreLockFile;
using detail::StoreLockWait;

/// A wait that gives up at once when the lock is taken.
StoreLockWait givenUp(const std::atomic<bool>& abandon) {
    return StoreLockWait{&abandon, {}, std::chrono::milliseconds(2000)};
}

bool excludedByAnother(StoreLockFile& kept) {
    const std::atomic<bool> abandon{true};
    try {
        kept.exclusive(givenUp(abandon));
        return false;
    } catch (const boost::system::system_error&) {
        return true;
    }
}

// The kept descriptor must lock what the path names now: a lock on a file no longer at the path
// would exclude no one who locks by path.
TEST(StoreLockFileTest, AKeptLockFileFollowsItsPathWhenTheFileThereChanges) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> change;
    };
    const Case cases[] = {
        {"removed", [](const fs::path& file) { fs::remove(StoreFileLock::pathFor(file)); }},
        {"replaced",
         [](const fs::path& file) {
             const auto other = file.parent_path() / "other";
             std::ofstream(other) << "";
             fs::rename(other, StoreFileLock::pathFor(file));
         }},
        {"folder made again",
         [](const fs::path& file) {
             fs::remove_all(file.parent_path());
             fs::create_directories(file.parent_path());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory directory;
        const auto file = directory.path() / "store" / "outbox.json";
        StoreLockFile kept(file);
        kept.exclusive(); // opened, locked and let go
        c.change(file);
        {
            const auto other = StoreFileLock::exclusive(file);
            EXPECT_TRUE(excludedByAnother(kept));
        }
        const auto held = kept.exclusive();
        EXPECT_FALSE(StoreFileLock::tryExclusive(file));
    }
}

// Letting go of a kept lock unlocks without closing: the next holder elsewhere gets it.
TEST(StoreLockFileTest, AKeptLockIsLetGoWhenItsHolderGoes) {
    testing::TemporaryDirectory directory;
    const auto file = directory.path() / "sessions.json";
    StoreLockFile kept(file);
    for (int round = 0; round < 2; ++round) {
        {
            const auto held = kept.exclusive();
            EXPECT_FALSE(StoreFileLock::tryExclusive(file));
        }
        {
            const auto held = kept.shared();
            ASSERT_TRUE(held.held());
            EXPECT_FALSE(StoreFileLock::tryExclusive(file));
            EXPECT_TRUE(StoreFileLock::shared(file).held());
        }
        EXPECT_TRUE(StoreFileLock::tryExclusive(file));
    }
}

TEST(StoreLockFileTest, ASharedLockOnAVanishedLockFileHoldsNothingAndCreatesNothing) {
    testing::TemporaryDirectory directory;
    const auto file = directory.path() / "sessions.json";
    StoreLockFile kept(file);
    EXPECT_FALSE(kept.shared().held());
    kept.exclusive();
    EXPECT_TRUE(kept.shared().held());
    fs::remove(StoreFileLock::pathFor(file));
    EXPECT_FALSE(kept.shared().held());
    EXPECT_FALSE(fs::exists(StoreFileLock::pathFor(file)));
}

// A forked child shares its parent's open files, and so its parent's locks: it must lock
// through a file of its own.
TEST(StoreLockFileTest, AForkedChildIsExcludedByItsParentsKeptLock) {
    testing::TemporaryDirectory directory;
    const auto file = directory.path() / "outbox.json";
    StoreLockFile kept(file);
    const auto held = kept.exclusive();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(excludedByAnother(kept) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace velmora
