#include "client_harness.hpp"
#include "support/temporary_directory.hpp"

#include "detail/files/store_file_lock.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velmora::testing {
namespace {

using tools::FaultScope;

/// A pending-attachment store whose removals fail until healed.
class FailingPendingAttachmentStore : public VelmoraMemoryPendingAttachmentStore {
public:
    std::atomic<bool> failing{true};
    asio::awaitable<void> remove(std::string accountScope) override {
        if (failing) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt, std::nullopt, std::nullopt,
                               "Velmora pending attachment storage could not be saved.");
        }
        co_await VelmoraMemoryPendingAttachmentStore::remove(std::move(accountScope));
    }
};

TEST(ClientResetTest, ClearsMemoryAndEveryStoreOfTheScopeOnly) {
    ClientHarness h;
    auto session = h.createServiceSession();
    h.run(call<"restoreSession">(*h.core, session));
    auto entry = [](std::string id, std::string scope) {
        return VelmoraOutboxEntry{id,
                                  scope,
                                  "s",
                                  Data{'{', '}'},
                                  VelmoraMessageInput{"hi", {}, {}, {}, {}, {}},
                                  "2026-01-01T00:00:00Z",
                                  0};
    };
    h.run(h.stores.outbox->save(entry("mine-000000000001", "account-a")));
    h.run(h.stores.outbox->save(entry("theirs-00000000001", "account-b")));
    auto stream = h.subscribe();
    ClientHarness::nextEvent(stream);

    h.run(call<"resetSession">(*h.core));
    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "sessionCleared");
    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "loading(idle)");
    EXPECT_EQ(h.onStrand([c = h.core] { return call<"currentSession">(*c); }), std::nullopt);
    EXPECT_FALSE(h.onStrand([c = h.core] { return call<"currentSnapshot">(*c).has_value(); }));
    EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), std::nullopt);
    auto remaining = h.run(h.stores.outbox->load());
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].accountScope, "account-b");
}

TEST(ClientResetTest, ResetDuringARequestEndsItAndNothingFollowsSessionCleared) {
    ClientHarness h;
    auto session = h.createServiceSession();
    h.run(call<"restoreSession">(*h.core, session));
    auto stream = h.subscribe();
    ClientHarness::nextEvent(stream);

    // The service would hold both answers for a minute: only the reset can end them sooner.
    h.service.delayNext(std::chrono::seconds(60), FaultScope{"GET", "/api/widget/v1/sessions/"});
    h.service.delayNext(std::chrono::seconds(60), FaultScope{"GET", "/api/widget/v1/content"});
    const std::size_t before = h.service.requests("GET", "").size();
    auto refresh = h.spawn(call<"refresh">(*h.core));
    auto content = h.spawn(call<"loadWidgetContent">(*h.core));
    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "loading(loading-messages)");
    // Both requests are on the wire before the reset.
    ASSERT_TRUE(h.awaitRequests("GET", "", before + 2));
    h.run(call<"resetSession">(*h.core));

    ASSERT_EQ(refresh.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(content.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto refreshError = expectVelmoraError([&] { refresh.get(); });
    EXPECT_EQ(refreshError.message(), "The session changed while the request was in flight.");
    auto contentError = expectVelmoraError([&] { content.get(); });
    EXPECT_EQ(contentError.code(), VelmoraErrorCode::sessionExpired);

    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "sessionCleared");
    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "loading(idle)");
    EXPECT_FALSE(ClientHarness::hasEventWithin(stream, std::chrono::milliseconds(100)));
    EXPECT_FALSE(h.onStrand([c = h.core] { return call<"currentWidgetContent">(*c).has_value(); }));
    EXPECT_EQ(h.onStrand([c = h.core] { return c->inFlightRequestCount(); }), 0u);
}

TEST(ClientResetTest, FailedClearingIsStickyUntilAResetSucceeds) {
    auto failing = std::make_shared<FailingPendingAttachmentStore>();
    ClientStores stores;
    stores.pendingAttachmentSends = failing;
    ClientHarness h(ClientHarness::Settings{}, stores);
    auto session = h.createServiceSession();
    h.run(call<"restoreSession">(*h.core, session));
    h.run(stores.pendingSessionStarts->save(VelmoraPendingSessionStart{
        "account-a", "key-0000000000000001", Data{'{', '}'},
        VelmoraSessionStartInput{"hi", {}, {}, {}, {}, {}, {}}, "2026-01-01T00:00:00Z"}));
    auto stream = h.subscribe();
    ClientHarness::nextEvent(stream);

    const VelmoraError storeError(VelmoraErrorCode::outboxCorrupt, std::nullopt, std::nullopt,
                                  "Velmora pending attachment storage could not be saved.");
    EXPECT_EQ(expectVelmoraError([&] { h.run(call<"resetSession">(*h.core)); }), storeError);
    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "sessionCleared");
    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "error(outbox-corrupt)");
    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "loading(idle)");
    // Steps before the failure are done, those after it are not.
    EXPECT_EQ(h.run(stores.pendingSessionStarts->load("account-a")), std::nullopt);
    EXPECT_EQ(h.run(stores.sessions->load("account-a")), h.asStored(session));

    // Every guarded operation now throws the stored failure, without touching the network.
    h.service.clearRequests();
    EXPECT_EQ(expectVelmoraError([&] { h.run(call<"loadWidgetAppearance">(*h.core)); }),
              storeError);
    EXPECT_EQ(expectVelmoraError([&] { h.run(call<"restoreSession">(*h.core, session)); }),
              storeError);
    EXPECT_TRUE(h.service.requests().empty());

    failing->failing = false;
    h.run(call<"resetSession">(*h.core));
    EXPECT_NO_THROW(h.run(call<"loadWidgetAppearance">(*h.core)));
    EXPECT_EQ(h.run(stores.sessions->load("account-a")), std::nullopt);
}

