#include "controller/widget_controller_core.hpp"
#include "detail/rules/lock_wait_notice.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>

#include <type_traits>

namespace velmora {

namespace asio = boost::asio;

void detail::ControllerConversation::startEventSubscription() {
    if (eventTask_) {
        return; // one subscription at a time
    }
    const std::int64_t generation = eventSubscriptionGeneration_;
    eventTask_ = core_.startTask([weak = core_.weakFor(*this), generation] {
        return runEventSubscription(weak, generation);
    });
}

asio::awaitable<void> detail::ControllerConversation::runEventSubscription(
    std::weak_ptr<detail::ControllerConversation> weak, std::int64_t generation) {
    // The loop holds the controller for as long as it runs; closing, backgrounding,
    // destroying or a session reset end it.
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    weak.reset();
    AsyncStream<VelmoraEvent> stream;
    try {
        stream = co_await self->core_.client()->events();
    } catch (...) {
        co_return; // the subscription has no failure of its own
    }
    for (bool first = true;; first = false) {
        // The wait's error as a value: ending by cancellation (as every subscription does when
        // the widget goes) unwinds nothing.
        auto [error, event] = co_await stream.next(asio::as_tuple(asio::use_awaitable));
        if (error) {
            co_return; // cancelled
        }
        if (!event) {
            co_return; // the stream ended
        }
        const auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
        if (cancelled != asio::cancellation_type::none || self->core_.destroyed() ||
            self->eventSubscriptionGeneration_ != generation) {
            co_return;
        }
        self->apply(std::move(*event), first);
    }
}

void detail::ControllerConversation::showSnapshot(event::snapshot snapshot) {
    if (published_.snapshot && published_.snapshot->shared() == snapshot.shared()) {
        // The client read nothing new and says so by handing over the snapshot shown: nothing
        // is published, so no view redraws or compares a message.
        followIfWanted();
        return;
    }
    // Both share the client's snapshot: nothing of the conversation is copied.
    const std::optional<event::snapshot> before = published_.snapshot;
    core_.publish(VelmoraWidgetProperty::snapshot, published_.snapshot,
                  std::optional<event::snapshot>(snapshot));
    core_.publish(VelmoraWidgetProperty::messages, published_.messages,
                  std::optional<event::snapshot>(std::move(snapshot)));
    following_.noteSnapshotNews(before ? &before->value() : nullptr, published_.snapshot->value());
}

void detail::ControllerConversation::showDeliveredMessage(event::snapshot snapshot) {
    sessionResetting_ = false;
    showSnapshot(std::move(snapshot));
}

void detail::ControllerConversation::apply(VelmoraEvent event, bool first) {
    std::visit(
        [this, first](auto& payload) {
            using Case = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Case, event::loading>) {
                if (following_.reading() && payload.value == VelmoraLoadingState::loadingMessages) {
                    return; // a read the visitor did not ask for shows no spinner
                }
                if (!first && payload.value == published_.loadingState) {
                    return; // the end of such a read changes nothing on screen
                }
                core_.publish(VelmoraWidgetProperty::loadingState, published_.loadingState,
                              payload.value);
            } else if constexpr (std::is_same_v<Case, event::sessionStarted>) {
                sessionResetting_ = false;
                core_.clearErrorUnlessPreserved();
                voice_.prepareVoiceCapabilityIfNeeded();
            } else if constexpr (std::is_same_v<Case, event::snapshot>) {
                if (sessionResetting_) {
                    return; // a transcript emptied by a reset is not refilled by the old session
                }
                showSnapshot(std::move(payload));
            } else if constexpr (std::is_same_v<Case, event::messageAccepted>) {
                core_.clearErrorUnlessPreserved();
            } else if constexpr (std::is_same_v<Case, event::error>) {
                if (detail::isLockWaitNotice(payload.value)) {
                    return; // the client waits for another process: nothing has failed
                }
                if (const auto& dropped = payload.droppedMessage) {
                    // Given up for good: what the visitor wrote comes back to them.
                    drafts_.giveBackDroppedMessage(dropped->id, dropped->input.text);
                }
                if (published_.mutationInFlight) {
                    return; // the running send or retry reports its own failure
                }
                if (drafts_.startedMessage()) {
                    preservesMutationError_ = true;
                }
                core_.setError(payload.value);
                if (following_.reading() || following_.isFailedRead(payload.value)) {
                    following_.noteErrorAReplyEnds(payload.value);
                }
            } else if constexpr (std::is_same_v<Case, event::sessionCleared>) {
                // A session restored after this (a retry resumes one) is followed again once
                // its conversation arrives.
                stopFollowing();
                hostActions_.cancelHostActions();
                voice_.attach(nullptr, false);
                sessionResetting_ = true;
                core_.publish(VelmoraWidgetProperty::messages, published_.messages, std::nullopt);
                core_.publish(VelmoraWidgetProperty::snapshot, published_.snapshot, std::nullopt);
                core_.clearErrorUnlessPreserved();
            }
            // Host-action events on the client's stream are not the host's: the controller
            // raises its own through `onHostActionEvent`.
        },
        event);
}

} // namespace velmora
