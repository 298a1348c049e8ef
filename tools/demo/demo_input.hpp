#pragma once

#include "demo_options.hpp"
#include "velmora/models.hpp"

#include <istream>
#include <string>
#include <vector>

namespace velmora::demo {

/// What the demo sends, read and checked before anything is.
struct DemoInput {
    std::vector<std::string> messages;
    std::vector<VelmoraAttachmentDraft> files;
};

/// The largest message file read.
inline constexpr std::size_t kMaxMessageFileBytes = 1024 * 1024;

/// Reads the message files (`-` from `standardInput`) and the attached files, and checks every
/// message (UTF-8, not blank) and the files as a set by the client's own rules. Throws
/// `DemoFailure` naming the message or file and the limit.
DemoInput readDemoInput(const DemoOptions& options, std::istream& standardInput);

/// "1st", "2nd", "3rd", "4th"...
std::string ordinal(std::size_t number);

} // namespace velmora::demo
