/*
 * The public getters read the core's conversation and fall back to static empty values, so the
 * references they return never dangle when nothing is published. stopWork, interruptWork and
 * stopReconciliation cancel the conversation's tasks, remembering what must be resumed or waited
 * for.
 */
#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

#include <utility>

// The conversation the controller publishes, as the client last reported it, and the small
// steps the other concerns and the lifecycle take on it.

namespace velmora {

namespace {

const std::vector<VelmoraMessage>& noMessages() {
    static const std::vector<VelmoraMessage> none;
    return none;
}

const std::optional<VelmoraSnapshot>& noSnapshot() {
    static const std::optional<VelmoraSnapshot> none;
    return none;
}

} // namespace

const std::vector<VelmoraMessage>& VelmoraWidgetController::messages() const {
    const auto& messages = core_->conversation().published().messages;
    return messages ? messages->value().messages : noMessages();
}

const std::optional<VelmoraSnapshot>& VelmoraWidgetController::snapshot() const {
    const auto& snapshot = core_->conversation().published().snapshot;
    return snapshot ? snapshot->asOptional() : noSnapshot();
}

VelmoraLoadingState VelmoraWidgetController::loadingState() const {
    return core_->conversation().published().loadingState;
}

bool VelmoraWidgetController::mutationInFlight() const {
    return core_->conversation().published().mutationInFlight;
}

detail::ControllerConversation::~ControllerConversation() {
    detail::cancelAndClear({&eventTask_, &operationTask_, &reconciliationTask_});
}

void detail::ControllerConversation::stopEventSubscription() {
    detail::cancelAndClear({&eventTask_});
}

void detail::ControllerConversation::stopWork() {
    // Only a move to the background (open but not in the foreground) marks the running mutation as
    // cut short for resumeCutShortWork; a close drops it.
    if (operationTask_ && core_.isOpen() && !core_.isForeground()) {
        cutShort_ = mutation_;
    }
    detail::cancelAndClear({&operationTask_});
    stopReconciliation();
    stopFollowing();
}

void detail::ControllerConversation::interruptWork() {
    cutShort_ = Mutation::none; // its drafts are discarded
    if (operationTask_) {
        operationTask_->cancel();
    }
    stopReconciliation();
}

void detail::ControllerConversation::stopReconciliation() {
    // Finished stopped reconciliations are pruned first, so the list keeps only those the client
    // may still be carrying out.
    std::erase_if(stoppedReconciliations_, [](const auto& task) { return task.isFinished(); });
    // A cancelled reconciliation that has not finished is kept, so awaitEarlierClientWork can wait
    // until it has really ended.
    if (reconciliationTask_ && !reconciliationTask_->isFinished()) {
        stoppedReconciliations_.push_back(*reconciliationTask_);
    }
    detail::cancelAndClear({&reconciliationTask_});
}

void detail::ControllerConversation::dismissError() {
    preservesMutationError_ = false;
    core_.setError(std::nullopt);
}

void detail::ControllerConversation::showExecutingAction() {
    core_.publish(VelmoraWidgetProperty::loadingState, published_.loadingState,
                  VelmoraLoadingState::executingAction);
}

void detail::ControllerConversation::endExecutingAction() {
    // Only an executingAction state is set back to idle; a loading state that events published
    // meanwhile is left as it is.
    if (published_.loadingState == VelmoraLoadingState::executingAction) {
        core_.publish(VelmoraWidgetProperty::loadingState, published_.loadingState,
                      VelmoraLoadingState::idle);
    }
}

} // namespace velmora
