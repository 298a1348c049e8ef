#include "controller/widget_controller_core.hpp"

#include <utility>

// The published state of host actions and the host's event callback.

namespace velmora {

const std::optional<VelmoraHostActionResult>& VelmoraWidgetController::hostActionResult() const {
    return core_->hostActions_.hostActionResult;
}

const std::optional<std::string>& VelmoraWidgetController::hostActionResultActionID() const {
    return core_->hostActions_.hostActionResultActionID;
}

const std::optional<std::string>& VelmoraWidgetController::activeHostActionRequestId() const {
    return core_->hostActions_.activeHostActionRequestId;
}

const VelmoraWidgetController::HostActionEventCallback&
VelmoraWidgetController::onHostActionEvent() const {
    return core_->hostActions_.onHostActionEvent;
}

void VelmoraWidgetController::setOnHostActionEvent(HostActionEventCallback callback) {
    core_->hostActions_.onHostActionEvent = std::move(callback);
}

} // namespace velmora
