#pragma once

#include "velmora/export.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include <sys/types.h>

namespace velmora::detail {

/// How a store waits for a lock another process holds: it can be given up, and it says when it
/// has lasted long.
struct StoreLockWait {
    /// Once set (from any thread), the wait ends within milliseconds, taking nothing.
    const std::atomic<bool>* abandon = nullptr;
    /// Called once per wait that lasts `noticeAfter`, with the lock file's path.
    std::function<void(const std::filesystem::path& lockFile)> notice;
    std::chrono::milliseconds noticeAfter{2000};
};

/// What `exclusive` throws for a wait given up: a cancellation.
[[noreturn]] void throwLockWaitAbandoned();

/// An advisory lock (`flock`) on ".<file name>.lock" beside a store file, which every process
/// that rewrites the file holds exclusively around its read-modify-write, and which readers
/// hold shared. The lock file also counts the changes written under it (its generation), so a
/// process can tell that its copy of the table is stale even when the file's stamp looks the
/// same. The lock is released when the object goes, or when the process ends, however it ends.
///
/// Acquiring waits until the lock is free, or the wait is abandoned: call it only on a thread
/// that may wait on the disk.
class StoreFileLock {
public:
    /// Held exclusively: creates the directory and the lock file (mode 0600) as needed. Throws
    /// `std::system_error` when neither can be made or the lock file is not a regular file, and
    /// a cancellation (`boost::system::system_error`) when `wait` is abandoned.
    static StoreFileLock exclusive(const std::filesystem::path& file,
                                   const StoreLockWait& wait = {});
    /// Held shared when the lock file exists and can be locked; else holds nothing (no one has
    /// written under a lock yet, or `wait` was abandoned) and creates nothing. A reader without
    /// the lock still reads a whole table, only without knowing the generation. Never throws.
    static StoreFileLock shared(const std::filesystem::path& file,
                                const StoreLockWait& wait = {}) noexcept;
    /// Held exclusively when no one else holds it, at once; else nothing. Creates the lock file
    /// in an existing directory; never throws.
    static std::optional<StoreFileLock> tryExclusive(const std::filesystem::path& file) noexcept;

    StoreFileLock(StoreFileLock&& other) noexcept;
    StoreFileLock& operator=(StoreFileLock&&) = delete;
    StoreFileLock(const StoreFileLock&) = delete;
    StoreFileLock& operator=(const StoreFileLock&) = delete;
    ~StoreFileLock();

    /// Whether a lock is held (false only for `shared` without a lock file).
    bool held() const noexcept { return fd_ >= 0; }
    /// The number of changes written under the lock so far; nothing when none is held.
    std::optional<std::uint64_t> generation() const noexcept;
    /// Counts one more change. Exclusive holders only, after the change is in place; a failure
    /// is ignored (the file's stamp still tells the change apart).
    void advanceGeneration() noexcept;

    /// ".<file name>.lock" beside `file`.
    static std::filesystem::path pathFor(const std::filesystem::path& file);

private:
    friend class StoreLockFile;
    /// `kept`: the descriptor belongs to a `StoreLockFile`; going only unlocks it.
    explicit StoreFileLock(int fd, bool kept = false) noexcept : fd_(fd), kept_(kept) {}
    int fd_ = -1;
    bool kept_ = false;
};

/// The lock file of one store file, opened once and kept open, for a store that takes its lock
/// for every change: the locks it hands out are those of `StoreFileLock`, without opening the
/// lock file each time. A descriptor whose path now names another file (or none), or that a
/// forked child inherited, is replaced, so that the lock taken is always the one other
/// processes take. Hand out one lock at a time: they share one descriptor.
class StoreLockFile {
public:
    explicit StoreLockFile(std::filesystem::path file) : file_(std::move(file)) {}
    ~StoreLockFile();
    StoreLockFile(const StoreLockFile&) = delete;
    StoreLockFile& operator=(const StoreLockFile&) = delete;

    /// As `StoreFileLock::exclusive`.
    StoreFileLock exclusive(const StoreLockWait& wait = {});
    /// As `StoreFileLock::shared`.
    StoreFileLock shared(const StoreLockWait& wait = {}) noexcept;

private:
    /// Takes the lock (`LOCK_EX` or `LOCK_SH`) on the kept descriptor, opening it as needed
    /// (creating the lock file only when `create`); -1 with errno set when it cannot, ENOENT
    /// when there is no lock file and `create` is false.
    int lockKept(int operation, bool create, const StoreLockWait& wait);
    void drop() noexcept;

    const std::filesystem::path file_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    pid_t owner_ = 0;
};

} // namespace velmora::detail
