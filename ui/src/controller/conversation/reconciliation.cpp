#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"
#include "controller/conversation/failed_send.hpp"

#include <string>

// After every opening and every return to the foreground the conversation is brought up to
// date once: the current session is read again, or, when the client holds none, resumed. The
// transcript itself arrives through the client's events. Files the client keeps to send are
// the client's: the widget asks it which wait, whatever process kept them, and shows them with
// the Try again that finishes them. It never finishes them here: that takes the client's one
// mutation slot, which a host's own send may want while the widget opens.

namespace velmora {

namespace asio = boost::asio;

namespace {

/// The error row's word for files the client keeps: the message they wait with, and whether the
/// composer holds another message (`behind`), which goes once they went. The names are for the
/// host's log.
VelmoraError keptFilesError(const VelmoraPendingAttachmentFiles& kept, bool behind) {
    std::string names;
    for (const auto& name : kept.fileNames) {
        names += (names.empty() ? "" : ", ") + name;
    }
    const VelmoraError error =
        VelmoraError(VelmoraErrorCode::requestInProgress,
                     "The files of a message are kept to send: Try again sends them.")
            .withDetail("Files: " + names + ".");
    if (behind) {
        return error.withSendStage(VelmoraSendStage::kept, true);
    }
    // Once the service named the message only its files wait; else the message waits with them.
    return kept.messageId ? error.withSendStage(VelmoraSendStage::delivered, true)
                          : error.withSendStage(VelmoraSendStage::kept);
}

} // namespace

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
                reading = false;
            } else if (drafts_.unsentMessageBringsSessionBack()) {
                // The unsent first message's own send brings the session back.
            } else {
                (void)co_await core_.client()->resumeSession();
            }
            // After the read: a resume may have given up files of a session replaced since.
            co_await showKeptFiles(lifecycle);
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

asio::awaitable<void> detail::ControllerConversation::showKeptFiles(std::int64_t lifecycle) {
    std::optional<VelmoraPendingAttachmentFiles> kept;
    try {
        kept = co_await core_.client()->pendingAttachmentFiles();
    } catch (...) {
        if (isCancellation(std::current_exception())) {
            throw;
        }
        co_return; // a store that cannot be read fails the send that needs it, and says so
    }
    if (core_.lifecycleGeneration() != lifecycle || core_.destroyed() || !core_.isOpen() ||
        !core_.isForeground()) {
        co_return;
    }
    if (!kept) {
        // Another process finished them, or gave them up (which the client tells).
        if (keptFilesShown_ && core_.error() == keptFilesShown_) {
            dismissError();
        }
        noteFilesFinished();
        co_return;
    }
    const auto& started = drafts_.startedMessage();
    if (started && kept->idempotencyKey && started->idempotencyKey == kept->idempotencyKey) {
        co_return; // the composer's message: its own send (Try again) finishes them
    }
    if (preservesMutationError_ && core_.error() && detail::offersTryAgain(*core_.error())) {
        co_return; // a failed send's own word stays, with the Try again that finishes them too
    }
    const VelmoraError error = keptFilesError(*kept, started.has_value());
    // They wait for the visitor's Try again: no later event of the client hides them.
    preservesMutationError_ = true;
    core_.setError(error);
    keptFilesShown_ = error;
}

} // namespace velmora
