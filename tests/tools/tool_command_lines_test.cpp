// Every program of the project answers its command line alike: --help on the standard output
// with status 0; a mistake as two lines on the standard error ("error: SENTENCE", then where
// the options are) with status 2, before anything starts; other failures with status 1.

#include "program_run.hpp"
#include "support/temporary_directory.hpp"
#include "widget_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;

/// Runs `program` to its end with `arguments` in `work`, without a display (and no Qt platform
/// named) and with its data folder there.
ProgramOutcome runTool(const std::string& program, std::vector<std::string> arguments,
                       const fs::path& work) {
    return runProgram(program, std::move(arguments), work,
                      {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
}

const std::string kDemo = VELMORA_DEMO_PROGRAM;
const std::string kService = VELMORA_WIDGET_SERVICE_PROGRAM;
const std::string kWidgetApp = VELMORA_WIDGET_APP_PROGRAM;
const std::string kGallery = VELMORA_GALLERY_PROGRAM;

std::string programName(const std::string& program) {
    return fs::path(program).filename().string();
}

TEST(ToolCommandLinesTest, EveryProgramAnswersAlike) {
    // A folder of this run's own: runs of the suite side by side share nothing.
    const velmora::testing::TemporaryDirectory scratch("velmora-tool-command-lines-");
    const auto& work = scratch.path();
    fs::create_directories(work / "folder");
    std::ofstream(work / "a-file") << "not a folder";
    const std::string unreachable = "http://localhost:" + std::to_string(closedLoopbackPort());

    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        int status;
        /// For status 2: the sentence after "error: "; otherwise a text the standard error
        /// (status 1) or the standard output (status 0) holds.
        std::string expected;
    };
    std::vector<Case> cases;
    for (const auto& program : {kDemo, kService, kWidgetApp, kGallery}) {
        cases.push_back({"--help", program, {"--help"}, 0, "usage: " + programName(program)});
        cases.push_back(
            {"an unknown option", program, {"--colour", "blue"}, 2, "Unknown option --colour."});
        // A stray argument after --help is refused like any other.
        cases.push_back({"a stray argument after --help",
                         program,
                         {"--help", "--extra"},
                         2,
                         "Unknown option --extra."});
    }
    // --help stands alone: beside an argument the program takes (the gallery's folder too) it is
    // a mistake, never help over a command line the program would otherwise run.
    const std::vector<std::pair<std::string, std::vector<std::string>>> besideHelp = {
        {kDemo, {"--flush", "--help"}},
        {kService, {"-h", "--no-assistant"}},
        {kWidgetApp, {"--locale", "de", "--help"}},
        {kGallery, {"--help", "folder"}},
    };
    for (const auto& [program, arguments] : besideHelp) {
        const std::string other =
            arguments[0] == "--help" || arguments[0] == "-h" ? arguments[1] : arguments[0];
        cases.push_back({"an argument beside --help", program, arguments, 2,
                         "--help takes nothing beside it: " + other + "."});
    }
    // Every option that takes a value names itself when given an empty one.
    const std::vector<std::pair<std::string, std::vector<std::string>>> valueOptions = {
        {kDemo,
         {"--origin", "--integration", "--account", "--locale", "--token", "--store", "--operation",
          "--message", "--message-file", "--attach"}},
        {kService,
         {"--port", "--integration", "--bearer-token", "--assistant-delay-ms", "--state-file"}},
        {kWidgetApp,
         {"--origin", "--integration", "--account", "--locale", "--token", "--screenshot",
          "--scheme"}},
    };
    for (const auto& [program, options] : valueOptions) {
        for (const auto& option : options)
            cases.push_back({"an empty value", program, {option, ""}, 2, option + " is empty."});
    }
    // A message is empty too when nothing is left once white space (no-break and ideographic
    // spaces, line breaks) is trimmed, wherever it stands among the messages.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--message", " \t\n\u00a0\u3000"},
          std::vector<std::string>{"--message", "Hello", "--message", "\u2028 "}})
        cases.push_back({"a blank message", kDemo, arguments, 2, "--message is empty."});
    const std::vector<Case> more = {
        // The demo.
        {"an origin that is no URL",
         kDemo,
         {"--origin", "not a url"},
         2,
         "--origin not a url is refused: apiOrigin must use HTTPS."},
        {"plain HTTP beyond localhost",
         kDemo,
         {"--origin", "http://example.com"},
         2,
         "--origin http://example.com is refused: apiOrigin must use HTTPS."},
        {"a blank integration",
         kDemo,
         {"--integration", "  "},
         2,
         "--integration \"  \" and --account \"demo-account\" are refused: integrationId and "
         "accountScope are required."},
        {"a store that is a file",
         kDemo,
         {"--store", "a-file"},
         2,
         "The store a-file is not a directory."},
        {"a message without its text", kDemo, {"--message"}, 2, "--message needs a value."},
        {"a service that is not there",
         kDemo,
         {"--origin", unreachable},
         1,
         "Cause: curl 7: Couldn't connect to server"},
        // Any locale goes to the service, which owns the texts.
        {"a locale the widget has no texts for",
         kDemo,
         {"--locale", "fr-CA", "--operation", R"({"operation":"list-orders"})"},
         0,
         R"("ok":true)"},
        // The local widget service.
        {"a port out of range",
         kService,
         {"--port", "65536"},
         2,
         "--port takes a port number from 0 to 65535, not \"65536\"."},
        {"a state file in a missing folder",
         kService,
         {"--state-file", "missing/state.json"},
         2,
         "--state-file missing/state.json: the folder missing is not an existing folder."},
        {"a state file under a file",
         kService,
         {"--state-file", "a-file/state.json"},
         2,
         "--state-file a-file/state.json: the folder a-file is not an existing folder."},
        {"a value missing at the end", kService, {"--port"}, 2, "--port needs a value."},
        // The widget application.
        {"an origin that is no URL",
         kWidgetApp,
         {"--origin", "not a url"},
         2,
         "--origin not a url is refused: apiOrigin must use HTTPS."},
        {"a scheme it does not draw",
         kWidgetApp,
         {"--scheme", "blue"},
         2,
         "--scheme is dark or light, not blue."},
        {"a value missing at the end", kWidgetApp, {"--scheme"}, 2, "--scheme needs a value."},
        {"no display to show the window on", kWidgetApp, {}, 1, "use --screenshot DIR"},
        // The gallery.
        {"two folders",
         kGallery,
         {"one", "two"},
         2,
         "The gallery writes to one folder; two is a second one."},
    };
    cases.insert(cases.end(), more.begin(), more.end());

    for (const auto& c : cases) {
        SCOPED_TRACE(programName(c.program) + ": " + c.name + " (" +
                     (c.arguments.empty() ? std::string() : c.arguments.front()) + ")");
        const auto outcome = runTool(c.program, c.arguments, work);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        if (c.status == 2) {
            EXPECT_EQ(outcome.err, "error: " + c.expected + "\n" + programName(c.program) +
                                       " --help lists the options.\n");
            EXPECT_EQ(outcome.out, "");
        } else {
            const auto& shown = c.status == 0 ? outcome.out : outcome.err;
            EXPECT_NE(shown.find(c.expected), std::string::npos) << shown;
        }
    }
    // Nothing was made of a refused state file.
    EXPECT_FALSE(fs::exists(work / "missing"));
}

} // namespace
} // namespace velmora::tools
