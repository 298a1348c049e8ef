#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"
#include "controller/conversation/failed_send.hpp"
#include "controller/conversation/sending.hpp"
#include "controller/own_texts.hpp"

// Retry after a failure: an unsent first message is simply sent again; otherwise the session
// is resumed, the files the client keeps are finished (whatever process stored them), and
// whatever the client's outbox still holds goes out again under its own keys (the outbox, its
// keys and its retry rules are the client's). Then the controller waits for the reply to what
// was re-sent, or reads the conversation again.

namespace velmora {

namespace asio = boost::asio;

void VelmoraWidgetController::retry() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed() || !core_->isOpen() || !core_->isForeground() ||
        core_->conversation().published().mutationInFlight) {
        return;
    }
    if (core_->drafts().startedMessage()) {
        send();
        return;
    }
    core_->conversation().startRetry();
}

void detail::ControllerConversation::startRetry() {
    const std::int64_t mutation = claimMutation(Mutation::retry);
    core_.publish(VelmoraWidgetProperty::loadingState, published_.loadingState,
                  VelmoraLoadingState::flushingOutbox);
    const std::int64_t lifecycle = core_.advanceLifecycle();
    dismissError();
    runMutation(mutation, [weak = core_.weakFor(*this), mutation, lifecycle] {
        return detail::whilePartLives(weak, &detail::ControllerConversation::runRetry, mutation,
                                      lifecycle);
    });
}

void detail::ControllerConversation::noteFilesOutcome(const VelmoraError& error) {
    if (detail::whatAFailedSendKeeps(error) == FailedSendKeeps::files) {
        keptFilesShown_ = error;
    } else if (!error.unsentFiles().empty()) {
        keptFilesShown_.reset(); // given up: nothing of them waits
    }
}

asio::awaitable<void> detail::ControllerConversation::finishKeptFiles() {
    std::exception_ptr failure;
    try {
        co_await core_.client()->retryPendingAttachmentSend();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (keptFilesShown_ && core_.error() == keptFilesShown_) {
            dismissError(); // what it told of went
        }
        noteFilesFinished();
        co_return;
    }
    const auto error = detail::velmoraErrorOf(failure);
    if (error && error->code() == VelmoraErrorCode::requestInProgress && !error->sendStage()) {
        co_return; // another live process sends them
    }
    if (error) {
        noteFilesOutcome(*error);
    }
    std::rethrow_exception(failure);
}

asio::awaitable<void> detail::ControllerConversation::runRetry(std::int64_t mutation,
                                                               std::int64_t lifecycle) {
    std::exception_ptr failure;
    // Set once whatever the outbox held went out: a later failure is one of reading.
    bool delivered = false;
    try {
        co_await awaitEarlierClientWork(false);
        if (!co_await core_.client()->resumeSession()) {
            throw VelmoraError(VelmoraErrorCode::sessionExpired,
                               "Start or resume a session first.");
        }
        // Files the client keeps go first, once; what it gives up
        // of them fails the retry, saying so. Another live process sending them finishes them.
        co_await finishKeptFiles();
        const auto before = co_await core_.client()->currentSnapshot();
        const auto baseline = static_cast<std::int64_t>(before ? before->messages.size() : 0);
        const auto accepted = co_await core_.client()->flushOutbox();
        delivered = true;
        if (core_.lifecycleGeneration() == lifecycle && core_.isOpen() && core_.isForeground()) {
            if (!accepted.empty() && co_await core_.client()->shouldWaitForAssistant()) {
                co_await core_.client()->waitForAssistant(30.0, baseline);
            } else {
                co_await core_.client()->refresh();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure) && core_.lifecycleGeneration() == lifecycle &&
        !core_.destroyed()) {
        preservesMutationError_ = true;
        const auto error = detail::publishedError(failure, "Velmora request failed.");
        core_.setError(error);
        if (!error.unsentFiles().empty()) {
            actions_.tellFilesNotSent(
                detail::filesNotSent(error, core_.textLocale()));
        } else if (delivered) {
            // The reply is looked for again while the visitor watches; when it comes, this
            // error goes.
            following_.noteErrorAReplyEnds(error);
        }
    }
    finishMutation(mutation);
}

} // namespace velmora