// A caller that stops waiting while another process holds a store's lock gets its cancellation
// at once; the stores are still cleared once the lock is free, and nothing of it is taken for a
// store that failed.
TEST(ClientResetTest, CancelledWhileAnotherProcessHoldsAStoreEndsAtOnceAndStillClearsTheStores) {
    TemporaryDirectory folder;
    ClientHarness h(ClientHarness::Settings{}, ClientStores::inFolder(folder.path()));
    auto session = h.createServiceSession();
    h.run(call<"restoreSession">(*h.core, session));
    ASSERT_TRUE(h.run(h.stores.sessions->load("account-a")).has_value());
    auto stream = h.subscribe();
    ClientHarness::nextEvent(stream);

    // A lock taken through a file of its own counts as another process's.
    std::optional<detail::StoreFileLock> other =
        detail::StoreFileLock::exclusive(folder.path() / "outbox.json");
    asio::cancellation_signal cancel;
    auto reset = asio::co_spawn(
        h.core->strand(),
        [core = h.core]() -> asio::awaitable<void> {
            co_await detail::enterOperation();
            co_await call<"resetSession">(*core);
        },
        asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "sessionCleared");
    // Long enough for the reset to be waiting for the outbox's lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    asio::post(h.core->strand(), [&] { cancel.emit(asio::cancellation_type::terminal); });
    ASSERT_EQ(reset.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    try {
        reset.get();
        ADD_FAILURE() << "the cancelled reset succeeded";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::operation_aborted);
    }
    // Until the stores are cleared, no other work runs on what they still hold.
    EXPECT_EQ(
        expectVelmoraError([&] { h.run(call<"restoreSession">(*h.core, session)); }).message(),
        "A session reset is still clearing durable state.");

    auto later = h.subscribe();
    ClientHarness::nextEvent(later);

    other.reset();
    EXPECT_EQ(describe(ClientHarness::nextEvent(later)), "loading(idle)");
    EXPECT_FALSE(ClientHarness::hasEventWithin(later, std::chrono::milliseconds(100)));
    EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), std::nullopt);
    // Nothing sticks: the next session begins.
    EXPECT_NO_THROW(h.run(call<"restoreSession">(*h.core, session)));
}

// Stopping the client abandons the clearing too: nothing waits on the other process's lock after
// the client is gone (the harness's stores would otherwise wait on it when they go).
TEST(ClientResetTest, StoppingTheClientEndsAResetThatWaitsForAnotherProcess) {
    TemporaryDirectory folder;
    std::optional<detail::StoreFileLock> other =
        detail::StoreFileLock::exclusive(folder.path() / "outbox.json");
    ClientHarness h(ClientHarness::Settings{}, ClientStores::inFolder(folder.path()));
    auto stream = h.subscribe();
    ClientHarness::nextEvent(stream);
    auto reset = h.spawn(call<"resetSession">(*h.core));
    EXPECT_EQ(describe(ClientHarness::nextEvent(stream)), "sessionCleared");
    h.core->stop();
    ASSERT_EQ(reset.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_THROW(reset.get(), boost::system::system_error);
    // The clearing ended as a cancellation, never as a failed store, and a stopped client says
    // nothing more.
    EXPECT_FALSE(ClientHarness::hasEventWithin(stream, std::chrono::milliseconds(200)));
}

TEST(ClientResetTest, SecondResetWhileTheFirstRunsIsRefused) {
    ClientHarness h;
    // Both start from one handler on the strand, so the first is still clearing durable state
    // (it waits for the persistence lock) when the second begins.
    auto [first, second] = h.onStrand([&h] {
        return std::make_pair(h.spawn(call<"resetSession">(*h.core)),
                              h.spawn(call<"resetSession">(*h.core)));
    });
    first.get();
    auto error = expectVelmoraError([&] { second.get(); });
    EXPECT_EQ(error.message(), "A session reset is already in progress.");
}

} // namespace
} // namespace velmora::testing
