/*
 * Starts the service program as a child process with posix_spawn, reads its standard output
 * through a pipe, talks to it over HTTP and ends it with a signal. ServiceProcess owns the child's
 * pid and the pipe's read end: readLine reads the first output line, terminate sends a signal and
 * reaps the child, and the destructor kills and reaps any child terminate has not already reaped.
 * The tests read the "listening on" line to learn the chosen port, check help and usage errors by
 * their exit status, and check that SIGTERM and SIGINT both end the service with status 0.
 * Standard error is not redirected, so the child's diagnostics go to the test's own stream.
 */
#include "velmora/transport.hpp"

#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace velmora::tools {
namespace {

/// The service program running as a child process, its stdout read through a pipe.
class ServiceProcess {
public:
    // Both pipe ends are O_CLOEXEC, so after exec the child keeps only the dup2 copy on its
    // standard output; dup2 leaves the close-on-exec flag off that copy.
    explicit ServiceProcess(std::vector<std::string> arguments) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // The program path becomes argv[0]; the argv pointers point into `arguments`, which stays
        // alive until posix_spawn has returned.
        arguments.insert(arguments.begin(), VELMORA_WIDGET_SERVICE_PROGRAM);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, the child's exit closes the pipe's last writer, so
        // read returns 0 and readLine gives up at once instead of waiting out its timeout.
        close(fds[1]);
        output_ = fds[0];
        // A throwing constructor runs no destructor, so the read end is closed here before
        // throwing.
        if (spawned != 0) {
            close(output_);
            throw std::runtime_error("posix_spawn");
        }
    }

    // Only a child terminate has not yet reaped is killed and waited for; terminate sets pid_ to
    // -1.
    ~ServiceProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
    }

    /// The first line of output, waiting at most `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd descriptor{output_, POLLIN, 0};
            if (poll(&descriptor, 1, 50) <= 0) {
                continue;
            }
            char c = 0;
            if (read(output_, &c, 1) != 1) {
                return std::nullopt;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        return std::nullopt;
    }

    /// Sends `signal` and returns the exit status once the process ended.
    int terminate(int signal) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// For each signal a new process is started; port 0 lets the program choose, and its first line
// reports the result.
TEST(WidgetServiceProgramTest, ServesUntilTerminated) {
    for (int signal : {SIGTERM, SIGINT}) {
        ServiceProcess process({"--port", "0", "--integration", "int-prog", "--no-assistant"});
        auto line = process.readLine(std::chrono::seconds(20));
        ASSERT_TRUE(line.has_value());
        const std::string prefix = "listening on http://localhost:";
        ASSERT_TRUE(line->starts_with(prefix)) << *line;
        const std::string origin = line->substr(std::string("listening on ").size());

        VelmoraURLSessionTransport transport;
        VelmoraHTTPRequest fault;
        fault.method = "POST";
        // The control endpoint installs a fault: the next config request gets 503 and the one
        // after it 200, so one request uses the fault up.
        fault.url = origin + "/__velmora/control/faults";
        const std::string body = R"({"action":"fail","status":503,"code":"rate_limited"})";
        fault.body = Data(body.begin(), body.end());
        EXPECT_EQ(transport.send(fault, boost::asio::use_future).get().statusCode, 200);

        VelmoraHTTPRequest config;
        config.url = origin + "/api/widget/v1/config?integration=int-prog";
        config.headers = {{"x-velmora-client", "native-v1"}, {"Authorization", "Bearer t"}};
        EXPECT_EQ(transport.send(config, boost::asio::use_future).get().statusCode, 503);
        EXPECT_EQ(transport.send(config, boost::asio::use_future).get().statusCode, 200);

        // Exit status 0 after the signal shows the program ends normally on both SIGTERM and
        // SIGINT.
        const int status = process.terminate(signal);
        EXPECT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
    }
}

TEST(WidgetServiceProgramTest, RefusesUnknownArguments) {
    ServiceProcess process({"--colour", "blue"});
    // The child exits before printing anything, so the closed pipe makes readLine return nullopt
    // without waiting out its 20 seconds.
    EXPECT_EQ(process.readLine(std::chrono::seconds(20)), std::nullopt);
    const int status = process.terminate(0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// Help goes to standard output, so its first line is read like the listening line, and the exit
// status is 0.
TEST(WidgetServiceProgramTest, HelpGoesToStandardOutputAndMistakesAreUsageErrors) {
    {
        ServiceProcess process({"--help"});
        auto line = process.readLine(std::chrono::seconds(20));
        ASSERT_TRUE(line.has_value());
        EXPECT_TRUE(line->starts_with("usage: velmora-widget-service")) << *line;
        const int status = process.terminate(0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Each fails before it listens: nothing on the standard output, exit status 2.
    const std::vector<std::vector<std::string>> mistakes = {
        {"--port"},
        {"--port", "65536"},
        {"--port", "80x"},
        {"--assistant-delay-ms", "-1"},
        {"--state-file", ""},
        {"--integration"},
        {"--port", "0", "extra"},
    };
    // The cases are a missing value, a port above 65535, a port with trailing characters, a
    // negative delay, an empty state file, a missing integration and an extra positional argument.
    // The first argument labels any failure.
    for (const auto& arguments : mistakes) {
        ServiceProcess process(arguments);
        EXPECT_EQ(process.readLine(std::chrono::seconds(20)), std::nullopt) << arguments.at(0);
        const int status = process.terminate(0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << arguments.at(0);
    }
}

} // namespace
} // namespace velmora::tools
