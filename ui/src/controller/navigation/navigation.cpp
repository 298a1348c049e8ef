#include "controller/widget_controller_core.hpp"

#include <utility>

// The published configuration and navigation state.

namespace velmora {

bool VelmoraWidgetController::isLoadingConfiguration() const {
    return core_->navigation_.isLoadingConfiguration;
}

VelmoraWidgetViewMode VelmoraWidgetController::screen() const {
    return core_->navigation_.screen;
}

bool VelmoraWidgetController::messagesAvailable() const {
    return core_->navigation_.messagesAvailable;
}

bool VelmoraWidgetController::helpAvailable() const {
    return core_->navigation_.helpAvailable;
}

bool VelmoraWidgetController::navigationReady() const {
    return core_->navigation_.navigationReady;
}

const std::optional<VelmoraWidgetAvailability>& VelmoraWidgetController::availability() const {
    return core_->navigation_.availability;
}

const std::optional<std::string>& VelmoraWidgetController::workspacePublicName() const {
    return core_->navigation_.workspacePublicName;
}

bool VelmoraWidgetController::isInitialNavigationResolved() const {
    return core_->navigation_.isInitialNavigationResolved;
}

const std::optional<VelmoraError>& VelmoraWidgetController::configurationError() const {
    return core_->navigation_.configurationError;
}

} // namespace velmora
