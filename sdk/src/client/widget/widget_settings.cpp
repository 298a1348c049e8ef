/*
 * Copies what the client keeps of a decoded widget configuration into the settings, deriving one
 * flag from two of its values.
 */
#include "client/widget/widget_settings.hpp"

#include "detail/json/widget_configuration_response.hpp"

namespace velmora::detail {

void WidgetSettings::adoptConfiguration(const WidgetAppearanceResponseConfig& config) {
    // Both conditions are needed: "ai-only" with aiAvailable false gives false, and so does any
    // other aiMode.
    automaticAiAvailable_ = (config.aiMode == "automatic-allowed" || config.aiMode == "ai-only") &&
                            config.availability.snapshot.aiAvailable;
    channels_ = config.channels;
    navigation_ = config.navigation;
    availability_ = config.availability;
    voiceSettings_ = config.voice;
    workspacePublicName_ = config.workspacePublicName;
}

} // namespace velmora::detail
