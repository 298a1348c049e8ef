#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"
#include "controller/own_texts.hpp"

// After every opening and every return to the foreground the conversation is brought up to
// date once: the current session is read again, or, when the client holds none, resumed. The
// transcript itself arrives through the client's events. Files of a delivered message that the
// client keeps after a failure this widget showed are finished first, so that the read shows
// them; their failure is shown again with its Try again.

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
    std::exception_ptr filesFailure;
    bool reading = false;
    if (core_.lifecycleGeneration() == lifecycle && core_.isOpen() && core_.isForeground()) {
        try {
            co_await awaitEarlierClientWork(true);
            if (co_await core_.client()->currentSession()) {
                filesFailure = co_await finishKeptFilesOnOpening();
                reading = true;
                co_await core_.client()->refresh();
                reading = false;
            } else if (drafts_.unsentMessageBringsSessionBack()) {
                // The unsent first message's own send brings the session back.
            } else if (co_await core_.client()->resumeSession()) {
                filesFailure = co_await finishKeptFilesOnOpening();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A failed read says more of what the visitor sees; the files' failure stays noted.
    const bool filesFailed = !failure && filesFailure;
    if (filesFailed) {
        failure = filesFailure;
    }
    if (failure && !isCancellation(failure) && core_.lifecycleGeneration() == lifecycle &&
        !core_.destroyed() && core_.isOpen() && core_.isForeground()) {
        const auto error = detail::publishedError(failure, "Velmora request failed.");
        if (filesFailed && keptFilesError_) {
            // Kept files wait for the visitor's Try again: no later event of the client hides
            // their error.
            preservesMutationError_ = true;
        }
        core_.setError(error);
        if (reading) {
            following_.noteFailedRead(error);
        } else if (filesFailed && !error.unsentFiles().empty()) {
            actions_.tellFilesNotSent(
                detail::filesNotSent(error, detail::ownTextLocale(*core_.client())));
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
