#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::detail {

/// A process's mark that it is sending one entry of a store file shared with other processes:
/// an exclusive `flock` on ".<file name>.sending-<SHA-256 of the entry's id>" beside the file.
/// The lock ends with the object or with the process, however it ends, so the entry of a killed
/// sender is free for the next one at once. The object removes its lock file when it goes.
class SendingMark {
public:
    /// The mark, taken at once; nothing when another process (or another mark of this one)
    /// holds it. When the lock file cannot be made (a folder that cannot be written, say), a
    /// mark that holds nothing: the send goes ahead unmarked, as it would without marks.
    static std::optional<SendingMark> tryTake(const std::filesystem::path& file,
                                              std::string_view id) noexcept;

    SendingMark(SendingMark&& other) noexcept;
    SendingMark& operator=(SendingMark&&) = delete;
    SendingMark(const SendingMark&) = delete;
    SendingMark& operator=(const SendingMark&) = delete;
    ~SendingMark();

    /// Whether a lock is held.
    bool held() const noexcept { return fd_ >= 0; }

    /// The lock file of `id`'s mark beside `file`.
    static std::filesystem::path pathFor(const std::filesystem::path& file, std::string_view id);

    /// Removes the lock files of marks beside `file` whose ids are not among `storedIds` and
    /// that no live process holds: what a holder killed after its entry went left behind. A
    /// mark someone holds, or one of a stored entry (taken again, and removed, by its next
    /// sender), stays. Failures leave the file where it is.
    static void removeAbandoned(const std::filesystem::path& file,
                                const std::vector<std::string>& storedIds) noexcept;

private:
    SendingMark(int fd, std::filesystem::path path) noexcept : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace velmora::detail
