#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::tools {

struct ProgramOutcome {
    /// The exit status, or -1 when the program could not start or did not exit by itself.
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs `program` with `arguments` to its end in `work` (created; also its current folder and
/// the home of its data folder), its standard input empty and its output captured there, with
/// this process's environment less the variables named in `unset` and with those of `set`
/// ("NAME=VALUE").
ProgramOutcome runProgram(const std::string& program, std::vector<std::string> arguments,
                          const std::filesystem::path& work, std::vector<std::string> unset = {},
                          std::vector<std::string> set = {});

/// A loopback port nothing listens on: bound once, then let go.
int closedLoopbackPort();

} // namespace velmora::tools
