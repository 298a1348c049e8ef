/*
 * Turns the demo's options into what it will send, failing before any request is made. Each
 * message source is read: inline text as given, or a file or standard input capped at
 * kMaxMessageFileBytes and losing one trailing line break. Each message must then be UTF-8 and not
 * blank. Each attachment is read by readAttachmentFile, and the whole set is then checked by
 * VelmoraClient::validateAttachments. A VelmoraError from either becomes a DemoFailure: its
 * headline is the error's code and sentence, and its details are worked out here from the file
 * system or the drafts.
 */
#include "demo_input.hpp"

#include "demo_failure.hpp"
#include "message_text.hpp"
#include "velmora/attachment_file.hpp"
#include "velmora/client.hpp"
#include "velmora/error.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace velmora::demo {
namespace {

namespace fs = std::filesystem;

// These copies of the client's limits only explain a refusal the client has already made; no
// refusal is decided by them.
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::size_t kMaxFiles = 5;
constexpr std::uint64_t kMaxFileBytes = 10 * kMiB;
constexpr std::uint64_t kMaxImageBytes = 5 * kMiB;

std::string headline(const VelmoraError& error) {
    return std::string(rawValue(error.code())) + ": " + error.message();
}

/// "5.7 MiB", with the exact count where the rounding would hide which side of a limit it is.
std::string mebibytes(std::uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
    std::string shown = text;
    if (bytes % kMiB != 0 && shown.ends_with(".0 MiB"))
        shown += " (" + std::to_string(bytes) + " bytes)";
    return shown;
}

/// At most `limit` bytes of `in`, else nothing.
std::optional<std::string> readWithin(std::istream& in, std::size_t limit) {
    std::string text;
    char buffer[64 * 1024];
    // At end of stream read() fails but gcount() still holds the last partial chunk, so that chunk
    // is appended too. A total over limit stops the read at once, so a huge input is never read
    // through; exactly limit bytes is accepted.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > limit)
            return std::nullopt;
    }
    return text;
}

std::string messageText(const MessageSource& source, std::size_t number,
                        std::istream& standardInput) {
    // Inline text is returned untouched: its line breaks are the user's, and no size cap applies.
    if (source.kind == MessageSource::Kind::text)
        return source.value;
    const bool fromStandardInput = source.value == "-";
    const std::string name = fromStandardInput ? "the standard input" : source.value;
    std::optional<std::string> text;
    if (fromStandardInput) {
        text = readWithin(standardInput, kMaxMessageFileBytes);
    } else {
        std::error_code error;
        // The error_code overloads report a missing path as false rather than throwing, so both
        // checks below are plain tests.
        if (!fs::is_regular_file(source.value, error))
            throw DemoFailure(
                "The " + ordinal(number) + " message's file " + name +
                (fs::exists(source.value, error) ? " is not a regular file." : " does not exist."));
        std::ifstream in(source.value, std::ios::binary);
        if (!in)
            throw DemoFailure("The " + ordinal(number) + " message's file " + name +
                              " cannot be read.");
        text = readWithin(in, kMaxMessageFileBytes);
    }
    if (!text)
        throw DemoFailure("The " + ordinal(number) + " message, from " + name +
                          ", is larger than 1 MiB, the most a message file may hold.");
    // A file's last line break belongs to the file, not to the message.
    if (text->ends_with("\r\n"))
        text->resize(text->size() - 2);
    else if (text->ends_with('\n'))
        text->pop_back();
    return *text;
}

std::string messageName(const MessageSource& source, std::size_t number) {
    if (source.kind == MessageSource::Kind::text)
        return "The " + ordinal(number) + " message";
    // The trailing comma lets callers append a predicate, e.g. "The 2nd message, from notes.txt,
    // is not UTF-8 text."
    return "The " + ordinal(number) + " message, from " +
           (source.value == "-" ? std::string("the standard input") : source.value) + ",";
}

/// Why the client refuses to read `path`, in the user's words.
std::string unreadableBecause(const std::string& path) {
    std::error_code error;
    // A path that cannot be stat'ed yields a status that fails exists(), so it reads as "no such
    // file".
    const auto status = fs::status(path, error);
    if (!fs::exists(status))
        return path + ": no such file.";
    if (!fs::is_regular_file(status))
        return path + ": not a regular file.";
    const auto size = fs::file_size(path, error);
    if (error)
        return path + ": " + error.message() + ".";
    if (size == 0)
        return path + ": the file is empty.";
    if (size > kMaxFileBytes)
        return path + ": " + mebibytes(size) + ", over the 10 MiB a file may have.";
    // None of the reasons this code can see applies, so only the fact is said.
    return path + ": the file cannot be read.";
}

/// What of the client's limits a refused set of files exceeds.
std::vector<std::string> limitsExceeded(const std::vector<VelmoraAttachmentDraft>& files,
                                        const std::vector<std::string>& paths) {
    std::vector<std::string> details;
    if (files.size() > kMaxFiles)
        details.push_back(std::to_string(files.size()) + " files, more than the " +
                          std::to_string(kMaxFiles) + " that go with a message.");
    std::uint64_t total = 0;
    // paths[i] names files[i] because readDemoInput pushes exactly one draft per path, in order.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto size = files[i].data.size();
        total += size;
        if (files[i].kind == "image" && size > kMaxImageBytes)
            details.push_back(paths[i] + ": an image of " + mebibytes(size) +
                              ", more than the 5 MiB an image may have.");
    }
    if (total > kMaxFileBytes)
        details.push_back("The files come to " + mebibytes(total) +
                          " together, more than the 10 MiB that go with a message.");
    // No limit shown here was exceeded, so the refusal concerns something else, and each file's
    // detected type and kind are listed instead.
    if (details.empty()) {
        for (std::size_t i = 0; i < files.size(); ++i)
            details.push_back(paths[i] + ": sent as " + files[i].mimeType + " (" + files[i].kind +
                              ").");
    }
    return details;
}

} // namespace

std::string ordinal(std::size_t number) {
    const auto lastTwo = number % 100;
    const char* suffix = "th";
    // 11, 12 and 13 (and 111, 212...) take "th" whatever their last digit. 21 gives "21st", 112
    // gives "112th", 0 gives "0th".
    if (lastTwo < 11 || lastTwo > 13) {
        switch (number % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return std::to_string(number) + suffix;
}

DemoInput readDemoInput(const DemoOptions& options, std::istream& standardInput) {
    DemoInput input;
    for (std::size_t i = 0; i < options.messages.size(); ++i) {
        const auto& source = options.messages[i];
        // Messages are numbered from 1 in the order given, files and inline text alike.
        std::string text = messageText(source, i + 1, standardInput);
        if (!isUTF8(text))
            throw DemoFailure(messageName(source, i + 1) + " is not UTF-8 text.");
        if (isBlank(text))
            throw DemoFailure(messageName(source, i + 1) +
                              " is blank: nothing is left once white space is trimmed.");
        input.messages.push_back(std::move(text));
    }
    // The first unreadable attachment ends the run; the rest are not tried.
    for (const auto& path : options.attachments) {
        try {
            input.files.push_back(readAttachmentFile(path));
        } catch (const VelmoraError& error) {
            throw DemoFailure(headline(error), {unreadableBecause(path)});
        }
    }
    // Size and count limits apply to the set, so they are checked only once every file is read.
    try {
        VelmoraClient::validateAttachments(input.files);
    } catch (const VelmoraError& error) {
        throw DemoFailure(headline(error), limitsExceeded(input.files, options.attachments));
    }
    return input;
}

} // namespace velmora::demo
