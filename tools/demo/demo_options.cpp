/*
 * Turns the demo's command line into DemoOptions in two passes. The loop takes each option with
 * its value and refuses unknown, valueless, empty or repeated single-value options on the spot.
 * Once every option is known, the checks across them run: help alone, the service settings, the
 * store path, and which of --flush, --operation, messages and --attach may go together. No message
 * or attachment file is read here. demoUsage builds the help text from the same defaults and
 * operation table.
 */
#include "demo_options.hpp"

#include "command_line.hpp"
#include "demo_operations.hpp"
#include "message_text.hpp"
#include "service_options.hpp"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace velmora::demo {

// demoUsage reads the first two of these with at(), so fewer than two would throw there.
std::vector<std::string> defaultDemoMessages() {
    return {"Hello! I would like to know where my order is.",
            "It is order 1042, placed last Monday."};
}

DemoOptions parseDemoOptions(const std::vector<std::string>& arguments) {
    DemoOptions options;
    // Names of the single-value options already seen. Repeatable ones are never inserted.
    std::set<std::string> given;
    // Whether "--message-file -" was already given.
    bool standardInput = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // --help and --flush take no value, so they skip the value checks below.
        if (tools::isHelp(name)) {
            options.help = true;
            continue;
        }
        if (name == "--flush") {
            options.flush = true;
            continue;
        }
        const bool repeatable =
            name == "--message" || name == "--message-file" || name == "--attach";
        if (!repeatable && name != "--origin" && name != "--integration" && name != "--account" &&
            name != "--locale" && name != "--token" && name != "--store" && name != "--operation")
            throw std::invalid_argument(tools::unknownOption(name));
        // An option given last, with nothing after it, has no value.
        if (i + 1 >= arguments.size())
            throw std::invalid_argument(tools::missingValue(name));
        // insert reports false on a repeat: "--origin a --origin b" fails here.
        if (!repeatable && !given.insert(name).second)
            throw std::invalid_argument(name + " is given twice, but it takes one value.");
        // The next argument is taken as the value whatever it looks like, so "--message --flush"
        // sends the text "--flush".
        std::string value = arguments[++i];
        // A message of white space alone says nothing either. (A message file's text is only
        // known once it is read, and is refused then with its place among the messages.)
        if (value.empty() || (name == "--message" && isBlank(value)))
            throw std::invalid_argument(tools::emptyValue(name));
        if (name == "--origin") {
            options.origin = std::move(value);
        } else if (name == "--integration") {
            options.integrationId = std::move(value);
        } else if (name == "--account") {
            options.accountScope = std::move(value);
        } else if (name == "--locale") {
            // The service owns the texts: any tag goes, as the client sends it.
            options.locale = std::move(value);
        } else if (name == "--token") {
            options.token = std::move(value);
        } else if (name == "--store") {
            options.storeDirectory = std::move(value);
        } else if (name == "--message") {
            options.messages.push_back({MessageSource::Kind::text, std::move(value)});
        } else if (name == "--message-file") {
            // std::exchange returns the old flag and sets it: the first "-" passes, and any second
            // one throws.
            if (value == "-" && std::exchange(standardInput, true))
                throw std::invalid_argument("--message-file - reads the standard input, which "
                                            "holds one message: give it once.");
            options.messages.push_back({MessageSource::Kind::file, std::move(value)});
        } else if (name == "--attach") {
            options.attachments.push_back(std::move(value));
        } else {
            // The operation's JSON is checked now, so a malformed one fails before any service
            // starts or any request goes.
            checkDemoOperation(value);
            options.operation = std::move(value);
        }
    }
    // With --help set, every other cross-option check is skipped. tools::besideHelp's answer, if
    // any, is the error.
    if (options.help) {
        if (auto mistake = tools::besideHelp(arguments))
            throw std::invalid_argument(*mistake);
        return options;
    }
    // tools::refusedServiceOptions checks the origin, integration and account together. A sentence
    // back means a refusal.
    if (auto why = tools::refusedServiceOptions(options.origin, options.integrationId,
                                                options.accountScope))
        throw std::invalid_argument(*why);
    if (options.storeDirectory) {
        std::error_code error;
        // With the error_code overload a missing store passes: runDemo creates it later. Only an
        // existing path that is not a directory is refused.
        const auto status = std::filesystem::status(*options.storeDirectory, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
            throw std::invalid_argument("The store " + *options.storeDirectory +
                                        " is not a directory.");
    }
    if (options.flush && !options.storeDirectory)
        throw std::invalid_argument("--flush sends what an earlier run left in its store: give "
                                    "that run's --store DIR.");
    if (options.flush && !options.messages.empty())
        throw std::invalid_argument("--flush sends nothing new: leave out --message and "
                                    "--message-file.");
    if (options.flush && options.operation)
        throw std::invalid_argument("--flush and --operation cannot be combined.");
    // Attachments go only with a conversation's first message, so neither a flush nor an operation
    // may carry them.
    if (!options.attachments.empty() && (options.flush || options.operation))
        throw std::invalid_argument("--attach goes with a message: leave out --flush and "
                                    "--operation.");
    // Defaults fill in only when the user gave no message at all; a flush keeps its list empty.
    if (options.messages.empty() && !options.flush) {
        for (auto& text : defaultDemoMessages())
            options.messages.push_back({MessageSource::Kind::text, std::move(text)});
    }
    return options;
}

