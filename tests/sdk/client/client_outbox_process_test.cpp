// A flush racing another process's send on one store folder: the entry the other process is
// sending is left to it (neither sent again nor reported), until that process dies, when the
// next flush sends it.
#include "session_start_child_client.hpp"
#include "support/child_process.hpp"
#include "support/run_to_end.hpp"
#include "support/temporary_directory.hpp"
#include "velmora/json_file_stores.hpp"
#include "widget_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

TEST(ClientOutboxProcessTest, AFlushLeavesAnEntryALiveProcessIsSendingUntilThatProcessDies) {
    TemporaryDirectory folder;
    const auto& dir = folder.path();
    tools::WidgetService service;
    service.start();

    SessionStartChildClient first(service.origin(), dir, {"start", "opening"}, "first");
    ASSERT_EQ(first.wait(), 0) << first.output();
    VelmoraJSONSessionStore sessions(dir / "sessions.json");
    const auto session = run(sessions.load("account-a"));
    ASSERT_TRUE(session);
    const std::string messages = "/api/widget/v1/sessions/" + session->sessionId + "/messages";
    const auto posts = [&] {
        auto all = service.requests("POST", messages);
        std::erase_if(all, [&](const auto& request) { return request.path != messages; });
        return all;
    };

    // The sender's message reaches the service, which holds its answer back.
    service.delayNext(10min, {.method = "POST", .pathPrefix = messages});
    SessionStartChildClient sender(service.origin(), dir, {"start", "held back"}, "sender");
    ASSERT_TRUE(pollUntil(20s, 10ms, [&] { return posts().size() == 1; })) << sender.output();
    VelmoraJSONFileOutboxStore outbox(dir / "outbox.json");
    const auto stored = run(outbox.load());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(posts()[0].header("x-velmora-idempotency-key"), stored[0].id);

    SessionStartChildClient racing(service.origin(), dir, {"flush"}, "racing");
    ASSERT_EQ(racing.wait(), 0) << racing.output();
    EXPECT_EQ(racing.output().find("sent "), std::string::npos) << racing.output();
    EXPECT_EQ(racing.output().find("error "), std::string::npos) << racing.output();
    EXPECT_EQ(posts().size(), 1u) << "the flush sent what the live sender is sending";
    EXPECT_EQ(run(outbox.load()).size(), 1u);

    // Killed mid-send, the sender leaves its entry to the next flush.
    sender.kill();
    SessionStartChildClient after(service.origin(), dir, {"flush"}, "after");
    ASSERT_EQ(after.wait(), 0) << after.output();
    EXPECT_NE(after.output().find("sent "), std::string::npos) << after.output();
    EXPECT_EQ(after.output().find("error "), std::string::npos) << after.output();
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("x-velmora-idempotency-key"), stored[0].id);
    EXPECT_TRUE(run(outbox.load()).empty());
    service.stop();
}

} // namespace
} // namespace velmora::testing
