// Two client processes opening one account's first conversation on one store folder, at once or
// one after the other: whichever way the race goes, and wherever the first is killed, the service
// holds one session, the folder keeps that one, and every message a process was not told was
// refused is in it.
#include "session_start_child_client.hpp"
#include "support/child_process.hpp"
#include "support/run_to_end.hpp"
#include "support/temporary_directory.hpp"
#include "velmora/json_file_stores.hpp"
#include "widget_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

/// Checks the folder and the service once both processes have ended: a last process resumes
/// and lists the conversation, which must hold each of `texts`.
void expectOneSessionHolding(const tools::WidgetService& service, const std::filesystem::path& dir,
                             const std::vector<std::string>& texts) {
    EXPECT_EQ(startKeys(service).size(), 1u) << "a second session was started on the service";
    SessionStartChildClient last(service.origin(), dir, {"resume"}, "last");
    ASSERT_EQ(last.wait(), 0) << last.output();
    const std::string listed = last.output();
    VelmoraJSONSessionStore sessions(dir / "sessions.json");
    const auto stored = run(sessions.load("account-a"));
    ASSERT_TRUE(stored) << listed;
    EXPECT_NE(listed.find("session " + stored->sessionId + "\n"), std::string::npos) << listed;
    for (const auto& text : texts)
        EXPECT_NE(listed.find("message " + text + "\n"), std::string::npos) << listed;
    VelmoraJSONPendingSessionStartStore pending(dir / "pending-sessions.json");
    EXPECT_EQ(run(pending.load("account-a")), std::nullopt);
}

TEST(ClientSessionStartProcessTest, TwoProcessesRacingTheFirstStartKeepOneSession) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TemporaryDirectory dir("velmora-session-race-");
        tools::WidgetService service;
        service.start();
        // Both resume, find nothing, and start at the same moment.
        const auto barrier = dir.path() / "barrier";
        std::filesystem::create_directories(barrier);
        SessionStartChildClient first(service.origin(), dir.path(), {"start", "from-first"},
                                      "first", barrier);
        SessionStartChildClient second(service.origin(), dir.path(), {"start", "from-second"},
                                       "second", barrier);
        ASSERT_TRUE(pollUntil(30s, 1ms, [&] {
            return std::distance(std::filesystem::directory_iterator(barrier),
                                 std::filesystem::directory_iterator()) == 2;
        }));
        std::ofstream(barrier / "go");
        const int firstStatus = first.wait();
        const int secondStatus = second.wait();
        // Refused (3) only while the other's start awaited acknowledgement, never both.
        EXPECT_TRUE(firstStatus == 0 || firstStatus == 3) << first.output();
        EXPECT_TRUE(secondStatus == 0 || secondStatus == 3) << second.output();
        EXPECT_FALSE(firstStatus == 3 && secondStatus == 3);
        std::vector<std::string> texts;
        if (firstStatus == 0)
            texts.push_back("from-first");
        if (secondStatus == 0)
            texts.push_back("from-second");
        expectOneSessionHolding(service, dir.path(), texts);
    }
}

TEST(ClientSessionStartProcessTest, KilledAtEveryWriteOfTheStartNothingIsOrphanedOrLost) {
    struct KillCase {
        const char* point;
        /// Whether the killed process's message was stored (so must reach the session).
        bool kept;
    };
    const KillCase cases[] = {
        {"before:1", false}, // nothing written yet
        {"after:1", true},   // the pending start is stored, nothing sent
        {"before:2", true},  // the service accepted the start; no session stored
        {"after:2", true},   // the session stored, the pending start not yet removed
        {"after:3", true},   // all done
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        TemporaryDirectory dir("velmora-session-kill-");
        tools::WidgetService service;
        service.start();
        // The first reaches its kill point before the second looks at the folder.
        SessionStartChildClient killed(service.origin(), dir.path(),
                                       {"start", "from-killed", c.point}, "killed");
        EXPECT_EQ(killed.wait(), -1) << killed.output();
        SessionStartChildClient other(service.origin(), dir.path(), {"start", "from-other"},
                                      "other");
        const int otherStatus = other.wait();
        EXPECT_TRUE(otherStatus == 0 || otherStatus == 3) << other.output();
        std::vector<std::string> texts;
        if (c.kept)
            texts.push_back("from-killed");
        if (otherStatus == 0)
            texts.push_back("from-other");
        // A refused process is run again, as its user would: it now goes on in the session.
        if (otherStatus == 3) {
            SessionStartChildClient again(service.origin(), dir.path(), {"start", "from-other"},
                                          "again");
            EXPECT_EQ(again.wait(), 0) << again.output();
            texts.push_back("from-other");
        }
        expectOneSessionHolding(service, dir.path(), texts);
    }
}

} // namespace
} // namespace velmora::testing
