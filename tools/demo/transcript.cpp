/*
 * Prints each conversation message once by id and each listed file once, and keeps the customer
 * texts so a send the service has not listed yet can be shown from the client's own text without
 * printing it twice. `show` does nothing while held. `release` and `showSent` both end the hold,
 * and `markSend` sets which earlier texts `showSent` compares against.
 */
#include "transcript.hpp"

#include <algorithm>

namespace velmora::demo {

void Transcript::show(const VelmoraSnapshot& snapshot) {
    if (held_)
        return;
    for (const auto& message : snapshot.messages) {
        if (printed_.insert(message.id).second) {
            out_ << message.authorKind.value_or(message.direction) << ": " << message.bodyText
                 << std::endl;
            if (message.authorKind == "customer")
                customerTexts_.push_back(message.bodyText);
        }
        if (!message.attachments)
            continue;
        // Files are checked even on messages printed earlier, so files the service lists later
        // still appear on a later read.
        for (const auto& file : *message.attachments) {
            const std::string name = file.fileName.value_or("(no name)");
            // A file the service lists without an id is told apart by its message and name.
            if (!printedAttachments_.insert(file.id.value_or(message.id + "/" + name)).second)
                continue;
            printAttachment({.name = name,
                             .type = file.mimeType.value_or("unknown type"),
                             .bytes = file.sizeBytes.value_or(0)});
        }
    }
}

void Transcript::showSent(std::string_view text, const std::vector<ListedFile>& files) {
    held_ = false;
    // Only texts printed since markSend count: the same text from an earlier send does not hide
    // this one.
    const auto since = customerTexts_.begin() + static_cast<std::ptrdiff_t>(sendMark_);
    if (std::find(since, customerTexts_.end(), text) != customerTexts_.end())
        return;
    out_ << "customer: " << text << std::endl;
    customerTexts_.emplace_back(text);
    for (const auto& file : files)
        printAttachment(file);
}

void Transcript::printAttachment(const ListedFile& file) {
    out_ << "  attached: " << file.name << " (" << file.type << ", " << file.bytes << " bytes)"
         << std::endl;
}

} // namespace velmora::demo
