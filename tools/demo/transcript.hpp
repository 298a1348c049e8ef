#pragma once

#include "velmora/models.hpp"

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::demo {

/// A file as the transcript lists it.
struct ListedFile {
    std::string name;
    std::string type;
    std::int64_t bytes = 0;
};

/// Prints a conversation as it grows: each message once, in the conversation's order, as its
/// author kind (as the service gave it) and its text, and each file the service lists on a
/// message once, as "  attached: NAME (TYPE, N bytes)".
class Transcript {
public:
    explicit Transcript(std::ostream& out) : out_(out) {}

    /// Prints the messages of `snapshot` not printed yet.
    void show(const VelmoraSnapshot& snapshot);

    /// Until `release`, `show` prints nothing. For a send with files: the service lists them
    /// only once they are uploaded, after the message itself, and a reply may come between.
    void hold() { held_ = true; }
    /// Ends a hold with the conversation as read after the send, so its files are listed under
    /// their message.
    void release(const VelmoraSnapshot& snapshot) {
        held_ = false;
        show(snapshot);
    }

    /// Marks where a send begins, for `showSent`.
    void markSend() { sendMark_ = customerTexts_.size(); }
    /// Ends a hold with a message the service holds but no conversation read since showed: it is
    /// printed as sent (`text` as the client trimmed it), with `files` when they were uploaded.
    /// Nothing when a customer message of that text was printed since `markSend`.
    void showSent(std::string_view text, const std::vector<ListedFile>& files);

private:
    void printAttachment(const ListedFile& file);

    std::ostream& out_;
    bool held_ = false;
    /// The texts of the customer messages printed, in order.
    std::vector<std::string> customerTexts_;
    std::size_t sendMark_ = 0;
    std::set<std::string> printed_;
    std::set<std::string> printedAttachments_;
};

} // namespace velmora::demo
