/*
 * Drives a widget controller through its lifecycle against a scripted client, with the widget
 * configuration held loading so that only the lifecycle shows. A fixture helper builds a
 * controller with unsaved composer text and moves it to a starting state; the table test then
 * applies one operation and checks the resulting flags, the client's open subscriptions, the names
 * of the notifications published in order, and whether the draft was saved. Further cases cover
 * what close and destroy keep or drop, stopping an attached voice, the host close callback after
 * destroy, and releasing a controller whose work has ended or never ran.
 */
#include "controller/controller_test_access.hpp"
#include "controller_test_support.hpp"

namespace velmora::testing {
namespace {

/// A voice capability that records its stops; its state after a stop is `idle`.
class RecordingVoice final : public VelmoraVoiceCapability {
public:
    // Counts calls to stop(); closing an open widget is expected to make exactly one.
    int stops = 0;
    // Starts connected so attaching the capability publishes connected, and a stop visibly moves
    // the published state to idle.
    VelmoraVoiceCapabilityState current = VelmoraVoiceCapabilityState::connected;
    VelmoraVoiceCapabilityState state() const override { return current; }
    bool isMuted() const override { return false; }
    // An empty stream: the state never changes by itself, only through stop().
    AsyncStream<VelmoraVoiceCapabilityState> stateUpdates() override { return {}; }
    void stop() override {
        ++stops;
        current = VelmoraVoiceCapabilityState::idle;
    }
    void setMuted(bool) override {}

protected:
    // Both completions run at once with nullptr, so start and barge-in finish without waiting on
    // anything.
    void initiateStart(VelmoraVoiceCompletion completion) override {
        std::move(completion)(nullptr);
    }
    void initiateBargeIn(VelmoraVoiceCompletion completion) override {
        std::move(completion)(nullptr);
    }
};

// The starting states that reach() can produce before a step's operation runs.
enum class From { built, mounted, open, background, destroyed };

struct Step {
    const char* name;
    From from;
    // Applied once, after reach() has settled the controller in `from`.
    std::function<void(VelmoraWidgetController&)> operation;
    // Expected afterwards; a new subscription's first event is the client's loading state.
    bool mounted, open, foreground, subscribed;
    // The notification names expected in publication order; an empty list means the operation
    // publishes nothing.
    std::vector<std::string> notified;
    // In the table only the two close rows expect true, so close is the operation that saves the
    // composer.
    bool draftStored; // the composer text "typed" is in the store
};

class ControllerLifecycleTest : public ::testing::Test {
protected:
    // Nothing posted runs until drain(io), which is what lets each test decide when the
    // controller's tasks and loads proceed.
    asio::io_context io;
    // Shared by every step of the table test; the loop clears its subscribers and the stored draft
    // before each step.
    std::shared_ptr<ScriptedWidgetClient> client = std::make_shared<ScriptedWidgetClient>();
    std::shared_ptr<VelmoraWidgetDraftStore> store = std::make_shared<VelmoraWidgetDraftStore>();
    // The widget configuration stays loading: these tests are about the lifecycle alone.
    Gate configuration;

    // The scripted loads are fixed for all tests of this fixture.
    ControllerLifecycleTest() {
        // Waits on a gate these tests never open, so the appearance load never finishes and
        // isLoadingConfiguration stays true.
        client->onLoadWidgetAppearance = [this]() -> asio::awaitable<JSONValue::Object> {
            co_await configuration.wait();
            co_return JSONValue::Object{};
        };
        // Empty help content arrives at once, which is why the open rows list "content",
        // "helpError" and "isInitialNavigationResolved".
        client->onLoadWidgetContent = []() -> asio::awaitable<VelmoraWidgetContentSnapshot> {
            co_return VelmoraWidgetContentSnapshot{};
        };
    }