std::string demoUsage() {
    // The defaults shown come from a default-constructed DemoOptions, so the text follows the
    // member initializers.
    const DemoOptions defaults;
    const auto messages = defaultDemoMessages();
    return "usage: velmora-demo [options]\n"
           "\n"
           "Holds a conversation with the widget service through the SDK's client: the first\n"
           "message opens a session, each later one is sent in it, and after each the demo\n"
           "waits for the assistant and prints the conversation as it grows. Every option is\n"
           "checked, and every file read, before anything is sent.\n"
           "\n"
           "The service (default: the local widget service, run in-process on a free port):\n"
           "  --origin URL          another widget service\n"
           "  --integration ID      integration identifier (default " +
           defaults.integrationId +
           ")\n"
           "  --account SCOPE       account scope (default " +
           defaults.accountScope +
           ")\n"
           "  --locale L            the locale sent to the service (default " +
           defaults.locale +
           ")\n"
           "  --token T             authorization token (default " +
           defaults.token +
           ")\n"
           "\n"
           "What to send (default: \"" +
           messages.at(0) + "\"\n                       then \"" + messages.at(1) +
           "\"):\n"
           "  --message TEXT        a message (repeatable, in order with --message-file)\n"
           "  --message-file PATH   a message read from a UTF-8 file of at most 1 MiB; \"-\"\n"
           "                        reads it from the standard input\n"
           "  --attach PATH         a file sent with the first message (repeatable: at most\n"
           "                        five, 10 MiB together, images at most 5 MiB; typed by\n"
           "                        their extension)\n"
           "\n"
           "Where the state is kept:\n"
           "  --store DIR           keep the client's JSON files in DIR (default: a fresh\n"
           "                        temporary directory, removed at the end). A session\n"
           "                        stored there is resumed and the messages are sent in it;\n"
           "                        the in-process service keeps its sessions in DIR too\n"
           "                        (widget-service.json), so a later run goes on with them.\n"
           "  --flush               send nothing new: resume the session stored in --store DIR\n"
           "                        and send what an earlier run left there (messages in the\n"
           "                        outbox, files of a send that failed); exits non-zero when\n"
           "                        something stays stored, or when the service refused a\n"
           "                        stored message, which it names and gives up\n"
           "\n"
           "  --operation JSON      run one operation of the client's JSON dispatcher in the\n"
           "                        stored session (else in one opened with the first\n"
           "                        message) and print only its JSON answer. The operations\n"
           "                        and the members each takes beside \"operation\":\n" +
           demoOperationsUsage() +
           "\n"
           "  --help                this text\n"
           "\n"
           "A failure prints \"error: CODE: message\", then what it concerns (a file, the store,\n"
           "a limit, the HTTP status, what stays stored for --flush, a message the service\n"
           "already holds), and exits non-zero.\n";
}

} // namespace velmora::demo
