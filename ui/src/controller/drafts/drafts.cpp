#include "controller/widget_controller_core.hpp"

#include <utility>

// The composer's published draft.

namespace velmora {

const std::string& VelmoraWidgetController::draft() const {
    return core_->drafts_.draft;
}

const std::vector<VelmoraAttachmentDraft>& VelmoraWidgetController::pendingAttachments() const {
    return core_->drafts_.pendingAttachments;
}

} // namespace velmora
