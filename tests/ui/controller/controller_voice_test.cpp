/*
 * Exercises how the widget controller drives a voice capability that a host supplies. A fixture
 * opens a widget whose session and voice settings allow voice. Each test installs a factory that
 * hands out a scripted TestVoice, either at once or only when the test calls the stored
 * completion. Tests then toggle, mute, background, close or clear the session, calling drain(io)
 * between steps, and check the controller's voice state, error and availability. TestVoice counts
 * stops and records mute requests, and holds each start's completion so the test decides when and
 * how a start ends. It also pushes state updates through stream continuations it keeps.
 */
#include "controller_open_widget_fixture.hpp"

#include <boost/asio/post.hpp>

namespace velmora::testing {
namespace {

using State = VelmoraVoiceCapabilityState;

/// A host's voice capability whose state the test drives: `announce` changes the state and
/// tells every subscriber.
class TestVoice final : public VelmoraVoiceCapability {
public:
    // The value state() returns. announce, stop and setMuted overwrite it, and tests also assign
    // it directly so that the state read after an update can differ from the one the update
    // carried.
    State current = State::idle;
    // Counts stop() calls, so tests can check that the controller stopped the capability, for
    // example exactly once after a close or a cleared session.
    int stops = 0;
    // Every setMuted argument in call order; its size shows whether the controller forwarded a
    // mute request at all.
    std::vector<bool> mutes;
    // One continuation per stateUpdates call; announce yields to each, and the fixture's TearDown
    // finishes each.
    std::vector<AsyncStreamContinuation<State>> subscribers;
    std::exception_ptr startFailure;
    // Holds the completion from initiateStart so the test picks when the start ends and whether it
    // succeeds (nullptr) or fails (an exception). emplace replaces an earlier one, so after a
    // second start only the latest can be completed.
    std::optional<VelmoraVoiceCompletion> pendingStart;

    // current is set before yielding, so a subscriber that reads state() in response sees the
    // announced value.
    void announce(State state) {
        current = state;
        for (const auto& s : subscribers) {
            s.yield(state);
        }
    }

    State state() const override { return current; }
    // Muted is derived from current, so any state other than muted reads as unmuted.
    bool isMuted() const override { return current == State::muted; }
    // Each call creates a fresh stream. The stream goes to the caller and its continuation stays
    // in subscribers for announce and TearDown.
    AsyncStream<State> stateUpdates() override {
        auto [stream, continuation] = makeAsyncStream<State>();
        subscribers.push_back(continuation);
        return std::move(stream);
    }
    // Stopping is synchronous and resets to idle, so the controller reads idle right after calling
    // it.
    void stop() override {
        ++stops;
        current = State::idle;
    }
    void setMuted(bool muted) override {
        mutes.push_back(muted);
        // Unmuting always lands on connected, whatever the state was before muting.
        current = muted ? State::muted : State::connected;
    }

protected:
    void initiateStart(VelmoraVoiceCompletion completion) override {
        // The start is left pending; nothing completes it until the test invokes pendingStart.
        pendingStart.emplace(std::move(completion));
    }
    void initiateBargeIn(VelmoraVoiceCompletion completion) override {
        // Barge-in completes at once with no error.
        std::move(completion)(nullptr);
    }
};

class ControllerVoiceTest : public OpenWidgetFixture {
protected:
    ControllerVoiceTest() {
        // A session and enabled voice settings are both set before any controller opens, because
        // the factory runs only when these allow voice. The default language is "en", which is in
        // the allowed list.
        client->session = VelmoraSession{"s-1", std::nullopt, "token"};
        client->voiceSettings = VelmoraWidgetVoiceSettings{true, "en", {"en", "de"}};
        // The reopening re-reads the session's conversation.
        client->onRefresh = []() -> asio::awaitable<VelmoraSnapshot> {
            // An empty snapshot is enough for the refresh the reopening triggers.
            co_return VelmoraSnapshot{};
        };
    }

    // The observation holds the capability, and the capability its stream.
    void TearDown() override {
        // voice can already be null here, after a test resets it to prove the controller released
        // it.
        if (voice) {
            for (const auto& s : voice->subscribers) {
                s.finish();
            }
        }
        // The base teardown runs only after every stream has been finished.
        OpenWidgetFixture::TearDown();
    }

