/*
 * Checks how the conversation fans its events out to subscribers. Subscriptions are taken on the
 * core's strand through the harness. Each new stream first gets the current loading state, then
 * every later event in the order it was emitted. Snapshots are handed out as one shared object, so
 * identity shows whether a read found anything new. A dropped stream is removed later on the
 * strand, and a stream can outlive the client that made it.
 */
#include "client_harness.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Each read goes through nextEvent, which fails the test if an event takes longer than 5 s, so a
// short stream cannot hang here.
std::vector<std::string> take(AsyncStream<VelmoraEvent>& stream, int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(describe(ClientHarness::nextEvent(stream)));
    return names;
}

TEST(ClientEventsTest, EverySubscriberStartsWithTheStateAndSeesEventsInOrder) {
    ClientHarness h;
    auto first = h.subscribe();
    auto second = h.subscribe();
    auto session = h.createServiceSession();
    h.run(call<"restoreSession">(*h.core, session));
    // A 503 naming realtime_unavailable on the session GET makes the refresh's read fail with that
    // code.
    h.service.failNext(503, std::string("realtime_unavailable"), std::nullopt,
                       tools::FaultScope{"GET", "/api/widget/v1/sessions/"});
    EXPECT_THROW(h.run(call<"refresh">(*h.core)), VelmoraError);

    // The restore's read emits loading-messages, the snapshot and idle; the failed refresh emits
    // loading-messages, the error and idle again.
    const std::vector<std::string> expected = {
        "loading(idle)", // on subscription
        "loading(loading-messages)",
        "snapshot",
        "loading(idle)", // the restore's read
        "loading(loading-messages)",
        "error(realtime-unavailable)",
        "loading(idle)", // the failure
    };
    EXPECT_EQ(take(first, 7), expected);
    EXPECT_EQ(take(second, 7), expected);

    // A subscriber joining later learns only the present state.
    auto late = h.subscribe();
    EXPECT_EQ(take(late, 1), std::vector<std::string>{"loading(idle)"});
    // 50 ms of silence shows that earlier events are not replayed to a late subscriber.
    EXPECT_FALSE(ClientHarness::hasEventWithin(late, std::chrono::milliseconds(50)));
}

TEST(ClientEventsTest, EverySubscriberSharesTheOneSnapshotTheClientRead) {
    ClientHarness h;
    auto first = h.subscribe();
    auto second = h.subscribe();
    auto session = h.createServiceSession();
    h.run(call<"restoreSession">(*h.core, session));
    // Skips every event until a snapshot arrives and returns its shared pointer, so the checks
    // below compare identity, not contents.
    const auto snapshotOf = [](AsyncStream<VelmoraEvent>& stream) {
        for (;;) {
            auto event = ClientHarness::nextEvent(stream);
            if (auto* snapshot = std::get_if<event::snapshot>(&event))
                return snapshot->shared();
        }
    };
    const auto seenFirst = snapshotOf(first);
    const auto seenSecond = snapshotOf(second);
    // Not copied per subscriber, nor for the client itself: one object, held by all three.
    EXPECT_EQ(seenFirst, seenSecond);
    EXPECT_EQ(seenFirst->sessionId, session.sessionId);
    EXPECT_EQ(h.onStrand([core = h.core] { return core->conversation().snapshot(); }), seenFirst);
}

TEST(ClientEventsTest, AReadThatFindsNothingNewAnnouncesTheSnapshotAlreadyHeld) {
    ClientHarness::Settings settings;
    // With the service's automatic reply switched off, the conversation changes only through
    // postServiceMessage.
    settings.service.assistantDelay.reset(); // nothing arrives unless the test writes it
    ClientHarness h(settings);
    auto session = h.createServiceSession();
    h.run(call<"restoreSession">(*h.core, session));
    const auto held = h.onStrand([core = h.core] { return core->conversation().snapshot(); });
    auto stream = h.subscribe();
    // Discards the loading event every subscription starts with.
    take(stream, 1);
    const auto snapshotOf = [](AsyncStream<VelmoraEvent>& s) {
        for (;;) {
            auto event = ClientHarness::nextEvent(s);
            if (auto* snapshot = std::get_if<event::snapshot>(&event))
                return snapshot->shared();
        }
    };

    // The same object, read and handed over: a subscriber tells "nothing new" by identity.
    EXPECT_EQ(h.run(call<"refreshShared">(*h.core)), held);
    EXPECT_EQ(snapshotOf(stream), held);
    EXPECT_EQ(h.run(call<"refresh">(*h.core)), *held);
    EXPECT_EQ(snapshotOf(stream), held);

    // Anything new is a new snapshot, announced and kept.
    h.service.postServiceMessage(session.sessionId, "teammate", "Your parcel left today.");
    const auto changed = h.run(call<"refreshShared">(*h.core));
    EXPECT_NE(changed, held);
    ASSERT_EQ(changed->messages.size(), held->messages.size() + 1);
    EXPECT_EQ(changed->messages.back().bodyText, "Your parcel left today.");
    EXPECT_EQ(snapshotOf(stream), changed);
    EXPECT_EQ(h.onStrand([core = h.core] { return core->conversation().snapshot(); }), changed);
}

