// A client process killed with SIGKILL just before or just after each write of any store while
// it sends a message with files (the first, which starts the session, or a later one), then a
// next run on the same folder that resumes, finishes the stored files and flushes: the message
// is on the service once with all its files, or (killed before anything was stored) none of it
// is; nothing of it is left stored. Never the text without its files.
#include "session_start_child_client.hpp"
#include "support/run_to_end.hpp"
#include "support/temporary_directory.hpp"
#include "velmora/json_file_stores.hpp"
#include "widget_service.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace velmora::testing {
namespace {

/// The number of files of each customer message with `text` that the next run listed.
std::vector<std::size_t> filesListed(const std::string& output, const std::string& text) {
    std::vector<std::size_t> found;
    std::istringstream lines(output);
    const std::string prefix = "files " + text + " ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0)
            found.push_back(std::stoul(line.substr(prefix.size())));
    }
    return found;
}

bool nothingLeftStored(const std::filesystem::path& dir) {
    VelmoraJSONPendingSessionStartStore starts(dir / "pending-sessions.json");
    VelmoraJSONPendingAttachmentStore sends(dir / "pending-attachments.json");
    VelmoraJSONPendingAttachmentOperationStore operations(dir /
                                                          "pending-attachment-operations.json");
    VelmoraJSONFileOutboxStore outbox(dir / "outbox.json");
    return !run(starts.load("account-a")) && !run(sends.load("account-a")) &&
           !run(operations.load("account-a")) && run(outbox.load()).empty();
}

TEST(ClientSendKillProcessTest, KilledAtEveryWriteOfASendWithFilesItIsSentWholeOrNotAtAll) {
    const std::string text = "Text with two files";
    for (const char* mode : {"start-files", "message-files"}) {
        int points = 0;
        for (int write = 1;; ++write) {
            bool reached = false;
            for (const char* side : {"before", "after"}) {
                const std::string point = std::string(side) + ":" + std::to_string(write);
                SCOPED_TRACE(std::string(mode) + " " + point);
                TemporaryDirectory dir("velmora-send-kill-");
                tools::WidgetService service;
                service.start();
                SessionStartChildClient killed(service.origin(), dir.path(), {mode, text, point},
                                               "killed");
                const int status = killed.wait();
                ASSERT_TRUE(status == -1 || status == 0) << killed.output();
                if (status == 0)
                    continue; // the send has fewer writes: nothing to kill here
                reached = true;
                ++points;

                SessionStartChildClient next(service.origin(), dir.path(), {"finish"}, "next");
                ASSERT_EQ(next.wait(), 0) << next.output();
                const std::string output = next.output();
                // Killed before its first write, nothing of it was stored or sent; from then on,
                // what is stored is the whole message, which the next run finishes.
                const auto expected =
                    point == "before:1" ? std::vector<std::size_t>{} : std::vector<std::size_t>{2};
                EXPECT_EQ(filesListed(output, text), expected) << output;
                EXPECT_TRUE(nothingLeftStored(dir.path())) << output;
            }
            if (!reached)
                break;
        }
        // A send with files writes its operation, its message, its progress and their removals.
        EXPECT_GE(points, 8) << mode;
    }
}

/// A send the service refuses for good, with the child runs that store it first (kept after a
/// 503) and the run killed at each of its writes.
struct RefusalCase {
    const char* name;
    /// The run that stores the send before the killed one, when it is not the killed one's own.
    std::vector<std::string> setup;
    /// The killed run's arguments before its kill point.
    std::vector<std::string> killed;
    /// The requests the service refuses for good (and, with a setup, answers 503 to first).
    const char* refusedPath;
    /// The number of files sent with the text.
    std::size_t files;
    /// The method of the refused requests.
    const char* refusedMethod = "POST";
    /// The files of the message on the service once the refusal was told: none when the message
    /// itself was refused.
    std::optional<std::size_t> filesWhenTold = std::nullopt;
    /// How the refusal is told: an error event of its code (and, given files, its stage).
    const char* toldLine = "told message-rejected ";

    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

/// How the next run begins: it resumes, then finishes the stored files ("finish"), or finishes
/// or retries them before it resumes ("finish-first", "retry-first").
using NextRun = std::string;

class ClientRefusalKillProcessTest
    : public ::testing::TestWithParam<std::tuple<RefusalCase, NextRun>> {};

/// The stages the next run's first call printed it failed with ("first CODE STAGE MESSAGE").
std::vector<std::string> firstStages(const std::string& output) {
    std::vector<std::string> stages;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, code, stage;
        if (words >> first >> code >> stage && first == "first")
            stages.push_back(stage);
    }
    return stages;
}