    /// A factory that hands out `voice` once the test lets it (`finish`), ignoring
    /// cancellation as a host's own work may.
    VelmoraVoiceFactory slowFactory() {
        // The coroutine counts the call, then suspends on async_initiate, whose initiation only
        // stores the handler in finish. It resumes when the test invokes *finish with a
        // capability, even after the controller has closed.
        return [this](std::shared_ptr<VelmoraWidgetClient>, VelmoraWidgetVoiceSettings)
                   -> asio::awaitable<std::shared_ptr<VelmoraVoiceCapability>> {
            ++factoryCalls;
            co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                    void(std::shared_ptr<VelmoraVoiceCapability>)>(
                [this](auto handler) { finish = std::move(handler); }, asio::use_awaitable);
        };
    }
    // Completes on its first resumption with the shared voice, so one drain after setVoiceFactory
    // makes voice available.
    VelmoraVoiceFactory readyFactory() {
        return [this](std::shared_ptr<VelmoraWidgetClient>, VelmoraWidgetVoiceSettings)
                   -> asio::awaitable<std::shared_ptr<VelmoraVoiceCapability>> {
            ++factoryCalls;
            co_return voice;
        };
    }

    // Shared between the test and the controller; dropping the test's reference lets a weak_ptr
    // show whether the controller kept one.
    std::shared_ptr<TestVoice> voice = std::make_shared<TestVoice>();
    int factoryCalls = 0;
    // Empty until slowFactory's initiation runs; resetting it releases the suspended factory's
    // handler.
    std::optional<asio::any_completion_handler<void(std::shared_ptr<VelmoraVoiceCapability>)>>
        finish;
};

TEST_F(ControllerVoiceTest, TheCapabilitysStateStreamIsApplied) {
    auto controller = openController();
    controller->setVoiceFactory(readyFactory());
    drain(io);
    ASSERT_TRUE(controller->voiceAvailable());
    EXPECT_EQ(controller->voiceState(), State::idle);

    // From idle a toggle shows starting synchronously, before the capability has reported
    // anything.
    controller->toggleVoice(); // idle: starts
    EXPECT_EQ(controller->voiceState(), State::starting);
    drain(io);
    voice->announce(State::connecting);
    drain(io);
    EXPECT_EQ(controller->voiceState(), State::connecting);
    voice->current = State::connected;
    // Setting current first means the controller reads connected when the start completes without
    // error.
    std::move (*voice->pendingStart)(nullptr);
    drain(io);
    EXPECT_EQ(controller->voiceState(), State::connected);

    // An element only says "look again": the state read at that moment wins.
    voice->current = State::failed;
    // The yielded value says connected but current says failed; the controller takes the value it
    // reads from state().
    voice->subscribers.back().yield(State::connected);
    drain(io);
    EXPECT_EQ(controller->voiceState(), State::failed);

    // Muting calls setMuted directly, so the new state shows without a drain.
    controller->setVoiceMuted(true);
    EXPECT_EQ(controller->voiceState(), State::muted);
    controller->toggleVoice(); // muted: stops
    EXPECT_EQ(controller->voiceState(), State::idle);
    EXPECT_EQ(voice->stops, 1);
    EXPECT_EQ(voice->mutes, std::vector<bool>{true});

    // In the background nothing is driven, and updates are no longer followed.
    controller->background();
    // Taken after backgrounding, so any later stop would show as a difference.
    const int stops = voice->stops;
    controller->toggleVoice();
    controller->setVoiceMuted(false);
    voice->announce(State::connecting);
    drain(io);
    EXPECT_EQ(voice->stops, stops);
    EXPECT_EQ(voice->mutes.size(), 1u);
    // The capability announced connecting, but the controller still reports idle, so the update
    // was not followed.
    EXPECT_EQ(controller->voiceState(), State::idle);
}

TEST_F(ControllerVoiceTest, AStartThatFailsIsShownAndAStaleStartIsDropped) {
    auto controller = openController();
    controller->setVoiceFactory(readyFactory());
    drain(io);
    controller->toggleVoice();
    drain(io);
    voice->current = State::failed;
    // The capability reports failed and completes the start with an exception; the controller
    // shows both the state and a realtimeUnavailable error.
    std::move (*voice->pendingStart)(std::make_exception_ptr(std::runtime_error("no microphone")));
    drain(io);
    EXPECT_EQ(controller->voiceState(), State::failed);
    ASSERT_TRUE(controller->error());
    EXPECT_EQ(controller->error()->code(), VelmoraErrorCode::realtimeUnavailable);
    EXPECT_EQ(controller->error()->message(), "Voice could not start.");

    // Failed: a toggle starts again; a second toggle while starting stops, and the first
    // start's late answer changes nothing.
    controller->toggleVoice();
    drain(io);
    // pendingStart now holds the second start's completion, because initiateStart replaced the
    // first one.
    controller->toggleVoice();
    EXPECT_EQ(controller->voiceState(), State::idle);
    voice->current = State::connected;
    // Completing that start successfully after the stop leaves the controller at idle.
    std::move (*voice->pendingStart)(nullptr);
    drain(io);
    EXPECT_EQ(controller->voiceState(), State::idle);
}

TEST_F(ControllerVoiceTest, AFactoryThatThrowsIsShownAndAskedAgainLater) {
    int calls = 0;
    auto controller = openController();
    controller->setVoiceFactory(
        [&](std::shared_ptr<VelmoraWidgetClient>, VelmoraWidgetVoiceSettings)
            -> asio::awaitable<std::shared_ptr<VelmoraVoiceCapability>> {
            ++calls;
            throw std::runtime_error("no audio session");
            // Never reached. Its only role is to make the lambda a coroutine, so the throw
            // surfaces when the awaitable runs, not when the factory is called.
            co_return nullptr;
        });
    drain(io);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(controller->error());
    EXPECT_EQ(controller->error()->code(), VelmoraErrorCode::realtimeUnavailable);
    EXPECT_EQ(controller->error()->message(), "Voice capability could not be configured.");
    EXPECT_FALSE(controller->voiceAvailable());
    // No capability means no voice state at all, rather than idle.
    EXPECT_FALSE(controller->voiceState());
    // A session start is the later trigger that runs the factory a second time.
    client->emit(event::sessionStarted{VelmoraSession{"s-1", std::nullopt, "token"}});
    drain(io);
    EXPECT_EQ(calls, 2) << "a later trigger runs the factory again";
}

TEST_F(ControllerVoiceTest, AFactoryThatFinishesAfterTheWidgetClosedHasItsCapabilityStopped) {
    auto controller = openController();
    controller->setVoiceFactory(slowFactory());
    drain(io);
    // finish being set shows the factory is suspended and has not yet handed out a capability.
    ASSERT_TRUE(finish);
    controller->close();
    // Posted, so the completion runs inside drain on the io thread after the close.
    asio::post(io, [this]() mutable { std::move (*finish)(voice); });
    drain(io);
    EXPECT_EQ(voice->stops, 1) << "stopped";
    EXPECT_FALSE(controller->voiceAvailable()) << "and dropped";
    EXPECT_FALSE(controller->voiceState());
    EXPECT_FALSE(controller->error());
    std::weak_ptr<TestVoice> weakVoice = voice;
    finish.reset();
    voice.reset();
    // Once the test releases both the capability and the handler, nothing else owns the
    // capability.
    EXPECT_TRUE(weakVoice.expired()) << "the controller keeps nothing of it";
}

TEST_F(ControllerVoiceTest, TheFactoryRunsOnlyWhenTheServiceAllowsVoice) {
    struct Case {
        const char* name;
        std::optional<VelmoraSession> session;
        std::optional<VelmoraWidgetVoiceSettings> settings;
        int calls;
    };
    const VelmoraSession session{"s-1", std::nullopt, "token"};
    // Voice needs a session, settings that are present and enabled, and a default language that is
    // in the allowed list. The "fr" case fails only on the last of these.
    const Case cases[] = {
        {"available", session, VelmoraWidgetVoiceSettings{true, "en", {"en"}}, 1},
        {"no session", std::nullopt, VelmoraWidgetVoiceSettings{true, "en", {"en"}}, 0},
        {"no settings", session, std::nullopt, 0},
        {"disabled", session, VelmoraWidgetVoiceSettings{false, "en", {"en"}}, 0},
        {"default language not allowed", session, VelmoraWidgetVoiceSettings{true, "fr", {"en"}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case, since the fixture's counter accumulates across controllers.
        factoryCalls = 0;
        client->session = c.session;
        client->voiceSettings = c.settings;
        auto controller = openController();
        controller->setVoiceFactory(readyFactory());
        drain(io);
        EXPECT_EQ(factoryCalls, c.calls);
        EXPECT_EQ(controller->voiceAvailable(), c.calls == 1);
        // Each controller is destroyed and drained before the next case changes the client's
        // session and settings.
        controller->destroy();
        drain(io);
    }
}

TEST_F(ControllerVoiceTest, AClearedSessionStopsAndDropsTheCapability) {
    auto controller = openController();
    controller->setVoiceFactory(readyFactory());
    drain(io);
    ASSERT_TRUE(controller->voiceAvailable());
    // Clearing the session stops the capability and drops it. The server-enabled flag and the
    // voice state then read empty.
    client->emit(event::sessionCleared{});
    drain(io);
    EXPECT_EQ(voice->stops, 1);
    EXPECT_FALSE(controller->voiceAvailable());
    EXPECT_FALSE(controller->voiceEnabledByServer());
    EXPECT_FALSE(controller->voiceState());
}

} // namespace
} // namespace velmora::testing
