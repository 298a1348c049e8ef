/*
 * Passes the controller's draft reads and edits through to the drafts component; setDraft only
 * publishes the text and does not save it.
 */
#include "controller/widget_controller_core.hpp"

#include <utility>

// The composer's published draft.

namespace velmora {

const std::string& VelmoraWidgetController::draft() const {
    return core_->drafts().published().draft;
}

const std::vector<VelmoraAttachmentDraft>& VelmoraWidgetController::pendingAttachments() const {
    return core_->drafts().published().pendingAttachments;
}

void VelmoraWidgetController::setDraft(std::string text) {
    core_->drafts().setText(std::move(text));
}

std::optional<std::string> VelmoraWidgetController::pendingFirstDraftText() const {
    const auto& started = core_->drafts().startedMessage();
    // With no started send there is no first draft; otherwise its text may differ from the
    // composer's.
    if (!started) {
        return std::nullopt;
    }
    return started->text;
}

} // namespace velmora