// Without a session, refresh fails with sessionExpired before any event is emitted or any request
// is sent.
TEST(ClientEventsTest, RefreshWithoutSessionFailsQuietly) {
    ClientHarness h;
    auto stream = h.subscribe();
    take(stream, 1);
    auto error = expectVelmoraError([&] { h.run(call<"refresh">(*h.core)); });
    EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::sessionExpired, std::nullopt, std::nullopt,
                                  "Start or resume a session first."));
    EXPECT_FALSE(ClientHarness::hasEventWithin(stream, std::chrono::milliseconds(50)));
    EXPECT_TRUE(h.service.requests().empty());
}

TEST(ClientEventsTest, DroppedStreamIsRemovedAndOthersAreUnaffected) {
    ClientHarness h;
    auto kept = h.subscribe();
    {
        auto dropped = h.subscribe();
        // Two while both streams exist; leaving this scope drops one.
        EXPECT_EQ(h.onStrand([c = h.core] { return c->conversation().subscriberCount(); }), 2u);
    }
    // Removal happens later on the strand; wait for it with a bounded poll.
    for (int i = 0;
         i < 100 && h.onStrand([c = h.core] { return c->conversation().subscriberCount(); }) != 1u;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(h.onStrand([c = h.core] { return c->conversation().subscriberCount(); }), 1u);
    // Setting idle while already idle still emits. The two idles expected below are the
    // subscription's first event and this one, showing the kept stream still receives.
    h.onStrand([c = h.core] {
        c->conversation().setLoadingState(VelmoraLoadingState::idle);
        return 0;
    });
    EXPECT_EQ(take(kept, 2), (std::vector<std::string>{"loading(idle)", "loading(idle)"}));
}

// An exception that is not a VelmoraError becomes a network error carrying its what() text, while
// a VelmoraError is passed on with its code, status and other fields unchanged.
TEST(ClientEventsTest, ErrorsThatAreNotVelmoraErrorsBecomeNetworkErrors) {
    ClientHarness h;
    auto stream = h.subscribe();
    take(stream, 1);
    h.onStrand([c = h.core] {
        c->conversation().emitError(std::make_exception_ptr(std::runtime_error("disk on fire")));
        c->conversation().emitError(std::make_exception_ptr(
            VelmoraError(VelmoraErrorCode::rateLimited, 429, 5, "rate_limited")));
        return 0;
    });
    auto first = std::get<event::error>(ClientHarness::nextEvent(stream)).value;
    EXPECT_EQ(first,
              VelmoraError(VelmoraErrorCode::network, std::nullopt, std::nullopt, "disk on fire"));
    auto second = std::get<event::error>(ClientHarness::nextEvent(stream)).value;
    EXPECT_EQ(second, VelmoraError(VelmoraErrorCode::rateLimited, 429, 5, "rate_limited"));
}

TEST(ClientEventsTest, FreeingTheClientLeavesOpenStreamsAlone) {
    asio::io_context io;
    std::optional<AsyncStream<VelmoraEvent>> stream;
    {
        VelmoraConfiguration configuration(
            {.apiOrigin = "https://example.com",
             .integrationId = "i",
             .accountScope = "a",
             .locale = "en",
             .credentialProvider = []() -> asio::awaitable<std::string> { co_return "t"; },
             .pollInterval = 1.0});
        ClientStores stores;
        VelmoraClient client(io.get_executor(),
                             {.configuration = std::move(configuration),
                              .stores = stores.clientStores(),
                              .transport = std::make_shared<VelmoraURLSessionTransport>()});
        auto future = client.events(asio::use_future);
        io.run();
        io.restart();
        // The stream is moved out before the client's scope ends, so it outlives the client.
        stream.emplace(future.get());
    }
    // The client is gone: the stream still yields what it buffered and then waits.
    auto first = stream->next(asio::use_future);
    io.run();
    io.restart();
    EXPECT_EQ(describe(*first.get()), "loading(idle)");
    stream.reset(); // the removal task finds no client and does nothing
    io.run();
}

} // namespace
} // namespace velmora::testing
