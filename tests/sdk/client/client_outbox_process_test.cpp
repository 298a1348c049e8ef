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
#include <future>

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

/// A point that a client's store call waits at while the test holds it closed.
struct Gate {
    std::atomic<bool> reached{false};
    std::atomic<bool> open{true};

    asio::awaitable<void> pass() {
        reached = true;
        asio::steady_timer timer(co_await asio::this_coro::executor);
        while (!open) {
            timer.expires_after(1ms);
            co_await timer.async_wait(asio::use_awaitable);
        }
    }
};

/// The outbox `inner` with a gate before each mark and each removal: a flush held between its
/// load of the outbox and its mark, or a send between its refusal and the removal of its entry.
class GatedOutbox : public VelmoraOutboxStore {
public:
    explicit GatedOutbox(std::shared_ptr<VelmoraOutboxStore> inner) : inner_(std::move(inner)) {}

    Gate marks;
    Gate removals;

    asio::awaitable<std::vector<VelmoraOutboxEntry>> load() override { return inner_->load(); }
    asio::awaitable<void> save(VelmoraOutboxEntry entry) override {
        return inner_->save(std::move(entry));
    }
    asio::awaitable<void> remove(std::string id) override {
        co_await removals.pass();
        co_await inner_->remove(std::move(id));
    }
    asio::awaitable<void> removeAccepted(std::string id) override {
        return inner_->removeAccepted(std::move(id));
    }
    asio::awaitable<void> writeAcceptedRemovals() override {
        return inner_->writeAcceptedRemovals();
    }
    asio::awaitable<std::optional<std::shared_ptr<void>>> markSending(std::string id) override {
        co_await marks.pass();
        co_return co_await inner_->markSending(std::move(id));
    }
    asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>> markStored(std::string id) override {
        co_await marks.pass();
        co_return co_await inner_->markStored(std::move(id));
    }
    asio::awaitable<std::optional<std::shared_ptr<void>>>
    saveForSending(VelmoraOutboxEntry entry) override {
        return inner_->saveForSending(std::move(entry));
    }
    asio::awaitable<void> removeAbandonedMarks() override { return inner_->removeAbandonedMarks(); }

private:
    std::shared_ptr<VelmoraOutboxStore> inner_;
};

TEST(ClientOutboxProcessTest, AFlushNeverSendsWhatAnotherProcessSettledAfterItsLoad) {
    // Two clients on one folder's files, as two processes have them: their marks exclude each
    // other. The second one's flush loads the first one's message, and before it marks it the
    // first one settles it: its send drops it as refused, or its flush does, or sends it. The
    // second flush does not send it again.
    enum class Settled { refusedToTheSend, refusedToAFlush, acceptedInAFlush };
    const std::pair<const char*, Settled> cases[] = {
        {"refused to the send", Settled::refusedToTheSend},
        {"refused to a flush", Settled::refusedToAFlush},
        {"accepted in a flush", Settled::acceptedInAFlush},
    };
    for (const auto& [name, settled] : cases) {
        SCOPED_TRACE(name);
        TemporaryDirectory folder;
        ClientHarness::Settings settings;
        settings.service.assistantDelay = std::nullopt;
        auto stores = ClientStores::inFolder(folder.path());
        const auto settling = std::make_shared<GatedOutbox>(stores.outbox);
        stores.outbox = settling;
        ClientHarness h(settings, stores);
        const tools::FaultScope messagePosts{"POST", "/api/widget/v1/sessions/"};
        const auto session = h.createServiceSession();
        h.run(call<"restoreSession">(*h.core, session));
        auto otherStores = ClientStores::inFolder(folder.path());
        const auto flushing = std::make_shared<GatedOutbox>(otherStores.outbox);
        otherStores.outbox = flushing;
        const auto other = h.makeCore(otherStores);
        h.spawnOn(*other, call<"restoreSession">(*other, session)).get();

        const VelmoraMessageInput message{.text = "Settled once",
                                          .idempotencyKey = "settled-key-000001"};
        std::future<VelmoraAcceptedMessage> send;
        if (settled == Settled::refusedToTheSend) {
            // Refused, the send holds its mark while its removal waits.
            settling->removals.open = false;
            h.service.failNext(400, "bad_request", std::nullopt, messagePosts);
            send = h.spawn(call<"sendMessage">(*h.core, message));
            ASSERT_TRUE(pollUntil(20s, 1ms, [&] { return settling->removals.reached.load(); }));
        } else {
            h.service.failNext(503, std::nullopt, std::nullopt, messagePosts);
            EXPECT_THROW(h.run(call<"sendMessage">(*h.core, message)), VelmoraError);
        }
        flushing->marks.open = false;
        auto flush = h.spawnOn(*other, call<"flushOutbox">(*other));
        ASSERT_TRUE(pollUntil(20s, 1ms, [&] { return flushing->marks.reached.load(); }));

        switch (settled) {
        case Settled::refusedToTheSend:
            settling->removals.open = true;
            EXPECT_THROW(send.get(), VelmoraError);
            break;
        case Settled::refusedToAFlush:
            h.service.failNext(400, "bad_request", std::nullopt, messagePosts);
            EXPECT_TRUE(h.run(call<"flushOutbox">(*h.core)).empty());
            break;
        case Settled::acceptedInAFlush:
            EXPECT_EQ(h.run(call<"flushOutbox">(*h.core)).size(), 1u);
            break;
        }
        flushing->marks.open = true;
        EXPECT_TRUE(flush.get().empty());

        std::size_t sent = 0;
        for (const auto& post : h.service.requests("POST", "/api/widget/v1/sessions/"))
            sent += post.header("x-velmora-idempotency-key") == message.idempotencyKey;
        EXPECT_EQ(sent, settled == Settled::refusedToTheSend ? 1u : 2u)
            << "the message went again after it was settled";
        EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
    }
}

} // namespace
} // namespace velmora::testing
