// A flush racing another process's send on one store folder: the entry the other process is
// sending is left to it (neither sent again nor reported), until that process dies, when the
// next flush sends it; and an entry another process settled after the flush loaded the outbox
// is never sent.
#include "client_harness.hpp"
#include "session_start_child_client.hpp"
#include "support/child_process.hpp"
#include "support/run_to_end.hpp"
#include "support/temporary_directory.hpp"
#include "velmora/json_file_stores.hpp"
#include "widget_service.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <atomic>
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

/// The outbox `inner` as another process's client uses it, whose first mark waits until the
/// test opens the gate: the moment between a flush's load and its mark, held open.
class GatedMarkOutbox : public VelmoraOutboxStore {
public:
    explicit GatedMarkOutbox(std::shared_ptr<VelmoraOutboxStore> inner)
        : inner_(std::move(inner)) {}

    std::atomic<bool> reached{false};
    std::atomic<bool> open{false};

    asio::awaitable<std::vector<VelmoraOutboxEntry>> load() override { return inner_->load(); }
    asio::awaitable<void> save(VelmoraOutboxEntry entry) override {
        return inner_->save(std::move(entry));
    }
    asio::awaitable<void> remove(std::string id) override { return inner_->remove(std::move(id)); }
    asio::awaitable<void> removeAccepted(std::string id) override {
        return inner_->removeAccepted(std::move(id));
    }
    asio::awaitable<void> writeAcceptedRemovals() override {
        return inner_->writeAcceptedRemovals();
    }
    asio::awaitable<std::optional<std::shared_ptr<void>>> markSending(std::string id) override {
        co_await gate();
        co_return co_await inner_->markSending(std::move(id));
    }
    asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>> markStored(std::string id) override {
        co_await gate();
        co_return co_await inner_->markStored(std::move(id));
    }
    asio::awaitable<std::optional<std::shared_ptr<void>>>
    saveForSending(VelmoraOutboxEntry entry) override {
        return inner_->saveForSending(std::move(entry));
    }
    asio::awaitable<void> removeAbandonedMarks() override { return inner_->removeAbandonedMarks(); }

private:
    asio::awaitable<void> gate() {
        reached = true;
        asio::steady_timer timer(co_await asio::this_coro::executor);
        while (!open) {
            timer.expires_after(1ms);
            co_await timer.async_wait(asio::use_awaitable);
        }
    }

    std::shared_ptr<VelmoraOutboxStore> inner_;
};

TEST(ClientOutboxProcessTest, AFlushNeverSendsWhatAnotherProcessSettledAfterItsLoad) {
    // Two clients on one folder's files, as two processes have them: their marks exclude each
    // other. One keeps a message after a 503; the other's flush loads it, and before it marks it
    // the first one's flush sends it, or drops it as refused. The second flush sends neither
    // again.
    struct Case {
        const char* name;
        std::optional<int> refusal;
    };
    for (const Case& test : {Case{"refused", 400}, Case{"accepted", std::nullopt}}) {
        SCOPED_TRACE(test.name);
        TemporaryDirectory folder;
        ClientHarness::Settings settings;
        settings.service.assistantDelay = std::nullopt;
        ClientHarness h(settings, ClientStores::inFolder(folder.path()));
        const tools::FaultScope messagePosts{"POST", "/api/widget/v1/sessions/"};
        const auto session = h.createServiceSession();
        h.run(call<"restoreSession">(*h.core, session));
        auto otherStores = ClientStores::inFolder(folder.path());
        const auto gated = std::make_shared<GatedMarkOutbox>(otherStores.outbox);
        otherStores.outbox = gated;
        const auto other = h.makeCore(otherStores);
        h.spawnOn(*other, call<"restoreSession">(*other, session)).get();

        h.service.failNext(503, std::nullopt, std::nullopt, messagePosts);
        VelmoraMessageInput message{.text = "Settled once", .idempotencyKey = "settled-key-000001"};
        EXPECT_THROW(h.run(call<"sendMessage">(*h.core, message)), VelmoraError);
        auto flush = h.spawnOn(*other, call<"flushOutbox">(*other));
        ASSERT_TRUE(pollUntil(20s, 1ms, [&] { return gated->reached.load(); }));

        if (test.refusal)
            h.service.failNext(*test.refusal, "bad_request", std::nullopt, messagePosts);
        EXPECT_EQ(h.run(call<"flushOutbox">(*h.core)).size(), test.refusal ? 0u : 1u);
        gated->open = true;
        EXPECT_TRUE(flush.get().empty());

        std::size_t sent = 0;
        for (const auto& post : h.service.requests("POST", "/api/widget/v1/sessions/"))
            sent += post.header("x-velmora-idempotency-key") == message.idempotencyKey;
        EXPECT_EQ(sent, 2u) << "the message went again after it was settled";
        EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
    }
}

} // namespace
} // namespace velmora::testing
