// velmora-widget-service: the local widget service as a program, for the demo, for tests that
// run it as a separate process and for hosts developed against it. Prints
// "listening on http://localhost:PORT" once it accepts connections and serves until SIGINT or
// SIGTERM.

#include "command_line.hpp"
#include "widget_service.hpp"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <pthread.h>

namespace {

// Printed on standard output, with exit status 0, only after the whole command line has been read
// without a mistake; every other outcome goes through usageError instead.
constexpr const char* kUsage =
    "usage: velmora-widget-service [--port N] [--integration ID]... [--any-integration]\n"
    "                              [--bearer-token TOKEN] [--assistant-delay-ms N]\n"
    "                              [--no-assistant] [--state-file PATH]\n"
    "\n"
    "The local widget service on http://localhost:PORT (127.0.0.1, and ::1 when there is one).\n"
    "It prints \"listening on http://localhost:PORT\" once it accepts connections and serves\n"
    "until SIGINT or SIGTERM. Sessions are kept while it runs, and with --state-file across\n"
    "runs.\n"
    "\n"
    "  --port N               the port to listen on (default 0: a free one, printed)\n"
    "  --integration ID       an integration accepted (repeatable; default local-demo)\n"
    "  --any-integration      accept every integration\n"
    "  --bearer-token TOKEN   the one bearer token accepted (default: any non-empty one)\n"
    "  --assistant-delay-ms N how long the assistant takes to answer (default 150)\n"
    "  --no-assistant         the assistant never answers\n"
    "  --state-file PATH      keep sessions, messages and files in PATH (its folder must\n"
    "                         exist): read at start, written as they change, so a later run\n"
    "                         goes on with them; with --port 0 the port of the previous run\n"
    "                         is taken again when free\n"
    "  --help                 this text\n";

/// A command-line mistake: the sentence and a pointer to --help on the standard error.
int usageError(const std::string& sentence) {
    return velmora::tools::reportCommandLineMistake(std::cerr, "velmora-widget-service", sentence);
}

// True only when the whole text is one number that fits T. For example, "70000" for a
// std::uint16_t fails with an out-of-range error, and "12x" parses but leaves end short of the
// text's end. A leading '+' or space is refused by std::from_chars itself.
template <class T> bool parseNumber(std::string_view text, T& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv) {
    velmora::tools::WidgetService::Options options;
    // Stays 0 unless --port is given; it is handed to start apart from the options.
    std::uint16_t port = 0;
    // The first --integration replaces the list Options starts with, and later ones append to it.
    // So "--integration a --integration b" yields exactly [a, b].
    bool integrationsGiven = false;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Checked before any branch, so argv[i + 1] is only read when it exists, and a missing or
        // empty value is reported under the option's own name.
        const bool takesValue = arg == "--port" || arg == "--integration" ||
                                arg == "--bearer-token" || arg == "--assistant-delay-ms" ||
                                arg == "--state-file";
        if (takesValue && i + 1 >= argc) {
            return usageError(velmora::tools::missingValue(arg));
        }
        if (takesValue && std::string_view(argv[i + 1]).empty()) {
            return usageError(velmora::tools::emptyValue(arg));
        }
        // Help is only noted here and the loop goes on, so a mistake anywhere else on the line is
        // still reported and the usage text is not printed.
        if (velmora::tools::isHelp(arg)) {
            help = true;
        } else if (arg == "--port") {
            const std::string_view value = argv[++i];
            if (!parseNumber(value, port)) {
                return usageError("--port takes a port number from 0 to 65535, not \"" +
                                  std::string(value) + "\".");
            }
        } else if (arg == "--integration") {
            if (!integrationsGiven) {
                options.integrations.clear();
                integrationsGiven = true;
            }
            options.integrations.emplace_back(argv[++i]);
        } else if (arg == "--any-integration") {
            // Empties the list and counts as given, so order matters. "--integration x
            // --any-integration" ends with an empty list, while "--any-integration --integration
            // x" ends with [x].
            options.integrations.clear();
            integrationsGiven = true;
        } else if (arg == "--bearer-token") {
            options.bearerToken = argv[++i];
        } else if (arg == "--assistant-delay-ms") {
            const std::string_view value = argv[++i];
            // Read as signed so that "-5" parses and gets the milliseconds message rather than
            // failing to parse.
            std::int64_t delay = 0;
            if (!parseNumber(value, delay) || delay < 0) {
                return usageError("--assistant-delay-ms takes a number of milliseconds, not \"" +
                                  std::string(value) + "\".");
            }
            options.assistantDelay = std::chrono::milliseconds(delay);
        } else if (arg == "--no-assistant") {
            // Whichever of --assistant-delay-ms and --no-assistant comes last decides the delay.
            options.assistantDelay.reset();
        } else if (arg == "--state-file") {
            const std::string_view value = argv[++i];
            // The file is made when missing, its folder never: a mistyped folder would
            // otherwise keep the state somewhere nobody looks.
            const std::filesystem::path file(value);
            // A bare name such as "state.json" has an empty parent path, so the current folder is
            // the one checked.
            const auto folder =
                file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
            // The error_code overload makes an unreadable or failing path read as "not a folder"
            // instead of throwing out of main.
            std::error_code error;
            if (!std::filesystem::is_directory(folder, error)) {
                return usageError("--state-file " + std::string(value) + ": the folder " +
                                  folder.string() + " is not an existing folder.");
            }
            options.stateFile = file;
        } else {
            return usageError(velmora::tools::unknownOption(arg));
        }
    }
    if (help) {
        if (auto mistake =
                velmora::tools::besideHelp(std::vector<std::string_view>(argv + 1, argv + argc)))
            return usageError(*mistake);
        std::cout << kUsage;
        return 0;
    }

    // Signals are taken synchronously by this thread; every other thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This must run before the service is built or started, because threads started later inherit
    // this mask. A thread started earlier could take SIGINT itself and end the process by the
    // default action, skipping stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Held in an optional so that construction can happen inside the try block while the service
    // lives on after it.
    std::optional<velmora::tools::WidgetService> service;
    try {
        service.emplace(std::move(options));
        service->start(port);
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
    // std::endl flushes, so a parent process reading a pipe sees the line as soon as connections
    // are accepted.
    std::cout << "listening on " << service->origin() << std::endl;

    int received = 0;
    // Blocks until SIGINT or SIGTERM is pending. Which one arrived is not looked at, and both lead
    // to the same stop.
    sigwait(&signals, &received);
    service->stop();
    return 0;
}
