#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"

// After every opening and every return to the foreground the conversation is brought up to
// date once: the current session is read again, or, when the client holds none, resumed. The
// transcript itself arrives through the client's events.

namespace velmora {

namespace asio = boost::asio;

void detail::ControllerConversation::reconcileIfNeeded() {
    if (core_.destroyed() || !core_.isMounted() || !core_.isOpen() || !core_.isForeground() ||
        !needsReconcile_ || published_.mutationInFlight || reconciliationTask_) {
        return;
    }
    needsReconcile_ = false;
    const std::int64_t lifecycle = core_.advanceLifecycle();
    reconciliationTask_ =
        core_.startOwnedTask([weak = core_.weakFor(*this), lifecycle](VelmoraMainTask task) {
            return detail::whilePartLives(weak, &detail::ControllerConversation::runReconciliation,
                                          lifecycle, task);
        });
}

asio::awaitable<void> detail::ControllerConversation::runReconciliation(std::int64_t lifecycle,
                                                                        VelmoraMainTask task) {
    std::exception_ptr failure;
    bool reading = false;
    if (core_.lifecycleGeneration() == lifecycle && core_.isOpen() && core_.isForeground()) {
        try {
            co_await awaitEarlierClientWork(true);
            if (co_await core_.client()->currentSession()) {
                reading = true;
                co_await core_.client()->refresh();
            } else if (drafts_.unsentMessageBringsSessionBack()) {
                // The unsent first message's own send brings the session back.
            } else {
                co_await core_.client()->resumeSession();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure && !isCancellation(failure) && core_.lifecycleGeneration() == lifecycle &&
        !core_.destroyed() && core_.isOpen() && core_.isForeground()) {
        const auto error = detail::publishedError(failure, "Velmora request failed.");
        core_.setError(error);
        if (reading) {
            following_.noteFailedRead(error);
        }
    }
    // A send that started meanwhile made this run stale; it still hands back its own field, or
    // no reconciliation could start again until the widget closes.
    if (reconciliationTask_ == task) {
        reconciliationTask_.reset();
    }
    // A failed read brought no snapshot to start following from: the reads go on regardless.
    followIfWanted();
}

} // namespace velmora
