#include "controller/widget_controller_core.hpp"
#include "detail/text/text_key.hpp"

#include <utility>

// Editing the composer and keeping it: the public editing operations, and the drafts' own
// steps of editing, saving and discarding.

namespace velmora {

void VelmoraWidgetController::updateDraft(std::string text) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->drafts().setText(std::move(text));
    core_->drafts().persistDraftInBackground();
    core_->conversation().followSooner(); // the visitor is there: a teammate's reply shows soon
}

void VelmoraWidgetController::clearDraft() {
    const auto self = core_->shared_from_this();
    auto& drafts = core_->drafts();
    if (core_->conversation().published().mutationInFlight || drafts.startedMessage()) {
        return;
    }
    drafts.setText({});
    drafts.dropStartedMessage();
    drafts.forgetPrefill();
    core_->conversation().dismissError();
    drafts.removeStored();
}

void VelmoraWidgetController::cancelPendingDraft() {
    const auto self = core_->shared_from_this();
    core_->drafts().dropStartedMessage();
    core_->drafts().removeStored();
}

void VelmoraWidgetController::discardDraftForSessionReset() {
    const auto self = core_->shared_from_this();
    auto& drafts = core_->drafts();
    core_->advanceLifecycle();
    drafts.markDiscarded();
    core_->conversation().stopPreservingError();
    core_->conversation().interruptWork();
    core_->actions().abandonAction();
    drafts.dropStartedMessage();
    drafts.forgetPrefill();
    drafts.setText({});
    drafts.removeStored();
}

std::optional<VelmoraError>
detail::ControllerDrafts::adoptStore(std::shared_ptr<VelmoraWidgetDraftStore> store) {
    store_ = std::move(store);
    // Nobody observes yet: the stored values are taken without notifications.
    if (auto stored = store_->state(*core_.client())) {
        published_.draft = stored->text;
        published_.pendingAttachments = stored->attachments;
        if (stored->idempotencyKey) {
            // Stored with its key: it may have gone out before the widget ended.
            started_ = std::move(*stored);
            composerShowsStarted_ = true;
        }
    }
    return store_->persistenceError();
}

void detail::ControllerDrafts::setText(std::string text) {
    composerShowsStarted_ = false;
    core_.publish(VelmoraWidgetProperty::draft, published_.draft, std::move(text));
}

void detail::ControllerDrafts::showStartedInComposer() {
    setText(started_->text);
    composerShowsStarted_ = true;
}

void detail::ControllerDrafts::addFile(VelmoraAttachmentDraft file) {
    auto attachments = published_.pendingAttachments;
    attachments.push_back(std::move(file));
    core_.publish(VelmoraWidgetProperty::pendingAttachments, published_.pendingAttachments,
                  std::move(attachments));
    persistDraft();
}

void detail::ControllerDrafts::removeFile(const std::string& id) {
    auto remaining = published_.pendingAttachments;
    // Attachment ids are texts, as the attachment rules keep them apart.
    const detail::text::TextKey removed(id);
    std::erase_if(remaining, [&](const VelmoraAttachmentDraft& entry) {
        return detail::text::TextKey(entry.id) == removed;
    });
    core_.publish(VelmoraWidgetProperty::pendingAttachments, published_.pendingAttachments,
                  std::move(remaining));
    persistDraft();
}

void detail::ControllerDrafts::applyPrefill(VelmoraPrefill prefill) {
    prefill_ = std::move(prefill);
    if (prefill_->message && !prefill_->message->empty()) {
        setText(*prefill_->message);
    }
}

VelmoraWidgetDraftState detail::ControllerDrafts::draftStateToStore() const {
    VelmoraWidgetDraftState state;
    if (started_ && !unsentStart_) {
        state = *started_;
    } else {
        // A start that has not gone out is kept as the text it carries: after a restart it is
        // sent as a new message, into whatever conversation the client then holds.
        state.text = started_ ? started_->text : published_.draft;
    }
    // The composer's files go with it, whichever draft is stored.
    state.attachments = published_.pendingAttachments;
    return state;
}

void detail::ControllerDrafts::persistDraftInBackground() {
    // A keystroke never waits for the disk: the store writes on its own thread, and whatever
    // waits for the draft to be durable (a send, closing) waits for that write first.
    store_->saveInBackground(draftStateToStore(), *core_.client(), core_.executor(),
                             [weak = core_.weakFor(*this)](std::optional<VelmoraError> failure) {
                                 const auto self = weak.lock();
                                 if (!self || self->core_.destroyed()) {
                                     return;
                                 }
                                 if (failure) {
                                     self->showWriteFailure(std::move(*failure));
                                 } else if (!self->store_->persistenceError()) {
                                     self->endWriteFailure(); // the latest write worked
                                 }
                             });
}

bool detail::ControllerDrafts::persistDraft() {
    const VelmoraWidgetDraftState state = draftStateToStore();
    const bool empty = state.text.empty() && state.attachments.empty();
    const auto failure =
        empty ? store_->clear(*core_.client()) : store_->save(state, *core_.client());
    // Only this write's own failure is shown; an earlier one that a later write repaired is not.
    if (failure) {
        showWriteFailure(std::move(*failure));
        return false;
    }
    endWriteFailure();
    return true;
}

void detail::ControllerDrafts::showWriteFailure(VelmoraError failure) {
    shownWriteFailure_ = failure;
    core_.setError(std::move(failure));
}

void detail::ControllerDrafts::endWriteFailure() {
    // Only while it is still the error shown: a send's failure published since stays.
    if (shownWriteFailure_ && core_.error() == shownWriteFailure_) {
        core_.setError(std::nullopt);
    }
    shownWriteFailure_.reset();
}

void detail::ControllerDrafts::saveForClose() {
    if (started_) {
        showStartedInComposer();
    }
    persistDraft();
}

void detail::ControllerDrafts::removeStored() {
    store_->clear(*core_.client());
}

void detail::ControllerDrafts::dropStartedMessage() {
    started_.reset();
    unsentStart_ = false;
    core_.publish(VelmoraWidgetProperty::pendingAttachments, published_.pendingAttachments,
                  std::vector<VelmoraAttachmentDraft>{});
}

} // namespace velmora
