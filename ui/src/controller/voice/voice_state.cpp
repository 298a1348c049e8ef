#include "controller/widget_controller_core.hpp"

#include <utility>

// The published voice state.

namespace velmora {

std::optional<VelmoraVoiceCapabilityState> VelmoraWidgetController::voiceState() const {
    return core_->voice().state;
}

bool VelmoraWidgetController::voiceEnabledByServer() const {
    return core_->voice().enabledByServer;
}

bool VelmoraWidgetController::voiceAvailable() const {
    return core_->voice().enabledByServer && core_->voice().capability != nullptr;
}

} // namespace velmora
