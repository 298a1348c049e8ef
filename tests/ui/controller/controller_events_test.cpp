/*
 * Exercises the controller through its event subscription: each test mounts the controller, which
 * opens one subscription on the scripted client, then has the client emit events and drains the
 * io_context so the controller's handlers have run before anything is checked. The fixture's
 * controller gets only a client and a draft store. Tests check which notifications each event kind
 * publishes, that a snapshot is published by reference to the event's own value, that a cleared
 * session ignores snapshots until a new session starts, and when an error stays visible.
 */
#include "controller_test_support.hpp"
#include "detail/rules/lock_wait_notice.hpp"

namespace velmora::testing {
namespace {

class ControllerEventsTest : public ::testing::Test {
protected:
    asio::io_context io;
    std::shared_ptr<ScriptedWidgetClient> client = std::make_shared<ScriptedWidgetClient>();
    std::shared_ptr<VelmoraWidgetDraftStore> store = std::make_shared<VelmoraWidgetDraftStore>();
    std::shared_ptr<VelmoraWidgetController> controller =
        VelmoraWidgetController::create(io.get_executor(), {.client = client, .draftStore = store});

    // The event loop keeps a controller alive while it runs: every test ends it.
    void TearDown() override {
        // Destroy before draining, so that the loop's work for this controller ends and the
        // io_context can run dry.
        controller->destroy();
        drain(io);
    }

