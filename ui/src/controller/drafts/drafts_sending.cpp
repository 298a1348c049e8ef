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

bool ControllerDrafts::storePendingFirstDraftForSend(VelmoraWidgetDraftState pending) {
    std::string composer = published_.draft;
    auto previous = started_;
    setText({});
    started_ = std::move(pending);
    if (persistDraft()) {
        return true;
    }
    // Nothing was sent and the message is not durable: it goes back where the user left it.
    started_ = std::move(previous);
    setText(std::move(composer));
    return false;
}

bool ControllerDrafts::unsentMessageBringsSessionBack() const {
    return started_ && (!started_->targetSessionId || !text::trimmed(published_.draft).empty());
}

void ControllerDrafts::keepStartedMessage(VelmoraWidgetDraftState message) {
    if (started_ == message) {
        return; // stored so already
    }
    started_ = std::move(message);
    persistDraft();
}

bool ControllerDrafts::takeDeliveredMessage() {
    // A close puts the started message back into the composer; once delivered it is not the
    // visitor's typing.
    const bool composerShowsTheMessage = started_ && published_.draft == started_->text;
    core_.publish(VelmoraWidgetProperty::pendingAttachments, published_.pendingAttachments,
                  std::vector<VelmoraAttachmentDraft>{});
    started_.reset();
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
        persistDraft(); // removes the sent message, keeps what was typed meanwhile
    }
}

void ControllerDrafts::restoreStartedMessage(VelmoraWidgetDraftState message) {
    setText(message.text);
    started_ = std::move(message);
    persistDraft();
}

void ControllerDrafts::giveBackFailedMessage(const std::string& text,
                                             const VelmoraWidgetDraftState& message,
                                             bool keepStarted) {
    setText(text);
    if (!keepStarted) {
        started_.reset();
    } else if (!started_) {
        started_ = message;
    }
    persistDraft();
}

} // namespace velmora::detail
