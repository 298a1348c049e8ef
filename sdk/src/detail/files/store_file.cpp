#include "detail/files/store_file.hpp"

#include "velmora/error.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace velmora::detail {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

/// Closes the descriptor it owns; `close()` reports the close's own failure.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    void close() {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) {
            throwErrno("close");
        }
    }

private:
    int fd_;
};

std::optional<fs::path> absoluteDirectory(const char* value) {
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    fs::path path(value);
    if (!path.is_absolute()) {
        // A relative data directory would depend on the working directory; it is ignored.
        return std::nullopt;
    }
    return path;
}

/// Writes every byte of `pieces` in order, as many pieces at a time as one call takes.
void writeAll(int fd, std::span<const std::string_view> pieces) {
    std::array<iovec, 1024> vectors{};
    std::size_t next = 0;
    // Bytes of `pieces[next]` already written.
    std::size_t into = 0;
    while (next < pieces.size()) {
        std::size_t count = 0;
        for (std::size_t at = next; at < pieces.size() && count < vectors.size(); ++at) {
            const std::string_view piece = at == next ? pieces[at].substr(into) : pieces[at];
            if (!piece.empty()) {
                vectors[count++] = {const_cast<char*>(piece.data()), piece.size()};
            }
        }
        if (count == 0) {
            return;
        }
        const ssize_t written = ::writev(fd, vectors.data(), static_cast<int>(count));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write");
        }
        // Steps over what was written, whole pieces then part of the next.
        auto left = static_cast<std::size_t>(written);
        while (next < pieces.size() && pieces[next].size() - into <= left) {
            left -= pieces[next].size() - into;
            into = 0;
            ++next;
        }
        into += left;
    }
}

void syncDirectory(const fs::path& directory) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        throwErrno("open directory");
    }
    if (::fsync(fd.get()) != 0) {
        throwErrno("fsync directory");
    }
    fd.close();
}

} // namespace

fs::path defaultStoreFileURL(std::string_view fileName) {
    if (auto data = absoluteDirectory(std::getenv("XDG_DATA_HOME"))) {
        return *data / "Velmora" / fileName;
    }
    if (auto home = absoluteDirectory(std::getenv("HOME"))) {
        return *home / ".local" / "share" / "Velmora" / fileName;
    }
    throw VelmoraError(VelmoraErrorCode::invalidConfig,
                       "Velmora storage has no default location: set XDG_DATA_HOME or HOME to "
                       "an absolute path, or give the store a file path.");
}

std::optional<std::string> readStoreFile(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        // Nothing at the path, or a plain file where a parent directory should be (so nothing
        // can be at the path either): an empty store. Any other failure means something may be
        // there that we cannot see.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throwErrno("lstat");
    }
    // A link is followed; one that leads nowhere fails here. O_NONBLOCK keeps a FIFO from
    // stalling the open; it changes nothing for a regular file.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        throwErrno("open");
    }
    if (::fstat(fd.get(), &info) != 0) {
        throwErrno("fstat");
    }
    if (!S_ISREG(info.st_mode)) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "not a regular file");
    }
    const auto tooLarge = [] {
        return std::system_error(std::make_error_code(std::errc::file_too_large),
                                 "store file over the size limit");
    };
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxStoreFileBytes) {
        throw tooLarge();
    }
    std::string contents;
    contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        // A file that grew since it was measured is read one byte past the limit, no further.
        const std::size_t wanted =
            std::min(sizeof buffer, kMaxStoreFileBytes + 1 - contents.size());
        const ssize_t count = ::read(fd.get(), buffer, wanted);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("read");
        }
        if (count == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
        if (contents.size() > kMaxStoreFileBytes) {
            throw tooLarge();
        }
    }
    return contents;
}

void writeStoreFileAtomically(const fs::path& file, std::string_view bytes) {
    writeStoreFilePiecesAtomically(file, std::span(&bytes, 1));
}

void writeStoreFilePiecesAtomically(const fs::path& file,
                                    std::span<const std::string_view> pieces) {
    fs::path directory = file.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    const std::string pattern = (directory / ("." + file.filename().string() + ".XXXXXX")).string();
    std::string temporary = pattern;
    // The directory is usually there already; it is looked at only when the file can't be made.
    int made = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (made < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // Fails when something other than a directory stands at the directory's path.
        fs::create_directories(directory);
        if (!fs::is_directory(directory)) {
            throw std::system_error(std::make_error_code(std::errc::not_a_directory),
                                    directory.string());
        }
        temporary = pattern;
        made = ::mkostemp(temporary.data(), O_CLOEXEC);
    }
    FileDescriptor fd(made);
    if (fd.get() < 0) {
        throwErrno("mkostemp");
    }
    try {
        if (::fchmod(fd.get(), 0600) != 0) {
            throwErrno("fchmod");
        }
        writeAll(fd.get(), pieces);
        if (::fsync(fd.get()) != 0) {
            throwErrno("fsync");
        }
        fd.close();
        if (::rename(temporary.c_str(), file.c_str()) != 0) {
            throwErrno("rename");
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Makes the rename itself durable. The new file is in place whatever happens here.
    try {
        syncDirectory(directory);
    } catch (const std::system_error& error) {
        throw StoreFileNotSynced(error.code(), "the store file's directory could not be synced");
    }
}

StoreFileStamp storeFileStamp(const fs::path& file) noexcept {
    StoreFileStamp stamp;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        stamp.unknown = errno != ENOENT && errno != ENOTDIR;
        return stamp;
    }
    stamp.present = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    stamp.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    stamp.changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return stamp;
}

std::vector<fs::path> leftoverTemporaries(const fs::path& file) noexcept {
    const std::string prefix = "." + file.filename().string() + ".";
    // The six characters mkostemp puts in place of "XXXXXX".
    const auto isTemporaryName = [&prefix](const std::string& name) {
        return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                           [](char c) {
                               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                      (c >= '0' && c <= '9');
                           });
    };
    fs::path directory = file.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    std::vector<fs::path> found;
    try {
        std::error_code error;
        fs::directory_iterator entries(directory, error);
        for (const fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
            const fs::directory_entry& entry = *entries;
            std::error_code statusError;
            // A link of that name is not ours: only regular files count, never followed.
            if (isTemporaryName(entry.path().filename().string()) &&
                entry.symlink_status(statusError).type() == fs::file_type::regular &&
                !statusError) {
                found.push_back(entry.path());
            }
        }
    } catch (...) {
        // Out of memory while listing: nothing is reported, so nothing is removed.
    }
    return found;
}

void removeLeftoverTemporaries(const fs::path& file) noexcept {
    for (const auto& temporary : leftoverTemporaries(file)) {
        ::unlink(temporary.c_str());
    }
}

} // namespace velmora::detail
