#include "detail/files/sending_mark.hpp"

#include "detail/encoding/sha256.hpp"

#include <cerrno>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::detail {

namespace fs = std::filesystem;

fs::path SendingMark::pathFor(const fs::path& file, std::string_view id) {
    // The id comes from a file or a caller: hashed, it makes a name of fixed length and
    // harmless characters.
    return file.parent_path() / ("." + file.filename().string() + ".sending-" + sha256Hex(id));
}

std::optional<SendingMark> SendingMark::tryTake(const fs::path& file,
                                                std::string_view id) noexcept {
    try {
        fs::path path = pathFor(file, id);
        // A holder removes the file as it lets go: a lock taken on a file that was removed (or
        // replaced) meanwhile marks nothing, so it is taken again on what the path holds now.
        for (int attempt = 0; attempt < 8; ++attempt) {
            int fd = -1;
            do {
                fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                            0600);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                return SendingMark(-1, {});
            }
            int locked = 0;
            do {
                locked = ::flock(fd, LOCK_EX | LOCK_NB);
            } while (locked != 0 && errno == EINTR);
            if (locked != 0) {
                const bool busy = errno == EWOULDBLOCK;
                ::close(fd);
                if (busy) {
                    return std::nullopt;
                }
                return SendingMark(-1, {});
            }
            struct stat opened {};
            struct stat named {};
            if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
                return SendingMark(fd, std::move(path));
            }
            ::close(fd);
        }
        return SendingMark(-1, {});
    } catch (...) {
        // Only building the path can throw (out of memory): unmarked, as when nothing can be made.
        return SendingMark(-1, {});
    }
}

void SendingMark::removeAbandoned(const fs::path& file,
                                  const std::vector<std::string>& storedIds) noexcept {
    try {
        std::set<std::string> kept;
        for (const auto& id : storedIds) {
            kept.insert(pathFor(file, id).filename().string());
        }
        const std::string prefix = "." + file.filename().string() + ".sending-";
        std::error_code error;
        for (const auto& item : fs::directory_iterator(file.parent_path(), error)) {
            const fs::path& path = item.path();
            const std::string name = path.filename().string();
            if (!name.starts_with(prefix) || kept.contains(name)) {
                continue;
            }
            // Opened, never made: a file that is gone by now stays gone.
            int fd = -1;
            do {
                fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                continue;
            }
            int locked = 0;
            do {
                locked = ::flock(fd, LOCK_EX | LOCK_NB);
            } while (locked != 0 && errno == EINTR);
            struct stat opened {};
            struct stat named {};
            // Removed only while locked, and only the file locked: a holder that let go and
            // removed it meanwhile may have made another in its place.
            if (locked == 0 && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
                ::unlink(path.c_str());
            }
            ::close(fd);
        }
    } catch (...) {
        // Out of memory: the files stay for a later flush.
    }
}

SendingMark::SendingMark(SendingMark&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

SendingMark::~SendingMark() {
    if (fd_ >= 0) {
        // Removed while still held, so that no one takes the lock on a file about to go.
        ::unlink(path_.c_str());
        ::close(fd_);
    }
}

} // namespace velmora::detail
