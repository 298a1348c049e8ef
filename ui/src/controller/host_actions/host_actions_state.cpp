/*
 * Each accessor goes through the core to the host-actions part on every call and returns a
 * reference into that part's published struct, so later changes show through the same reference
 * while the part lives. The callback pair reads and replaces the event callback stored in that
 * part.
 */
#include "controller/widget_controller_core.hpp"

#include <utility>

// The published state of host actions and the host's event callback.

namespace velmora {

const std::optional<VelmoraHostActionResult>& VelmoraWidgetController::hostActionResult() const {
    return core_->hostActions().published().hostActionResult;
}

const std::optional<std::string>& VelmoraWidgetController::hostActionResultActionID() const {
    return core_->hostActions().published().hostActionResultActionID;
}

const std::optional<std::string>& VelmoraWidgetController::activeHostActionRequestId() const {
    return core_->hostActions().published().activeHostActionRequestId;
}

const VelmoraWidgetController::HostActionEventCallback&
VelmoraWidgetController::onHostActionEvent() const {
    return core_->hostActions().eventCallback();
}

void VelmoraWidgetController::setOnHostActionEvent(HostActionEventCallback callback) {
    core_->hostActions().setEventCallback(std::move(callback));
}

} // namespace velmora