    // Builds a controller over the shared client and store and brings it to `from`, draining
    // before returning so that notifications of reaching the state are over before a test starts
    // logging.
    std::shared_ptr<VelmoraWidgetController> reach(From from) {
        auto controller = VelmoraWidgetController::create(io.get_executor(),
                                                          {.client = client, .draftStore = store});
        // Set without saving, so a stored draft afterwards shows that the step's operation saved
        // it.
        controller->setDraft("typed"); // in the composer, not saved
        switch (from) {
        case From::built:
            break;
        case From::mounted:
            controller->mount();
            break;
        case From::open:
            controller->open();
            break;
        case From::background:
            // The background state is an opened widget sent to the background, so foregrounding it
            // restarts that widget's content load.
            controller->open();
            controller->background();
            break;
        case From::destroyed:
            controller->destroy();
            break;
        }
        // Without this drain, the subscription and loads posted by mount or open would run during
        // the step and their notifications would land in its log.
        drain(io);
        return controller;
    }
};

TEST_F(ControllerLifecycleTest, EachOperationFromEachState) {
    // Turns a parameterless member function pointer into the step's operation.
    auto op = [](void (VelmoraWidgetController::*f)()) {
        return [f](VelmoraWidgetController& c) { (c.*f)(); };
    };
    using C = VelmoraWidgetController;
    // Columns after the operation: mounted, open, foreground, subscribed, notified, draftStored.
    // For example "close a never opened widget" expects not mounted and no subscription, yet still
    // lists the notifications of stopping work.
    const Step steps[] = {
        {"mount from built",
         From::built,
         op(&C::mount),
         true,
         false,
         true,
         true,
         {"isMounted", "loadingState"},
         false},
        {"mount again", From::mounted, op(&C::mount), true, false, true, true, {}, false},
        {"open from built",
         From::built,
         op(&C::open),
         true,
         true,
         true,
         true,
         // The loads start: the configuration stays loading, the published state is read and
         // the help content arrives.
         {"isMounted", "isOpen", "isLoadingConfiguration", "content", "availability",
          "workspacePublicName", "screen", "isInitialNavigationResolved", "content", "helpError",
          "isInitialNavigationResolved", "loadingState"},
         false},
        {"open from mounted",
         From::mounted,
         op(&C::open),
         true,
         true,
         true,
         true,
         {"isOpen", "isLoadingConfiguration", "content", "availability", "workspacePublicName",
          "screen", "isInitialNavigationResolved", "content", "helpError",
          "isInitialNavigationResolved"},
         false},
        {"open again", From::open, op(&C::open), true, true, true, true, {}, false},
        {"close from open",
         From::open,
         op(&C::close),
         true,
         false,
         true,
         false,
         {"isOpen", "voiceState", "isActionInFlight", "activeHostActionRequestId",
          "isActionInFlight", "hostActionResult", "hostActionResultActionID"},
         true},
        {"close a never opened widget",
         From::built,
         op(&C::close),
         false,
         false,
         true,
         false,
         {"isOpen", "voiceState", "isActionInFlight", "activeHostActionRequestId",
          "isActionInFlight", "hostActionResult", "hostActionResultActionID"},
         true},
        {"background from open",
         From::open,
         op(&C::background),
         true,
         true,
         false,
         false,
         {"isForeground", "voiceState", "isActionInFlight", "activeHostActionRequestId",
          "isActionInFlight", "hostActionResult", "hostActionResultActionID"},
         false},
        {"background again",
         From::background,
         op(&C::background),
         true,
         true,
         false,
         false,
         {},
         false},
        {"foreground an open widget",
         From::background,
         op(&C::foreground),
         true,
         true,
         true,
         true,
         // The help content load that the background cut short runs again.
         {"isForeground", "isLoadingConfiguration", "content", "content", "helpError",
          "isInitialNavigationResolved", "loadingState"},
         false},
        {"foreground while in the foreground",
         From::open,
         op(&C::foreground),
         true,
         true,
         true,
         true,
         {},
         false},
        {"foreground a mounted widget",
         From::mounted,
         op(&C::foreground),
         true,
         false,
         true,
         true,
         {},
         false},
        {"destroy an open widget",
         From::open,
         op(&C::destroy),
         false,
         false,
         true,
         false,
         {"isOpen", "isMounted", "voiceState", "isActionInFlight", "activeHostActionRequestId",
          "isActionInFlight", "hostActionResult", "hostActionResultActionID", "pendingAttachments",
          "draft"},
         false},
        {"open after destroy", From::destroyed, op(&C::open), false, false, true, false, {}, false},
        {"mount after destroy",
         From::destroyed,
         op(&C::mount),
         false,
         false,
         true,
         false,
         {},
         false},
        {"foreground after destroy",
         From::destroyed,
         op(&C::foreground),
         false,
         false,
         true,
         false,
         {},
         false},
        {"update the draft after destroy",
         From::destroyed,
         [](C& c) { c.updateDraft("late"); },
         false,
         false,
         true,
         false,
         {},
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Clears what an earlier step's controller left, so each step starts with no saved draft
        // and no subscribers.
        store->clear(*client);
        client->subscribers.clear();
        auto controller = reach(step.from);
        // Attached after reach(), so only the step's own notifications are recorded.
        NotificationLog log(*controller);
        step.operation(*controller);
        drain(io);
        EXPECT_EQ(controller->isMounted(), step.mounted);
        EXPECT_EQ(controller->isOpen(), step.open);
        EXPECT_EQ(controller->isForeground(), step.foreground);
        EXPECT_EQ(detail::WidgetControllerTestAccess::hasEventSubscription(*controller),
                  step.subscribed);
        // A subscribed controller must hold exactly one subscription on the client, and an
        // unsubscribed one none.
        EXPECT_EQ(client->openSubscriptions(), step.subscribed ? 1u : 0u);
        EXPECT_EQ(log.names, step.notified);
        EXPECT_EQ(store->state(*client).has_value(), step.draftStored);
        // Destroyed and drained so this controller's subscription ends before the next step's
        // counts are taken.
        controller->destroy();
        drain(io);
    }
}

// A saved session-start draft with key KEY-1 outlives a later edit: close puts its text back in
// the composer, and the store still holds the same key.
TEST_F(ControllerLifecycleTest, ClosingKeepsAStartedMessageWithItsKeyInTheComposer) {
    store->save({"First message",
                 "KEY-1",
                 "2026-01-01T00:00:00Z",
                 {},
                 VelmoraWidgetDraftOperation::sessionStart,
                 std::nullopt},
                *client);
    auto controller =
        VelmoraWidgetController::create(io.get_executor(), {.client = client, .draftStore = store});
    controller->open();
    // No drain between these calls: open, the edit and close take effect at once, before any
    // posted work runs.
    controller->updateDraft("something else");
    controller->close();
    EXPECT_EQ(controller->draft(), "First message");
    EXPECT_EQ(store->state(*client)->idempotencyKey, "KEY-1");
}

// Destroy empties the composer and removes the saved draft, yet the messages, snapshot and error
// already received stay readable.
TEST_F(ControllerLifecycleTest, DestroyRemovesTheSavedDraftAndKeepsTheTranscript) {
    auto controller = reach(From::open);
    controller->updateDraft("to be dropped");
    // A two-message snapshot and a network error give destroy a transcript and an error to keep.
    client->emit(event::snapshot{snapshotWithMessages(2)});
    client->emit(event::error{velmoraError(VelmoraErrorCode::network, "Network request failed.")});
    drain(io);
    controller->destroy();
    drain(io);
    EXPECT_EQ(controller->draft(), "");
    EXPECT_FALSE(store->state(*client));
    EXPECT_EQ(controller->messages().size(), 2u);
    EXPECT_TRUE(controller->snapshot());
    EXPECT_TRUE(controller->error());
}

// Closing stops the attached voice once and publishes the capability's new idle state; the
// capability stays attached, so voice remains available.
TEST_F(ControllerLifecycleTest, StoppingWorkStopsTheVoiceAndPublishesItsState) {
    auto controller = reach(From::open);
    auto voice = std::make_shared<RecordingVoice>();
    controller->attachVoiceCapability(voice, true);
    EXPECT_EQ(controller->voiceState(), VelmoraVoiceCapabilityState::connected);
    EXPECT_TRUE(controller->voiceAvailable());
    controller->close();
    EXPECT_EQ(voice->stops, 1);
    EXPECT_EQ(controller->voiceState(), VelmoraVoiceCapabilityState::idle);
    EXPECT_TRUE(controller->voiceAvailable()); // still attached
    controller->destroy();
    drain(io);
}

// requestHostClose calls the callback both before and after destroy. The open inside the callback
// takes effect the first time, but after destroy it leaves the widget closed, as the "open after
// destroy" row also expects.
TEST_F(ControllerLifecycleTest, HostCloseIsCalledEvenAfterDestroyAndMayReenter) {
    auto controller = reach(From::open);
    int calls = 0;
    controller->setOnHostClose([&] {
        ++calls;
        controller->open(); // re-entering from the callback is safe
    });
    controller->requestHostClose();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(controller->isOpen());
    controller->destroy();
    controller->requestHostClose();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(controller->isOpen());
    drain(io);
}

// After destroy and dropping the last reference, draining ends the subscription task, which then
// releases the controller and leaves the client with no subscriptions.
TEST_F(ControllerLifecycleTest, ADestroyedControllerIsFreedOnceItsSubscriptionEnds) {
    auto controller = reach(From::open);
    std::weak_ptr<VelmoraWidgetController> weak = controller;
    controller->destroy();
    controller.reset();
    drain(io);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(client->openSubscriptions(), 0u);
}

// Mount only posts the subscription, and the posted task does not keep the controller alive:
// dropping the last reference frees it at once, and draining afterwards makes no client call.
TEST_F(ControllerLifecycleTest, AControllerDroppedBeforeItsTaskRanLeavesNothingBehind) {
    auto controller =
        VelmoraWidgetController::create(io.get_executor(), {.client = client, .draftStore = store});
    std::weak_ptr<VelmoraWidgetController> weak = controller;
    controller->mount(); // the subscription is posted, not yet running
    controller.reset();
    EXPECT_TRUE(weak.expired());
    drain(io);
    EXPECT_TRUE(client->calls.empty());
    // Events that would have come later find no one.
    client->emit(event::snapshot{snapshotWithMessages(1)});
    drain(io);
}

} // namespace
} // namespace velmora::testing
