#pragma once

// The words every program of the project uses for a command-line mistake, so that the demo, the
// local widget service, the widget application and the gallery answer alike: one line that says
// what is wrong, one that points at --help, and the exit status 2.

#include <ostream>
#include <string>
#include <string_view>

namespace velmora::tools {

/// The exit status of a command-line mistake; other failures exit with 1.
inline constexpr int kCommandLineMistake = 2;

/// The sentence for an option the program does not know.
inline std::string unknownOption(std::string_view option) {
    return "Unknown option " + std::string(option) + ".";
}

/// The sentence for an option given without its value.
inline std::string missingValue(std::string_view option) {
    return std::string(option) + " needs a value.";
}

/// Writes "error: SENTENCE" and "PROGRAM --help lists the options." to `err`; returns the exit
/// status of a command-line mistake.
inline int reportCommandLineMistake(std::ostream& err, std::string_view program,
                                    std::string_view sentence) {
    err << "error: " << sentence << "\n" << program << " --help lists the options." << std::endl;
    return kCommandLineMistake;
}

} // namespace velmora::tools
