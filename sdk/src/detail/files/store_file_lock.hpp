#pragma once

#include "velmora/export.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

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
    explicit StoreFileLock(int fd) noexcept : fd_(fd) {}
    int fd_ = -1;
};

} // namespace velmora::detail
