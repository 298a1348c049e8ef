#include "controller/widget_controller_core.hpp"

#include <utility>

// The published state of host actions and the host's event callback.

namespace velmora {

const std::optional<VelmoraHostActionResult>& VelmoraWidgetController::hostActionResult() const {
    return core_->hostActions().hostActionResult;
}

const std::optional<std::string>& VelmoraWidgetController::hostActionResultActionID() const {
    return core_->hostActions().hostActionResultActionID;
}

const std::optional<std::string>& VelmoraWidgetController::activeHostActionRequestId() const {
    return core_->hostActions().activeHostActionRequestId;
}

const VelmoraWidgetController::HostActionEventCallback&
VelmoraWidgetController::onHostActionEvent() const {
    return core_->hostActions().onHostActionEvent;
}

void VelmoraWidgetController::setOnHostActionEvent(HostActionEventCallback callback) {
    core_->hostActions().onHostActionEvent = std::move(callback);
}

} // namespace velmora
