#include "controller/controller_errors.hpp"
#include "controller/widget_controller_core.hpp"

#include <algorithm>

// Starting the conversation over: everything of the current session is dropped at once, the
// event subscription is renewed, and then the client is asked to clear its session and its
// stored state. The next session arrives through the client's events.

namespace velmora {

namespace asio = boost::asio;

void VelmoraWidgetController::resetSession() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->hostActions().cancelHostActions();

    auto& drafts = core_->drafts();
    drafts.markDiscarded();
    core_->conversation().stopPreservingError();
    drafts.dropStartedMessage();
    // The visitor details picked in help stay for the conversation that starts next.
    drafts.removeStored();
    drafts.setText({});

    core_->advanceLifecycle();
    core_->conversation().stopWork();
    core_->voice().stopCapability();
    core_->actions().stopAction();
    core_->conversation().resetConversation();
}

void detail::ControllerConversation::resetConversation() {
    core_.publish(VelmoraWidgetProperty::messages, published_.messages, std::nullopt);
    core_.publish(VelmoraWidgetProperty::snapshot, published_.snapshot, std::nullopt);
    core_.setError(std::nullopt);
    core_.publish(VelmoraWidgetProperty::loadingState, published_.loadingState,
                  VelmoraLoadingState::idle);
    sessionResetting_ = true;
    following_.forgetReplyError();
    cutShort_ = Mutation::none; // the reset drops what it would have sent
    keptFilesShown_.reset();    // and the client what it kept

    // The new subscription is in place before the client resets, so it hears `sessionCleared`.
    ++eventSubscriptionGeneration_;
    stopEventSubscription();
    startEventSubscription();

    const std::int64_t lifecycle = core_.lifecycleGeneration();
    const std::int64_t reset = ++sessionResetGeneration_;
    // Kept only to be waited for: no close, background or later reset cancels the client's
    // reset.
    resetTask_ = core_.startTask([weak = core_.weakFor(*this), lifecycle, reset] {
        return runSessionReset(weak, lifecycle, reset);
    });
}

asio::awaitable<void> detail::ControllerConversation::awaitEarlierClientWork(bool reconciling) {
    // The client refuses its session work while it clears what is stored, and a second change
    // of its session while one runs: a widget opened again (or a message sent) right after a
    // reset, or right back from the background, goes on once those have ended.
    for (;;) {
        std::optional<VelmoraMainTask> running;
        if (resetTask_ && !resetTask_->isFinished()) {
            running = resetTask_;
        } else if (const auto stopped =
                       std::find_if(stoppedReconciliations_.begin(), stoppedReconciliations_.end(),
                                    [](const auto& task) { return !task.isFinished(); });
                   stopped != stoppedReconciliations_.end()) {
            running = *stopped;
        } else if (!reconciling && reconciliationTask_ && !reconciliationTask_->isFinished()) {
            running = reconciliationTask_;
        }
        if (!running) {
            stoppedReconciliations_.clear();
            co_return;
        }
        co_await running->wait();
    }
}

asio::awaitable<void>
detail::ControllerConversation::runSessionReset(std::weak_ptr<ControllerConversation> weak,
                                                std::int64_t lifecycle, std::int64_t reset) {
    // The conversation is held only around the client's reset, which may take long.
    const auto client = [&] {
        const auto self = weak.lock();
        return self ? self->core_.client() : nullptr;
    }();
    if (!client) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await client->resetSession();
    } catch (...) {
        failure = std::current_exception();
    }
    const auto self = weak.lock();
    if (!self || self->core_.destroyed()) {
        co_return;
    }
    // Asked again after `error` is published: its observers may reset once more.
    const auto lastReset = [&] { return self->sessionResetGeneration_ == reset; };
    if (failure && lastReset()) {
        // The reset did not happen: the transcript must follow the client's session again, so
        // snapshots are applied once more and the conversation is re-read.
        self->sessionResetting_ = false;
        self->needsReconcile_ = true;
    }
    if (self->core_.lifecycleGeneration() == lifecycle) {
        self->core_.setError(failure ? std::optional(detail::publishedError(
                                           failure, "Velmora session reset failed."))
                                     : std::nullopt);
    }
    if (failure && lastReset()) {
        self->reconcileIfNeeded();
    }
}

} // namespace velmora
