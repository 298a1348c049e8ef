#include "controller/controller_errors.hpp"
#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

// Starting the conversation over: everything of the current session is dropped at once, the
// event subscription is renewed, and then the client is asked to clear its session and its
// stored state. The next session arrives through the client's events.

namespace velmora {

namespace asio = boost::asio;

void VelmoraWidgetController::resetSession() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    core_->hostActions().cancelHostActions();

    ++core_->drafts().generation;
    core_->conversation().preservesMutationError = false;
    core_->drafts().pendingFirstDraft.reset();
    // Details picked from help belong to the conversation being dropped.
    core_->drafts().activePrefill.reset();
    core_->publish(VelmoraWidgetProperty::pendingAttachments, core_->drafts().pendingAttachments,
                   std::vector<VelmoraAttachmentDraft>{});
    core_->drafts().store->clear(*core_->client_);
    setDraft({});

    ++core_->lifecycleGeneration_;
    ++core_->voice().generation;
    detail::cancelAndClear({&core_->conversation().operationTask,
                            &core_->conversation().reconciliationTask, &core_->actions().actionTask,
                            &core_->voice().task});
    core_->publish(VelmoraWidgetProperty::voiceState, core_->voice().state,
                   detail::stopVoice(core_->voice().capability));
    core_->publish(VelmoraWidgetProperty::isActionInFlight, core_->actions().isActionInFlight,
                   false);
    core_->publish(VelmoraWidgetProperty::messages, core_->conversation().messages, std::nullopt);
    core_->publish(VelmoraWidgetProperty::snapshot, core_->conversation().snapshot,
                   std::optional<VelmoraSnapshot>());
    core_->setError(std::nullopt);
    core_->publish(VelmoraWidgetProperty::loadingState, core_->conversation().loadingState,
                   VelmoraLoadingState::idle);

    core_->conversation().sessionResetting =
        true; // snapshots of the old session are not applied any more

    // The new subscription is in place before the client resets, so it hears `sessionCleared`.
    ++core_->conversation().eventSubscriptionGeneration;
    detail::cancelAndClear({&core_->conversation().eventTask});
    core_->conversation().startEventSubscription();

    const std::int64_t lifecycle = core_->lifecycleGeneration_;
    const std::int64_t reset = ++core_->conversation().sessionResetGeneration;
    // Not stored: no close, background or later reset cancels the client's reset.
    core_->startTask([weak = core_->weak_from_this(), lifecycle, reset]() -> asio::awaitable<void> {
        return [](std::weak_ptr<detail::WidgetControllerCore> weak, std::int64_t lifecycle,
                  std::int64_t reset) -> asio::awaitable<void> {
            const auto client = [&] {
                const auto self = weak.lock();
                return self ? self->client_ : nullptr;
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
            if (!self || self->destroyed_) {
                co_return;
            }
            if (failure && self->conversation_.sessionResetGeneration == reset) {
                // The reset did not happen: the transcript must follow the client's session
                // again, so snapshots are applied once more and the conversation is re-read.
                self->conversation_.sessionResetting = false;
                self->conversation_.needsReconcile = true;
            }
            if (self->lifecycleGeneration_ == lifecycle) {
                if (!failure) {
                    self->setError(std::nullopt);
                } else {
                    self->setError(
                        detail::publishedError(failure, "Velmora session reset failed."));
                }
            }
            if (failure && self->conversation_.sessionResetGeneration == reset) {
                self->conversation_.reconcileIfNeeded();
            }
        }(weak, lifecycle, reset);
    });
}

} // namespace velmora
