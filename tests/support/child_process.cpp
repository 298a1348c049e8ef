/*
 * Starts a program with posix_spawn, sends its standard streams to files, optionally changes its
 * folder and environment, and then waits for, reaps or kills it. The pid_ field is the state every
 * method shares. It is positive only while an unreaped child exists. Each path that reaps sets it
 * back to -1, so later calls return the stored status_ instead of waiting again on that id.
 */
#include "child_process.hpp"

#include <csignal>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::testing {

// The char pointers point into `arguments` and the setup's environment strings, which this
// constructor holds by value, so they stay valid through the posix_spawn call.
ChildProcess::ChildProcess(std::vector<std::string> arguments, ChildSetup setup) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (setup.environment) {
        for (auto& variable : *setup.environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setup.input) {
        // File actions run in the order they are added, so these opens happen before the change of
        // folder below: a relative path here is resolved against this process's folder, not the
        // child's.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, setup.input->c_str(), O_RDONLY, 0);
    }
    if (setup.output) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup.output->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (setup.errors) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, setup.errors->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (setup.directory) {
        posix_spawn_file_actions_addchdir_np(&actions, setup.directory->c_str());
    }
    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] must be a path to the
    // program.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                                    setup.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    // When spawning fails, pid_ stays -1 and status_ keeps 127 << 8, which WIFEXITED accepts and
    // WEXITSTATUS reads as exit code 127.
    if (spawned == 0) {
        pid_ = pid;
    }
}

ChildProcess::~ChildProcess() {
    kill();
}

int ChildProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
    return wait();
}

// Once the child is reaped, or when it never started, this returns the stored status_ at once
// without blocking.
int ChildProcess::wait() {
    waitpid(status_);
    return status_;
}

pid_t ChildProcess::waitpid(int& status) {
    if (pid_ <= 0) {
        status = status_;
        return -1;
    }
    const pid_t reaped = ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    status = status_;
    return reaped;
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    using namespace std::chrono_literals;
    const bool ended = pollUntil(
        timeout, 20ms, [this] { return pid_ <= 0 || ::waitpid(pid_, &status_, WNOHANG) == pid_; });
    if (!ended) {
        return std::nullopt;
    }
    pid_ = -1;
    return status_;
}

std::optional<int> ChildProcess::exitCodeWithin(std::chrono::milliseconds timeout) {
    const auto status = waitFor(timeout);
    if (!status) {
        return std::nullopt;
    }
    // A child killed by SIGKILL, as kill() does, gives -1 here, not an exit code.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace velmora::testing