// A send the service refuses for good, wherever it is refused (the send itself, the resume that
// sends again what an earlier run kept, a flush), in a process killed just before or just after
// each of its writes; then a next run on the same folder that resumes, finishes the stored files
// and flushes, or finishes them before it resumes. The refusal is final and told: never
// delivered once either run told it refused, told by one of them unless it went (a kill before
// it was marked given up leaves it to go again, untold), never said to be kept by a call that
// found it refused, and nothing of it is left stored.
TEST_P(ClientRefusalKillProcessTest, KilledAtEveryWriteTheRefusalIsFinalAndTold) {
    const auto& [c, nextRun] = GetParam();
    const std::string text = "Text the service refuses";
    int points = 0;
    for (int write = 1;; ++write) {
        bool reached = false;
        for (const char* side : {"before", "after"}) {
            const std::string point = std::string(side) + ":" + std::to_string(write);
            SCOPED_TRACE(point);
            TemporaryDirectory dir("velmora-refusal-kill-");
            tools::WidgetService service;
            service.start();
            const tools::FaultScope refused{c.refusedMethod, c.refusedPath};
            // The fault meets the send, not the resume a run begins with on an empty folder.
            const auto failNext = [&](int status, std::optional<std::string> code) {
                service.inject({.scope = {"POST", "/api/widget/v1/sessions/resume"}});
                service.failNext(status, std::move(code), std::nullopt, refused);
            };
            if (!c.setup.empty()) {
                failNext(503, std::nullopt);
                auto arguments = c.setup;
                arguments.push_back(text);
                SessionStartChildClient setup(service.origin(), dir.path(), arguments, "setup");
                ASSERT_EQ(setup.wait(), 1) << setup.output();
            }
            failNext(422, std::string("message_rejected"));
            auto arguments = c.killed;
            if (c.killed.size() == 1 && c.setup.empty())
                arguments.push_back(text);
            arguments.push_back(point);
            SessionStartChildClient killed(service.origin(), dir.path(), arguments, "killed");
            const int status = killed.wait();
            ASSERT_TRUE(status == -1 || status == 0 || status == 1) << killed.output();
            if (status != -1)
                continue; // the send has fewer writes: nothing to kill here
            reached = true;
            ++points;

            // Killed before it posted, the send was refused by no one: it goes now.
            service.clearFaults();
            SessionStartChildClient next(service.origin(), dir.path(), {nextRun}, "next");
            ASSERT_EQ(next.wait(), 0) << next.output();
            for (const auto& stage : firstStages(next.output()))
                EXPECT_NE(stage, "kept") << next.output();
            const bool told = killed.output().find(c.toldLine) != std::string::npos ||
                              next.output().find(c.toldLine) != std::string::npos;
            const auto delivered = filesListed(next.output(), text);
            const std::string both = killed.output() + "--- next\n" + next.output();
            EXPECT_LE(delivered.size(), 1u) << both;
            // Killed before its first write, a send of its own stored nothing and sent nothing.
            const bool nothingYet = c.setup.empty() && point == "before:1";
            if (nothingYet)
                EXPECT_TRUE(delivered.empty()) << both;
            else if (told && c.filesWhenTold)
                EXPECT_EQ(delivered, std::vector<std::size_t>{*c.filesWhenTold})
                    << "a file delivered after it was told refused\n"
                    << both;
            else if (told)
                EXPECT_TRUE(delivered.empty()) << "delivered after it was told refused\n" << both;
            else
                EXPECT_EQ(delivered, std::vector<std::size_t>{c.files}) << "given up untold\n"
                                                                        << both;
            EXPECT_TRUE(nothingLeftStored(dir.path())) << both;
        }
        if (!reached)
            break;
    }
    EXPECT_GE(points, 2);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRefusal, ClientRefusalKillProcessTest,
    ::testing::Combine(
        ::testing::Values(
            RefusalCase{"StartWithFiles", {}, {"start-files"}, "/api/widget/v1/sessions", 2},
            RefusalCase{"PlainStart", {}, {"start"}, "/api/widget/v1/sessions", 0},
            RefusalCase{"MessageWithFiles", {}, {"message-files"}, "/api/widget/v1/sessions/", 2},
            RefusalCase{"PlainMessage", {}, {"message"}, "/api/widget/v1/sessions/", 0},
            RefusalCase{"KeptStartWithFilesOnResume",
                        {"start-files"},
                        {"resume-kill"},
                        "/api/widget/v1/sessions",
                        2},
            RefusalCase{"KeptMessageWithFilesOnResume",
                        {"message-files"},
                        {"resume-kill"},
                        "/api/widget/v1/sessions/",
                        2},
            RefusalCase{
                "KeptMessageInAFlush", {"message"}, {"flush-kill"}, "/api/widget/v1/sessions/", 0},
            // One file of two refused for good on its upload: the message and the other file go.
            RefusalCase{"FileOfAMessageOnUpload",
                        {},
                        {"message-files"},
                        "/api/widget/v1/uploads/",
                        2,
                        "PUT",
                        1,
                        "told message-rejected delivered 1 "}),
        ::testing::Values(NextRun("finish"), NextRun("finish-first"), NextRun("retry-first"))),
    [](const auto& info) {
        auto next = std::get<1>(info.param);
        std::erase(next, '-');
        return std::string(std::get<0>(info.param).name) + "_" + next;
    });

} // namespace
} // namespace velmora::testing
