#include "controller/controller_facilities.hpp"
#include "controller/drafts/drafts.hpp"

#include "detail/text/text.hpp"

#include <utility>

// What a send takes out of the composer and what it gives back. The started message keeps the
// exact text, key and start time until the service has it, so a repeated send is recognised.

namespace velmora::detail {

const std::string& ControllerDrafts::textToSend() const {
    return started_ ? started_->text : published_.draft;
}

bool ControllerDrafts::storePendingFirstDraftForSend(VelmoraWidgetDraftState pending,
                                                     bool keepComposer) {
    std::string composer = published_.draft;
    const bool composerShowedStarted = composerShowsStarted_;
    auto previous = started_;
    const bool previousUnsent = unsentStart_;
    if (!keepComposer) {
        setText({});
    }
    if (!started_) {
        // A new message: nothing has gone out under its key yet.
        unsentStart_ = pending.operation == VelmoraWidgetDraftOperation::sessionStart;
    }
    started_ = std::move(pending);
    if (persistDraft()) {
        return true;
    }
    // Nothing was sent and the message is not durable: it goes back where the user left it.
    started_ = std::move(previous);
    unsentStart_ = previousUnsent;
    setText(std::move(composer));
    composerShowsStarted_ = composerShowedStarted;
    return false;
}

bool ControllerDrafts::unsentMessageBringsSessionBack() const {
    // A start that never went to the client brings nothing back: the client holds no copy.
    return started_ && !unsentStart_ &&
           (!started_->targetSessionId || !text::trimmed(published_.draft).empty());
}

std::optional<VelmoraError> ControllerDrafts::keepStartedMessage(VelmoraWidgetDraftState message) {
    if (started_ == message && !unsentStart_) {
        return std::nullopt; // stored so already
    }
    auto previous = std::exchange(started_, std::move(message));
    const bool previousUnsent = std::exchange(unsentStart_, false);
    if (persistDraft()) {
        return std::nullopt;
    }
    // Not stored as it is about to go: it does not go, and stays what it was.
    started_ = std::move(previous);
    unsentStart_ = previousUnsent;
    return core_.error();
}

bool ControllerDrafts::takeDeliveredMessage() {
    // A close puts the started message back into the composer; once delivered, that copy goes.
    // What the visitor typed stays, even the very same words.
    const bool composerShowsTheMessage = started_ && composerShowsStarted_;
    core_.publish(VelmoraWidgetProperty::pendingAttachments, published_.pendingAttachments,
                  std::vector<VelmoraAttachmentDraft>{});
    started_.reset();
    unsentStart_ = false;
    prefill_.reset();
    removeStored();
    return composerShowsTheMessage;
}

void ControllerDrafts::saveTypedText() {
    if (!published_.draft.empty()) {
        persistDraft();
    }
}

void ControllerDrafts::forgetSentMessage() {
    if (published_.pendingAttachments.empty()) {
        started_.reset();
        unsentStart_ = false;
        persistDraft(); // removes the sent message, keeps what was typed meanwhile
    }
}

void ControllerDrafts::restoreStartedMessage(VelmoraWidgetDraftState message) {
    started_ = std::move(message);
    unsentStart_ = false;
    showStartedInComposer();
    persistDraft();
}

void ControllerDrafts::giveBackFailedMessage(const std::string& text,
                                             const VelmoraWidgetDraftState& message,
                                             bool keepStarted, bool wentOut) {
    setText(text);
    if (!keepStarted) {
        started_.reset();
        unsentStart_ = false;
    } else if (!started_) {
        started_ = message;
        unsentStart_ = !wentOut && message.operation == VelmoraWidgetDraftOperation::sessionStart;
    }
    composerShowsStarted_ = started_.has_value();
    persistDraft();
}

void ControllerDrafts::giveBackDroppedMessage(const std::string& key, const std::string& text) {
    if (started_ && started_->idempotencyKey == key) {
        const auto dropped = *started_;
        giveBackFailedMessage(dropped.text, dropped, false, true);
    } else if (!started_ && published_.draft.empty() && !text.empty()) {
        setText(text);
        persistDraft();
    }
}

} // namespace velmora::detail
