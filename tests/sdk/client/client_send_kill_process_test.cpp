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

} // namespace
} // namespace velmora::testing
