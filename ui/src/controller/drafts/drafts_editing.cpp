#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

namespace velmora {

void VelmoraWidgetController::updateDraft(std::string text) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    setDraft(std::move(text));
    core_->drafts().persistDraftInBackground();
}

void VelmoraWidgetController::clearDraft() {
    const auto self = core_->shared_from_this();
    if (core_->conversation().mutationInFlight || core_->drafts().pendingFirstDraft) {
        return;
    }
    setDraft({});
    core_->drafts().pendingFirstDraft.reset();
    core_->drafts().activePrefill.reset();
    core_->publish(VelmoraWidgetProperty::pendingAttachments, core_->drafts().pendingAttachments,
                   std::vector<VelmoraAttachmentDraft>{});
    core_->conversation().preservesMutationError = false;
    core_->setError(std::nullopt);
    core_->drafts().store->clear(*core_->client_);
}

void VelmoraWidgetController::cancelPendingDraft() {
    const auto self = core_->shared_from_this();
    core_->drafts().pendingFirstDraft.reset();
    core_->publish(VelmoraWidgetProperty::pendingAttachments, core_->drafts().pendingAttachments,
                   std::vector<VelmoraAttachmentDraft>{});
    core_->drafts().store->clear(*core_->client_);
}

void VelmoraWidgetController::discardDraftForSessionReset() {
    const auto self = core_->shared_from_this();
    ++core_->lifecycleGeneration_;
    ++core_->drafts().generation;
    core_->conversation().preservesMutationError = false;
    // The send keeps its handle: its own finishing step releases it and `mutationInFlight`.
    if (core_->conversation().operationTask) {
        core_->conversation().operationTask->cancel();
    }
    detail::cancelAndClear(
        {&core_->conversation().reconciliationTask, &core_->actions().actionTask});
    core_->actions().publishActionInFlight(); // a pending host action keeps its part of the flag
    core_->drafts().pendingFirstDraft.reset();
    core_->drafts().activePrefill.reset();
    core_->publish(VelmoraWidgetProperty::pendingAttachments, core_->drafts().pendingAttachments,
                   std::vector<VelmoraAttachmentDraft>{});
    setDraft({});
    core_->drafts().store->clear(*core_->client_);
}

VelmoraWidgetDraftState detail::ControllerDrafts::draftStateToStore() const {
    VelmoraWidgetDraftState state;
    if (pendingFirstDraft) {
        state = *pendingFirstDraft;
    } else {
        state.text = this->draft;
    }
    // The composer's files go with it, whichever draft is stored.
    state.attachments = pendingAttachments;
    return state;
}

void detail::ControllerDrafts::persistDraftInBackground() {
    // A keystroke never waits for the disk: the store writes on its own thread, and whatever
    // waits for the draft to be durable (a send, closing) waits for that write first.
    this->store->saveInBackground(
        draftStateToStore(), *core_.client(), core_.executor(),
        [weak = core_.weakFor(*this)](std::optional<VelmoraError> failure) {
            const auto self = weak.lock();
            if (failure && self && !self->core_.destroyed()) {
                self->core_.setError(std::move(*failure));
            }
        });
}

bool detail::ControllerDrafts::persistDraft() {
    const VelmoraWidgetDraftState state = draftStateToStore();
    const bool empty = state.text.empty() && state.attachments.empty();
    const auto failure =
        empty ? store->clear(*core_.client()) : store->save(state, *core_.client());
    // Only this write's own failure is shown; an earlier one that a later write repaired is not.
    if (failure) {
        core_.setError(*failure);
        return false;
    }
    return true;
}

bool detail::ControllerDrafts::storePendingFirstDraftForSend(VelmoraWidgetDraftState pending) {
    std::string composer = draft;
    auto previous = pendingFirstDraft;
    core_.owner().setDraft({});
    pendingFirstDraft = std::move(pending);
    if (persistDraft()) {
        return true;
    }
    // Nothing was sent and the message is not durable: it goes back where the user left it.
    pendingFirstDraft = std::move(previous);
    core_.owner().setDraft(std::move(composer));
    return false;
}

} // namespace velmora
