#include "controller/widget_controller_core.hpp"

#include <utility>

// The composer's published draft.

namespace velmora {

const std::string& VelmoraWidgetController::draft() const {
    return core_->drafts().draft;
}

const std::vector<VelmoraAttachmentDraft>& VelmoraWidgetController::pendingAttachments() const {
    return core_->drafts().pendingAttachments;
}

void VelmoraWidgetController::setDraft(std::string text) {
    core_->publish(VelmoraWidgetProperty::draft, core_->drafts().draft, std::move(text));
}

std::optional<std::string> VelmoraWidgetController::pendingFirstDraftText() const {
    if (!core_->drafts().pendingFirstDraft) {
        return std::nullopt;
    }
    return core_->drafts().pendingFirstDraft->text;
}

} // namespace velmora
