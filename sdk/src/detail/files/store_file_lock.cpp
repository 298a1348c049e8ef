#include "detail/files/store_file_lock.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::detail {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

/// Opens the lock file; -1 with errno set on failure. A link or anything but a regular file at
/// its path is refused, so the lock never follows a name planted there. `opened` receives what
/// was opened.
int openLockFile(const fs::path& file, bool create, struct stat* opened = nullptr) {
    const int flags =
        O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = -1;
    do {
        fd = ::open(StoreFileLock::pathFor(file).c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int saved = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = saved;
        return -1;
    }
    if (opened) {
        *opened = info;
    }
    return fd;
}

/// Waits for the lock (or tries once with LOCK_NB); false with errno set on failure.
bool lock(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

/// Waits for the lock as `wait` says: tries it at growing intervals (a blocking `flock` could
/// not be given up), says once when the wait grows long. False with errno set on failure;
/// ECANCELED when abandoned.
bool lockAsTold(int fd, int operation, const fs::path& file, const StoreLockWait& wait) {
    if (!wait.abandon && !wait.notice) {
        return lock(fd, operation);
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto pause = std::chrono::microseconds(200);
    bool told = false;
    for (;;) {
        if (lock(fd, operation | LOCK_NB)) {
            return true;
        }
        if (errno != EWOULDBLOCK) {
            return false;
        }
        if (wait.abandon && wait.abandon->load()) {
            errno = ECANCELED;
            return false;
        }
        if (!told && wait.notice && Clock::now() - start >= wait.noticeAfter) {
            told = true;
            try {
                wait.notice(StoreFileLock::pathFor(file));
            } catch (...) {
                // Telling is a courtesy: the wait goes on either way.
            }
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

void createDirectoryOf(const fs::path& file) {
    fs::path directory = file.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    fs::create_directories(directory);
}

} // namespace

fs::path StoreFileLock::pathFor(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".lock");
}

void throwLockWaitAbandoned() {
    throw boost::system::system_error(boost::asio::error::operation_aborted);
}

StoreFileLock StoreFileLock::exclusive(const fs::path& file, const StoreLockWait& wait) {
    createDirectoryOf(file);
    const int fd = openLockFile(file, true);
    if (fd < 0) {
        throwErrno("open lock file");
    }
    StoreFileLock held(fd);
    if (!lockAsTold(fd, LOCK_EX, file, wait)) {
        if (errno == ECANCELED) {
            throwLockWaitAbandoned();
        }
        throwErrno("flock");
    }
    return held;
}

StoreFileLock StoreFileLock::shared(const fs::path& file, const StoreLockWait& wait) noexcept {
    try {
        const int fd = openLockFile(file, false);
        if (fd < 0) {
            return StoreFileLock(-1);
        }
        StoreFileLock held(fd);
        if (!lockAsTold(fd, LOCK_SH, file, wait)) {
            return StoreFileLock(-1);
        }
        return held;
    } catch (...) {
        // Only building the lock file's path can throw (out of memory): no lock, as when the
        // file cannot be opened.
        return StoreFileLock(-1);
    }
}

std::optional<StoreFileLock> StoreFileLock::tryExclusive(const fs::path& file) noexcept {
    try {
        const int fd = openLockFile(file, true);
        if (fd < 0) {
            return std::nullopt;
        }
        StoreFileLock held(fd);
        if (!lock(fd, LOCK_EX | LOCK_NB)) {
            return std::nullopt;
        }
        return held;
    } catch (...) {
        // As above: not taken, as when another process holds it.
        return std::nullopt;
    }
}

StoreFileLock::StoreFileLock(StoreFileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), kept_(other.kept_) {}

StoreFileLock::~StoreFileLock() {
    if (fd_ < 0) {
        return;
    }
    if (kept_) {
        ::flock(fd_, LOCK_UN);
    } else {
        // Closing the only descriptor of the open file releases the lock.
        ::close(fd_);
    }
}

std::optional<std::uint64_t> StoreFileLock::generation() const noexcept {
    if (fd_ < 0) {
        return std::nullopt;
    }
    unsigned char bytes[8] = {};
    ssize_t count = 0;
    do {
        count = ::pread(fd_, bytes, sizeof bytes, 0);
    } while (count < 0 && errno == EINTR);
    // An empty (new) lock file counts no changes; a short or failed read counts what it read,
    // which at worst makes a reader read the table again.
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

void StoreFileLock::advanceGeneration() noexcept {
    if (fd_ < 0) {
        return;
    }
    const std::uint64_t next = generation().value_or(0) + 1;
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(next >> (8 * i));
    }
    ssize_t count = 0;
    do {
        count = ::pwrite(fd_, bytes, sizeof bytes, 0);
    } while (count < 0 && errno == EINTR);
}

StoreLockFile::~StoreLockFile() {
    drop();
}

void StoreLockFile::drop() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int StoreLockFile::lockKept(int operation, bool create, const StoreLockWait& wait) {
    const fs::path lockPath = StoreFileLock::pathFor(file_);
    // A lock file replaced again and again between two looks is given up on, not chased.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (fd_ >= 0 && owner_ != ::getpid()) {
            // Inherited through a fork: the parent's open file shares the parent's locks.
            drop();
        }
        if (fd_ < 0) {
            if (create) {
                createDirectoryOf(file_);
            }
            struct stat opened {};
            fd_ = openLockFile(file_, create, &opened);
            if (fd_ < 0) {
                return -1;
            }
            device_ = opened.st_dev;
            inode_ = opened.st_ino;
            owner_ = ::getpid();
        }
        if (!lockAsTold(fd_, operation, file_, wait)) {
            return -1;
        }
        // Checked once locked: whoever replaced the lock file did so before this lock.
        struct stat now {};
        const bool same = ::lstat(lockPath.c_str(), &now) == 0;
        const int lookError = errno;
        if (same && now.st_dev == device_ && now.st_ino == inode_) {
            return fd_;
        }
        ::flock(fd_, LOCK_UN);
        drop();
        if (!same && !create && lookError == ENOENT) {
            errno = ENOENT;
            return -1;
        }
    }
    errno = EAGAIN;
    return -1;
}

StoreFileLock StoreLockFile::exclusive(const StoreLockWait& wait) {
    const int fd = lockKept(LOCK_EX, true, wait);
    if (fd < 0) {
        if (errno == ECANCELED) {
            throwLockWaitAbandoned();
        }
        throwErrno(fd_ < 0 ? "open lock file" : "flock");
    }
    return StoreFileLock(fd, true);
}

StoreFileLock StoreLockFile::shared(const StoreLockWait& wait) noexcept {
    try {
        const int fd = lockKept(LOCK_SH, false, wait);
        return StoreFileLock(fd < 0 ? -1 : fd, fd >= 0);
    } catch (...) {
        // Only building a path can throw (out of memory): no lock, as when there is no file.
        return StoreFileLock(-1);
    }
}

} // namespace velmora::detail
