#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"

#include "detail/text/text.hpp"

// After every opening and every return to the foreground the conversation is brought up to
// date once: the current session is read again, or, when the client holds none, resumed. The
// transcript itself arrives through the client's events.

namespace velmora {

namespace asio = boost::asio;

void detail::ControllerConversation::reconcileIfNeeded() {
    if (core_.destroyed_ || !core_.isMounted_ || !core_.isOpen_ || !core_.isForeground_ ||
        !needsReconcile || mutationInFlight || reconciliationTask) {
        return;
    }
    needsReconcile = false;
    const std::int64_t lifecycle = ++core_.lifecycleGeneration_;
    reconciliationTask =
        core_.startOwnedTask([weak = core_.weak_from_this(), lifecycle](VelmoraMainTask task) {
            return detail::whileComponentLives<&detail::WidgetControllerCore::conversation_>(
                weak, &detail::ControllerConversation::runReconciliation, lifecycle, task);
        });
}

asio::awaitable<void> detail::ControllerConversation::runReconciliation(std::int64_t lifecycle,
                                                                        VelmoraMainTask task) {
    std::exception_ptr failure;
    if (core_.lifecycleGeneration_ == lifecycle && core_.isOpen_ && core_.isForeground_) {
        try {
            if (co_await core_.client_->currentSession()) {
                co_await core_.client_->refresh();
            } else if (core_.drafts_.pendingFirstDraft &&
                       (!core_.drafts_.pendingFirstDraft->targetSessionId ||
                        !detail::text::trimmed(core_.drafts_.draft).empty())) {
                // The unsent first message's own send brings the session back.
            } else {
                co_await core_.client_->resumeSession();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure && !isCancellation(failure) && core_.lifecycleGeneration_ == lifecycle &&
        !core_.destroyed_ && core_.isOpen_ && core_.isForeground_) {
        core_.setError(detail::publishedError(failure, "Velmora request failed."));
    }
    // A send that started meanwhile made this run stale; it still hands back its own field, or
    // no reconciliation could start again until the widget closes.
    if (reconciliationTask == task) {
        reconciliationTask.reset();
    }
}

} // namespace velmora