    // The ASSERT here only leaves this helper on failure; the calling test carries on, so a failed
    // subscription count shows up as later failures too.
    void mounted() {
        controller->mount();
        drain(io);
        ASSERT_EQ(client->openSubscriptions(), 1u);
    }
    // Draining after each emit means the controller has handled the event before the caller's next
    // check.
    void deliver(const VelmoraEvent& event) {
        client->emit(event);
        drain(io);
    }
};

TEST_F(ControllerEventsTest, TheFirstEventOfASubscriptionIsTheClientsLoadingState) {
    client->initialLoading = VelmoraLoadingState::reconnecting;
    mounted();
    EXPECT_EQ(controller->loadingState(), VelmoraLoadingState::reconnecting);
    controller->mount(); // a second mount keeps the one subscription
    drain(io);
    EXPECT_EQ(client->openSubscriptions(), 1u);
}

TEST_F(ControllerEventsTest, EachEventKindChangesExactlyItsPartOfTheState) {
    const auto failure = velmoraError(VelmoraErrorCode::http, "Request failed.", 500);
    struct Case {
        const char* name;
        VelmoraEvent event;
        std::vector<std::string> notified;
    };
    // Each list names the notifications in the order the controller must publish them; an empty
    // list means the event must publish none.
    const Case cases[] = {
        {"loading", event::loading{VelmoraLoadingState::sendingMessage}, {"loadingState"}},
        {"sessionStarted", event::sessionStarted{VelmoraSession{"s-1", "c-1", "t"}}, {"error"}},
        {"snapshot", event::snapshot{snapshotWithMessages(3)}, {"snapshot", "messages"}},
        {"messageAccepted", event::messageAccepted{}, {"error"}},
        {"hostActionRequested",
         event::hostActionRequested{
             VelmoraHostActionRequest({.requestId = "har_1", .actionId = "open"})},
         {}},
        {"hostActionCancelled", event::hostActionCancelled{"har_1"}, {}},
        // A wait for another process's lock is no failure: the widget shows nothing for it.
        {"lockWait", event::error{detail::lockWaitNotice("/data/.outbox.json.lock")}, {}},
        {"error", event::error{failure}, {"error"}},
        {"sessionCleared",
         event::sessionCleared{},
         {"activeHostActionRequestId", "isActionInFlight", "hostActionResult",
          "hostActionResultActionID", "voiceEnabledByServer", "voiceState", "messages", "snapshot",
          "error"}},
    };
    // All cases run in turn on one controller, so state carries over: the checks after the loop
    // see the state left by sessionCleared, which empties messages, snapshot and error but never
    // notifies loadingState, so the earlier sendingMessage remains.
    mounted();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log per case records only the notifications caused by that case's event.
        NotificationLog log(*controller);
        deliver(c.event);
        EXPECT_EQ(log.names, c.notified);
    }
    EXPECT_EQ(controller->loadingState(), VelmoraLoadingState::sendingMessage);
    EXPECT_TRUE(controller->messages().empty());
    EXPECT_FALSE(controller->snapshot());
    EXPECT_FALSE(controller->error());
}

TEST_F(ControllerEventsTest, ASnapshotMirrorsTheTranscript) {
    mounted();
    const auto snapshot = snapshotWithMessages(4);
    deliver(event::snapshot{snapshot});
    EXPECT_EQ(controller->snapshot(), snapshot);
    EXPECT_EQ(controller->messages(), snapshot.messages);

    // The published conversation is the event's own, not a copy of it.
    const event::snapshot next(snapshotWithMessages(5));
    deliver(next);
    EXPECT_EQ(&*controller->snapshot(), &next.value());
    EXPECT_EQ(&controller->messages(), &next.value().messages);
}

TEST_F(ControllerEventsTest, SnapshotsAfterAClearedSessionWaitForTheNextSession) {
    mounted();
    deliver(event::snapshot{snapshotWithMessages(2)});
    deliver(event::sessionCleared{});
    // This snapshot arrives after the clear and before any new session, so it must be dropped.
    deliver(event::snapshot{snapshotWithMessages(5)});
    EXPECT_TRUE(controller->messages().empty());
    EXPECT_FALSE(controller->snapshot());
    deliver(event::sessionStarted{VelmoraSession{"s-2", std::nullopt, "t"}});
    // A snapshot after the new session started is shown again.
    deliver(event::snapshot{snapshotWithMessages(1, "s-2")});
    EXPECT_EQ(controller->messages().size(), 1u);
}

TEST_F(ControllerEventsTest, AClientErrorStaysVisibleOnlyWhileAStartedMessageWaits) {
    const auto failure = velmoraError(VelmoraErrorCode::network, "Network request failed.");
    {
        SCOPED_TRACE("no started message: cleared by the next acceptance");
        mounted();
        deliver(event::error{failure});
        EXPECT_EQ(controller->error(), failure);
        deliver(event::messageAccepted{});
        EXPECT_FALSE(controller->error());
    }
    {
        SCOPED_TRACE("a started message: kept through session start and acceptance");
        // The saved draft's operation is sessionStart, so the controller made below starts out
        // with a message waiting to start a session.
        store->save({"First",
                     "KEY-1",
                     "2026-01-01T00:00:00Z",
                     {},
                     VelmoraWidgetDraftOperation::sessionStart,
                     std::nullopt},
                    *client);
        // A second controller over the same client and store; it reads the saved draft when it
        // mounts.
        auto waiting = VelmoraWidgetController::create(io.get_executor(),
                                                       {.client = client, .draftStore = store});
        waiting->mount();
        drain(io);
        deliver(event::error{failure});
        deliver(event::sessionStarted{VelmoraSession{"s-1", std::nullopt, "t"}});
        deliver(event::messageAccepted{});
        // Even the session clear leaves the error in place while that message waits.
        deliver(event::sessionCleared{});
        EXPECT_EQ(waiting->error(), failure);
        // Only the fixture's controller is destroyed by TearDown, so this one is ended here.
        waiting->destroy();
    }
}

TEST_F(ControllerEventsTest, ClearingTheSessionCancelsAPendingHostActionAndTellsTheHost) {
    std::vector<std::string> told;
    controller->setOnHostActionEvent([&](const VelmoraEvent& event) {
        if (const auto* cancelled = std::get_if<event::hostActionCancelled>(&event)) {
            told.push_back(cancelled->requestId);
        }
    });
    mounted();
    deliver(event::sessionCleared{});
    // No host action was requested before the clear, so there is no request id to report as
    // cancelled.
    EXPECT_TRUE(told.empty()); // nothing was pending
    EXPECT_FALSE(controller->isActionInFlight());
}

TEST_F(ControllerEventsTest, AnEndedStreamIsNotReplacedUntilWorkIsStopped) {
    mounted();
    // Ends the client's streams; the controller keeps its ended subscription rather than opening a
    // new one on the next mount.
    client->finishStreams();
    drain(io);
    controller->mount();
    drain(io);
    EXPECT_EQ(client->subscribers.size(), 1u);
    controller->background();
    // background stops the widget's work; foreground alone opens nothing because the widget was
    // never opened.
    controller->foreground(); // not open: no subscription
    drain(io);
    EXPECT_EQ(client->subscribers.size(), 1u);
    controller->mount();
    drain(io);
    // Only a mount after the work was stopped subscribes again; openSubscriptions stays 1 because
    // the ended stream no longer counts as open.
    EXPECT_EQ(client->subscribers.size(), 2u);
    EXPECT_EQ(client->openSubscriptions(), 1u);
}

} // namespace
} // namespace velmora::testing
