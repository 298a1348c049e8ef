#pragma once

// The words every program of the project uses for a command-line mistake, so that the demo, the
// local widget service, the widget application and the gallery answer alike: one line that says
// what is wrong, one that points at --help, and the exit status 2. `--help` (or `-h`) stands
// alone: anything beside it is a mistake too, so no program prints its help over a command line
// it would refuse, or drops an argument without a word.

#include <optional>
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

/// The sentence for an option given an empty value.
inline std::string emptyValue(std::string_view option) {
    return std::string(option) + " is empty.";
}

/// Whether `argument`, where an option stands, asks for the help.
inline bool isHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

/// The help stands alone: for a command line (without the program's name) that asked for it
/// beside another argument, the sentence naming the first such argument; nothing when every
/// argument asks for the help.
template <class Arguments> std::optional<std::string> besideHelp(const Arguments& arguments) {
    for (const auto& argument : arguments) {
        const std::string_view text(argument);
        if (!isHelp(text))
            return "--help takes nothing beside it: " +
                   (text.empty() ? std::string("\"\"") : std::string(text)) + ".";
    }
    return std::nullopt;
}

/// Writes "error: SENTENCE" and "PROGRAM --help lists the options." to `err`; returns the exit
/// status of a command-line mistake.
inline int reportCommandLineMistake(std::ostream& err, std::string_view program,
                                    std::string_view sentence) {
    err << "error: " << sentence << "\n" << program << " --help lists the options." << std::endl;
    return kCommandLineMistake;
}

} // namespace velmora::tools
