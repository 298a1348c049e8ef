/*
 * Runs the widget application as a separate program through runProgram and checks its exit status,
 * standard output and standard error. The fixture gives each test one scratch directory, and
 * work() hands out emptied subfolders of it for the run's own files and for screenshots. The cases
 * cover help and usage mistakes, starting with no display, and screenshot runs. Those runs are
 * made against a service that cannot be reached, a service that refuses the integration, a service
 * whose first connection never answers, and a run given no --origin at all. Expected text is
 * matched as a substring, so only the named sentence has to appear, anywhere in the stream.
 */
#include "program_run.hpp"
#include "support/raw_http_server.hpp"
#include "support/temporary_directory.hpp"
#include "widget_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;

/// Runs the widget application to its end in `work` (its output captured there), with this
/// process's environment less the variables named in `unset` and with those of `set`
/// ("NAME=VALUE").
ProgramOutcome runWidgetApp(std::vector<std::string> arguments, const fs::path& work,
                            std::vector<std::string> unset = {},
                            std::vector<std::string> set = {}) {
    // The program's path comes from the VELMORA_WIDGET_APP_PROGRAM macro; the argument and
    // environment lists pass through unchanged.
    return runProgram(VELMORA_WIDGET_APP_PROGRAM, std::move(arguments), work, std::move(unset),
                      std::move(set));
}

// Each test gets its own scratch directory, and work() names folders inside it.
class WidgetAppProgramTest : public ::testing::Test {
protected:
    /// A fresh folder of this test's own: runs of the suite side by side share nothing.
    fs::path work(const std::string& name) {
        // Every path handed out lies under scratch_.path(), so two tests never write into the same
        // folder.
        auto path = scratch_.path() / name;
        // Emptied on each call: the loops below call work("run") and work("shots") once per case,
        // so a file left by the previous case cannot satisfy an exists check.
        fs::remove_all(path);
        return path;
    }

private:
    velmora::testing::TemporaryDirectory scratch_{"velmora-widget-app-test-"};
};

TEST_F(WidgetAppProgramTest, ExplainsItselfAndRefusesMistakes) {
    // out and err are substrings to find; an empty one always matches, because find("") returns 0.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> unset;
        std::vector<std::string> set;
        int status;
        std::string out;
        std::string err;
    };
    // Removing all three variables leaves the program no display to reach, so it must take its own
    // "no display" path.
    const std::vector<std::string> noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    const Case cases[] = {
        {"help", {"--help"}, {}, {}, 0, "--scheme S", ""},
        {"help shows defaults", {"--help"}, {}, {}, 0, "(default: local-demo)", ""},
        {"help names the screenshot option", {"-h"}, {}, {}, 0, "--screenshot DIR", ""},
        {"an unknown scheme", {"--scheme", "blue"}, {}, {}, 2, "", "--scheme is dark or light"},
        {"a scheme without a value", {"--scheme"}, {}, {}, 2, "", "--scheme needs a value."},
        {"an empty screenshot folder",
         {"--screenshot", ""},
         {},
         {},
         2,
         "",
         "--screenshot is empty."},
        {"no display", {}, noDisplay, {}, 1, "", "use --screenshot DIR"},
        {"an X platform without a display",
         {"--scheme", "dark"},
         noDisplay,
         {"QT_QPA_PLATFORM=xcb"},
         1,
         "",
         "Set DISPLAY (or WAYLAND_DISPLAY)"},
    };
    // Each case runs the program afresh in an emptied "run" folder; SCOPED_TRACE names the case in
    // any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = runWidgetApp(c.arguments, work("run"), c.unset, c.set);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.out.find(c.out), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
        // Qt's own abort never comes.
        EXPECT_EQ(outcome.err.find("could not connect to display"), std::string::npos);
    }
}

