#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace velmora::testing {

/// Where a child's standard streams go, the folder it starts in and its environment; what is
/// absent it takes from this process.
struct ChildSetup {
    std::optional<std::filesystem::path> input;
    std::optional<std::filesystem::path> output;
    std::optional<std::filesystem::path> errors;
    std::optional<std::filesystem::path> directory;
    /// "NAME=VALUE" each.
    std::optional<std::vector<std::string>> environment;
};

/// A program run as a child process of this one; ended with SIGKILL, if it still runs, when the
/// object goes, so that a failed assertion leaves no process behind.
class ChildProcess {
public:
    /// Starts the program `arguments[0]` with `arguments`. `pid()` is -1 when it could not start.
    explicit ChildProcess(std::vector<std::string> arguments, ChildSetup setup = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    /// Ends the child with SIGKILL unless it has ended, and reaps it: its wait status.
    int kill();
    /// Waits for the child's end: its wait status.
    int wait();
    /// Waits for the child's end: what `waitpid` gives (the child's id, or -1), with the wait
    /// status in `status`.
    pid_t waitpid(int& status);
    /// Its wait status, or nothing when it still runs `timeout` after the call.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    /// Its exit code (-1 when a signal ended it), or nothing when it still runs `timeout` after
    /// the call.
    std::optional<int> exitCodeWithin(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    /// A child that could not start ends as one whose program could not be run.
    int status_ = 127 << 8;
};

/// What a child wrote to the file at `path` (empty when there is none).
std::string fileText(const std::filesystem::path& path);

/// Calls `condition` every `interval` until it holds or `timeout` has passed: whether it held.
template <class Condition>
bool pollUntil(std::chrono::milliseconds timeout, std::chrono::milliseconds interval,
               Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace velmora::testing
