/*
 * Runs a program as a child in a work folder with an adjusted environment and waits for its end.
 * It returns the exit status together with what the program wrote to standard output and standard
 * error, read back from files in that folder. It also picks a loopback port number that was free
 * when chosen.
 */
#include "program_run.hpp"

#include "support/child_process.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::tools {

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

ProgramOutcome runProgram(const std::string& program, std::vector<std::string> arguments,
                          const fs::path& work, std::vector<std::string> unset,
                          std::vector<std::string> set) {
    fs::create_directories(work);
    // The data and runtime folders point into work, so the program keeps its files there.
    set.push_back("XDG_DATA_HOME=" + (work / "data").string());
    set.push_back("XDG_RUNTIME_DIR=" + work.string());
    std::vector<std::string> environment = set;
    // Every variable in set is also dropped from the inherited environment, so it appears once: a
    // parent's XDG_DATA_HOME is replaced, not doubled.
    for (const auto& variable : set)
        unset.push_back(variable.substr(0, variable.find('=')));
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (std::find(unset.begin(), unset.end(), variable.substr(0, variable.find('='))) ==
            unset.end())
            environment.push_back(variable);
    }
    // The program path becomes argv[0], which ChildProcess runs without a PATH search.
    arguments.insert(arguments.begin(), program);
    const auto outPath = work / "stdout.txt";
    const auto errPath = work / "stderr.txt";
    // The work folder is the current one: a relative path in a case stays in it.
    velmora::testing::ChildProcess child(std::move(arguments),
                                         {.input = "/dev/null",
                                          .output = outPath,
                                          .errors = errPath,
                                          .directory = work,
                                          .environment = std::move(environment)});
    ProgramOutcome outcome;
    // A program that could not start leaves status at -1 and both texts empty.
    if (child.pid() <= 0)
        return outcome;
    const int status = child.wait();
    // A child ended by a signal also keeps status -1; only a normal exit sets it.
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    return outcome;
}

int closedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 makes the kernel choose a port; closing the socket releases it, so this
    // socket no longer holds it when the number is returned.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace velmora::tools