// The service runs in this process; it knows only its default integrations, so
// "unknown-integration" is refused with status 403.
TEST_F(WidgetAppProgramTest, ScreenshotsOfAServiceItCannotUseShowTheWidgetsErrorAndFail) {
    WidgetService refusing;
    refusing.start();
    // The first case points at closedLoopbackPort(), where, as its expected cause says, nothing
    // listens.
    const std::string unreachable = "http://localhost:" + std::to_string(closedLoopbackPort());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        /// What the standard error says of the cause, beside the widget's own words.
        const char* cause;
    };
    const Case cases[] = {
        {"nothing listens",
         {"--origin", unreachable},
         "(cause: curl 7: Couldn't connect to server)"},
        {"the service refuses the integration",
         {"--origin", refusing.origin(), "--integration", "unknown-integration"},
         "(HTTP status 403)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto directory = work("shots");
        auto arguments = c.arguments;
        // --screenshot and the case's fresh folder go after the case's own arguments, so every
        // case writes into an empty directory.
        arguments.insert(arguments.end(), {"--screenshot", directory.string()});
        const auto outcome = runWidgetApp(arguments, work("run"));
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        // The launcher and home screens are captured, but not the conversation: the run stops once
        // the home screen shows the widget's error, and exits with status 1.
        EXPECT_TRUE(fs::exists(directory / "launcher.png"));
        EXPECT_TRUE(fs::exists(directory / "home.png")) << outcome.err;
        EXPECT_FALSE(fs::exists(directory / "conversation.png"));
        EXPECT_NE(outcome.err.find("warning: the service's design is not used"), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("shows an error instead of its home screen"), std::string::npos)
            << outcome.err;
        // Beside the widget's error, each case must report its own cause, such as a connection
        // failure or the HTTP status.
        EXPECT_NE(outcome.err.find(c.cause), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("propagateSizeHints"), std::string::npos) << outcome.err;
        // Under the sanitizers a fault at quit would end the run with the same status.
        EXPECT_EQ(outcome.err.find("Sanitizer"), std::string::npos) << outcome.err;
    }
}

TEST_F(WidgetAppProgramTest, ScreenshotsDoNotWaitForADesignThatDoesNotCome) {
    // The design's request gets no answer at all; everything asked later, the widget's own
    // configuration among it, is refused at once. The widget's error is what the run ends with,
    // long before the design's request would give up.
    testing::RawHttpServer service([](testing::RawConnection& connection, int index) {
        if (index == 0) {
            connection.waitForPeerClose(120);
            return;
        }
        while (connection.readRequest()) {
            // Its error code is the one the run's standard error must repeat below.
            const std::string body = R"({"ok":false,"error":{"code":"service_unavailable"}})";
            connection.write(
                testing::responseHead(503, {"Content-Type: application/json",
                                            "Content-Length: " + std::to_string(body.size())}) +
                body);
        }
    });
    const auto directory = work("shots");
    // The clock spans the whole run, from start to exit, including the time the first request
    // stays unanswered.
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = runWidgetApp(
        {"--origin", service.url(""), "--screenshot", directory.string()}, work("run"));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_TRUE(fs::exists(directory / "launcher.png"));
    EXPECT_TRUE(fs::exists(directory / "home.png")) << outcome.err;
    EXPECT_NE(outcome.err.find("the service's design did not come"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("shows an error instead of its home screen"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("service_unavailable"), std::string::npos) << outcome.err;
    // Not held for the design's request to give up (30 s).
    EXPECT_LT(took, std::chrono::seconds(25));
}

// No --origin is given, so the run uses its default service and is expected to succeed.
TEST_F(WidgetAppProgramTest, ScreenshotsInTheDarkSchemeAgainstItsOwnService) {
    const auto directory = work("shots");
    const auto outcome =
        runWidgetApp({"--screenshot", directory.string(), "--scheme", "dark"}, work("run"));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // A successful run writes all five screenshots, one more than the failing runs reach.
    for (const char* file :
         {"launcher.png", "home.png", "conversation.png", "help.png", "error.png"})
        EXPECT_TRUE(fs::exists(directory / file)) << file;
    EXPECT_EQ(outcome.err.find("propagateSizeHints"), std::string::npos) << outcome.err;
    // Unlike the failing runs, which print "warning: the service's design is not used", this one
    // must print no warning at all.
    EXPECT_EQ(outcome.err.find("warning"), std::string::npos) << outcome.err;
}

} // namespace
} // namespace velmora::tools
