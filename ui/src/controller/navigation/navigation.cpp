#include "controller/widget_controller_core.hpp"

#include <utility>

// The published configuration and navigation state.

namespace velmora {

bool VelmoraWidgetController::isLoadingConfiguration() const {
    return core_->navigation().isLoadingConfiguration;
}

VelmoraWidgetViewMode VelmoraWidgetController::screen() const {
    return core_->navigation().screen;
}

bool VelmoraWidgetController::messagesAvailable() const {
    return core_->navigation().messagesAvailable;
}

bool VelmoraWidgetController::helpAvailable() const {
    return core_->navigation().helpAvailable;
}

bool VelmoraWidgetController::navigationReady() const {
    return core_->navigation().navigationReady;
}

const std::optional<VelmoraWidgetAvailability>& VelmoraWidgetController::availability() const {
    return core_->navigation().availability;
}

const std::optional<std::string>& VelmoraWidgetController::workspacePublicName() const {
    return core_->navigation().workspacePublicName;
}

bool VelmoraWidgetController::isInitialNavigationResolved() const {
    return core_->navigation().isInitialNavigationResolved;
}

const std::optional<VelmoraError>& VelmoraWidgetController::configurationError() const {
    return core_->navigation().configurationError;
}

} // namespace velmora
