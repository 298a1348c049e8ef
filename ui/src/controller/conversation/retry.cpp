#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"

// Retry after a failure: an unsent first message is simply sent again; otherwise the session
// is resumed and whatever the client's outbox still holds goes out again under its own keys
// (the outbox, its keys and its retry rules are the client's). Then the controller waits for
// the reply to what was re-sent, or reads the conversation again.

namespace velmora {

namespace asio = boost::asio;

void VelmoraWidgetController::retry() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->isOpen_ || !core_->isForeground_ ||
        core_->conversation().mutationInFlight) {
        return;
    }
    if (core_->drafts().pendingFirstDraft) {
        send();
        return;
    }
    core_->publish(VelmoraWidgetProperty::mutationInFlight, core_->conversation().mutationInFlight,
                   true);
    const std::int64_t mutation = ++core_->conversation().mutationGeneration;
    core_->publish(VelmoraWidgetProperty::loadingState, core_->conversation().loadingState,
                   VelmoraLoadingState::flushingOutbox);
    const std::int64_t lifecycle = ++core_->lifecycleGeneration_;
    core_->conversation().preservesMutationError = false;
    core_->setError(std::nullopt);
    core_->conversation().operationTask = core_->conversation().startMutationTask(
        mutation, [weak = core_->weakFor(core_->conversation()), mutation, lifecycle] {
            return detail::whilePartLives(weak, &detail::ControllerConversation::runRetry, mutation,
                                          lifecycle);
        });
}

asio::awaitable<void> detail::ControllerConversation::runRetry(std::int64_t mutation,
                                                               std::int64_t lifecycle) {
    std::exception_ptr failure;
    try {
        if (!co_await core_.client()->resumeSession()) {
            throw VelmoraError(VelmoraErrorCode::sessionExpired,
                               "Start or resume a session first.");
        }
        const auto before = co_await core_.client()->currentSnapshot();
        const auto baseline = static_cast<std::int64_t>(before ? before->messages.size() : 0);
        const auto accepted = co_await core_.client()->flushOutbox();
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
        preservesMutationError = true;
        core_.setError(detail::publishedError(failure, "Velmora request failed."));
    }
    finishMutation(mutation);
}

} // namespace velmora
