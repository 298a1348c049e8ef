#pragma once

#include "velmora/export.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The files that keep durable state, the SDK's stores and the widget's drafts alike: where they
// lie by default, how they are read and how they are replaced.
namespace velmora::detail {

/// "Velmora/<fileName>" in the per-user data directory: $XDG_DATA_HOME when it is an absolute
/// path, else $HOME/.local/share. Throws `VelmoraError` (invalidConfig) when neither gives one.
std::filesystem::path defaultStoreFileURL(std::string_view fileName);

/// The largest store file read: far more than a real store holds (the biggest records, pending
/// files, are about 14 MB of Base64 per account scope), and a bound on what a damaged or planted
/// file can make the reader allocate.
inline constexpr std::size_t kMaxStoreFileBytes = 64 * 1024 * 1024;

/// The whole file, or nothing when nothing is at the path (not even a dangling link). Anything
/// else that stops the read (a directory or other non-file there, a link to nowhere, a file of
/// more than `kMaxStoreFileBytes`, no permission, an I/O error) throws `std::system_error`.
std::optional<std::string> readStoreFile(const std::filesystem::path& file);

/// Thrown by `writeStoreFileAtomically` when the new file is already in place but the directory
/// could not be synced after the rename: the file holds the new bytes, which may not survive a
/// power cut.
class StoreFileNotSynced : public std::system_error {
public:
    using std::system_error::system_error;
};

/// Replaces `file` with `bytes` atomically: creates missing directories, writes a temporary file
/// (mode 0600) beside it, syncs it, renames it over `file` and syncs the directory. On failure
/// the old file is untouched and no temporary file is left. Throws `std::system_error`; only
/// `StoreFileNotSynced` comes after the rename.
void writeStoreFileAtomically(const std::filesystem::path& file, std::string_view bytes);

/// `writeStoreFileAtomically` of the bytes of `pieces`, one after the other, each written from
/// where it lies.
void writeStoreFilePiecesAtomically(const std::filesystem::path& file,
                                    std::span<const std::string_view> pieces);

/// What tells one version of a file from another: the file's identity, size and change times.
/// Every write replaces the file, so a change gives a new stamp.
struct StoreFileStamp {
    bool present = false;
    /// Set when the file could not be examined: such a stamp equals none.
    bool unknown = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    friend bool operator==(const StoreFileStamp& a, const StoreFileStamp& b) noexcept {
        return !a.unknown && !b.unknown && a.present == b.present && a.device == b.device &&
               a.inode == b.inode && a.size == b.size && a.modifiedSeconds == b.modifiedSeconds &&
               a.modifiedNanoseconds == b.modifiedNanoseconds &&
               a.changedSeconds == b.changedSeconds && a.changedNanoseconds == b.changedNanoseconds;
    }
};

/// The stamp of what stands at `file` now (following a link); never throws.
StoreFileStamp storeFileStamp(const std::filesystem::path& file) noexcept;

/// The temporary files `writeStoreFileAtomically` may have left beside `file`: regular files
/// named exactly ".<file name>.XXXXXX" (six letters or digits).
std::vector<std::filesystem::path> leftoverTemporaries(const std::filesystem::path& file) noexcept;

/// Removes the temporary files that `writeStoreFileAtomically` left beside `file` when the
/// process ended between creating one and renaming it: regular files named exactly
/// ".<file name>.XXXXXX" (six letters or digits). Nothing else in the directory is touched,
/// and a failure leaves a temporary for the next try rather than stopping the caller. A store
/// calls it while it holds the file's exclusive `StoreFileLock`, when no other process of ours
/// can be writing one.
void removeLeftoverTemporaries(const std::filesystem::path& file) noexcept;

} // namespace velmora::detail
