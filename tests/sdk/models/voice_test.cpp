/*
 * Checks the voice capability model in two parts. The first is the text form of
 * VelmoraVoiceCapabilityState through rawValue, the FromRawValue lookup and the JSON codec. The
 * second is the asynchronous contract a host fulfils by subclassing VelmoraVoiceCapability.
 * FakeVoice stands in for a host: its initiate hooks call their completion before returning, and
 * its private set broadcasts each state change to every stream handed out by stateUpdates. Both
 * coroutine tests run on one io_context, and io.run returns once every spawned coroutine has
 * finished.
 */
#include "velmora/voice.hpp"

#include "detail/json/voice_state_codec.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

namespace asio = boost::asio;

// Each of the eight listed states must map to one hyphenated text and back through both the plain
// lookup and the codec, so a new state needs a row here.
TEST(VelmoraVoiceCapabilityStateTest, TextsRoundTripAndOthersAreRefused) {
    const std::vector<std::pair<VelmoraVoiceCapabilityState, std::string>> cases{
        {VelmoraVoiceCapabilityState::idle, "idle"},
        {VelmoraVoiceCapabilityState::requestingPermission, "requesting-permission"},
        {VelmoraVoiceCapabilityState::starting, "starting"},
        {VelmoraVoiceCapabilityState::connecting, "connecting"},
        {VelmoraVoiceCapabilityState::connected, "connected"},
        {VelmoraVoiceCapabilityState::muted, "muted"},
        {VelmoraVoiceCapabilityState::stopping, "stopping"},
        {VelmoraVoiceCapabilityState::failed, "failed"},
    };
    for (const auto& [state, text] : cases) {
        EXPECT_EQ(rawValue(state), text);
        EXPECT_EQ(velmoraVoiceCapabilityStateFromRawValue(text), state);
        // The encoded value writes as the quoted text, and decoding it with an empty path yields
        // the same state again.
        const auto json = detail::Codec<VelmoraVoiceCapabilityState>::encode(state);
        EXPECT_EQ(detail::writeJSON(json), "\"" + text + "\"");
        EXPECT_EQ(detail::Codec<VelmoraVoiceCapabilityState>::decode(json, ""), state);
    }
    // Matching is exact: the camelCase spelling, a capitalised form, the empty text and a trailing
    // space are all refused, as nullopt from the lookup and as VelmoraDecodingError from the
    // decoder.
    for (const char* text : {"requestingPermission", "Idle", "", "idle "}) {
        EXPECT_EQ(velmoraVoiceCapabilityStateFromRawValue(text), std::nullopt) << text;
        EXPECT_THROW(detail::Codec<VelmoraVoiceCapabilityState>::decode(
                         detail::parseJSON("\"" + std::string(text) + "\""), ""),
                     VelmoraDecodingError);
    }
}

// What a host writes: a capability whose operations complete on the caller's executor.
class FakeVoice final : public VelmoraVoiceCapability {
public:
    explicit FakeVoice(bool failStart) : failStart_(failStart) {}

    VelmoraVoiceCapabilityState state() const override { return state_; }
    bool isMuted() const override { return muted_; }
    // Each call adds a continuation and none is ever removed, so a stream sees only states set
    // after it was requested, and stop finishes every stream handed out.
    AsyncStream<VelmoraVoiceCapabilityState> stateUpdates() override {
        auto [stream, continuation] = makeAsyncStream<VelmoraVoiceCapabilityState>();
        subscribers_.push_back(continuation);
        return std::move(stream);
    }
    // Setting idle before finishing means each subscriber receives idle as its last element; after
    // finish, a reader's next() yields empty and its loop ends.
    void stop() override {
        set(VelmoraVoiceCapabilityState::idle);
        for (auto& subscriber : subscribers_) {
            subscriber.finish();
        }
    }
    void setMuted(bool muted) override {
        muted_ = muted;
        set(muted ? VelmoraVoiceCapabilityState::muted : VelmoraVoiceCapabilityState::connected);
    }

protected:
    // Both branches publish connecting and then the final state before calling the completion, so
    // subscribers already hold connecting and connected, or connecting and failed, when the
    // completion runs.
    void initiateStart(VelmoraVoiceCompletion completion) override {
        set(VelmoraVoiceCapabilityState::connecting);
        // A real capability would finish on a thread of its own; the completion may be called
        // from anywhere.
        if (failStart_) {
            set(VelmoraVoiceCapabilityState::failed);
            // This exception_ptr is what the awaited start() rethrows, as
            // AFailedStartThrowsIntoTheCoroutine expects.
            std::move(completion)(std::make_exception_ptr(std::runtime_error("no microphone")));
        } else {
            set(VelmoraVoiceCapabilityState::connected);
            std::move(completion)(nullptr);
        }
    }
    // Barge-in changes no state, so it adds nothing to any stream.
    void initiateBargeIn(VelmoraVoiceCompletion completion) override {
        std::move(completion)(nullptr);
    }

private:
    void set(VelmoraVoiceCapabilityState state) {
        state_ = state;
        for (auto& subscriber : subscribers_) {
            subscriber.yield(state);
        }
    }

    bool failStart_;
    bool muted_ = false;
    VelmoraVoiceCapabilityState state_ = VelmoraVoiceCapabilityState::idle;
    std::vector<AsyncStreamContinuation<VelmoraVoiceCapabilityState>> subscribers_;
};

TEST(VelmoraVoiceCapabilityTest, AWidgetFollowsTheStateStreamOfAHostCapability) {
    asio::io_context io;
    auto voice = std::make_shared<FakeVoice>(false);
    std::shared_ptr<VelmoraVoiceCapability> capability = voice;
    // The stream is requested before either coroutine runs, so it sees the very first change,
    // connecting; the initial idle is never published to it.
    auto updates = capability->stateUpdates();
    std::vector<VelmoraVoiceCapabilityState> seen;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            // next() returns an empty optional once stop finishes the stream, which ends this loop
            // and lets io.run return.
            while (auto state = co_await updates.next()) {
                seen.push_back(*state);
            }
        },
        asio::detached);
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await capability->start();
            co_await capability->bargeIn();
            capability->setMuted(true);
            capability->stop();
        },
        [](std::exception_ptr e) { EXPECT_EQ(e, nullptr); });
    io.run();
    // connecting and connected come from start, muted from setMuted(true), idle from stop; bargeIn
    // contributes nothing.
    EXPECT_EQ(seen,
              (std::vector{VelmoraVoiceCapabilityState::connecting,
                           VelmoraVoiceCapabilityState::connected,
                           VelmoraVoiceCapabilityState::muted, VelmoraVoiceCapabilityState::idle}));
    // stop resets the state but not muted_, so isMuted still reports true.
    EXPECT_TRUE(capability->isMuted());
}

TEST(VelmoraVoiceCapabilityTest, AFailedStartThrowsIntoTheCoroutine) {
    asio::io_context io;
    std::shared_ptr<VelmoraVoiceCapability> capability = std::make_shared<FakeVoice>(true);
    std::string failure;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            try {
                co_await capability->start();
            } catch (const std::runtime_error& e) {
                failure = e.what();
            }
        },
        asio::detached);
    io.run();
    EXPECT_EQ(failure, "no microphone");
    // After the exception the capability keeps the failed state that initiateStart published.
    EXPECT_EQ(capability->state(), VelmoraVoiceCapabilityState::failed);
}

} // namespace
} // namespace velmora
