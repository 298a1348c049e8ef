#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::demo {

/// Where one message's text comes from: the command line, or a file ("-": standard input).
struct MessageSource {
    enum class Kind { text, file };
    Kind kind = Kind::text;
    std::string value;

    friend bool operator==(const MessageSource&, const MessageSource&) = default;
};

/// What the demo was asked to do, from its command line.
struct DemoOptions {
    /// The service to talk to; absent: the local widget service, started in-process.
    std::optional<std::string> origin;
    std::string integrationId = "local-demo";
    std::string accountScope = "demo-account";
    std::string locale = "en";
    std::string token = "demo-token";
    /// Where the JSON file stores live (and, with the in-process service, its state); absent: a
    /// fresh temporary directory.
    std::optional<std::string> storeDirectory;
    /// The first opens the session, each later one is sent in it; in the order given.
    std::vector<MessageSource> messages;
    /// Files sent with the first message, in the order given.
    std::vector<std::string> attachments;
    /// Send nothing new: resume the stored session and send what an earlier run left stored.
    bool flush = false;
    /// One JSON operation for the client's dispatcher, run in the stored session (else in one
    /// opened with the first message); only its JSON answer is printed.
    std::optional<std::string> operation;
    bool help = false;
};

/// The messages sent when none is given.
std::vector<std::string> defaultDemoMessages();

/// Reads the arguments after the program name and checks everything that needs no file read:
/// each option known, given once unless repeatable, with a value that is not empty (a
/// `--message` not blank once white space is trimmed), a service
/// the client's configuration accepts, a store that is not a file, the combinations meaningful
/// and the operation well-formed. Throws `std::invalid_argument` with a sentence for the user.
DemoOptions parseDemoOptions(const std::vector<std::string>& arguments);

/// The usage text, with the defaults and the operations.
std::string demoUsage();

} // namespace velmora::demo
