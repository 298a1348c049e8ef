/*
 * Read-only accessors for the controller's voice values, taken from what ControllerVoice last
 * published; availability also needs an attached capability.
 */
#include "controller/widget_controller_core.hpp"

#include <utility>

// The published voice state.

namespace velmora {

std::optional<VelmoraVoiceCapabilityState> VelmoraWidgetController::voiceState() const {
    return core_->voice().published().state;
}

bool VelmoraWidgetController::voiceEnabledByServer() const {
    return core_->voice().published().enabledByServer;
}

bool VelmoraWidgetController::voiceAvailable() const {
    return core_->voice().available();
}

} // namespace velmora
