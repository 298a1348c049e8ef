#pragma once

#include "velmora/widget_configuration.hpp"
#include "velmora/widget_content.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::detail {

struct WidgetAppearanceResponseConfig;

/// The widget's configuration and help content, as last loaded. On the strand.
class WidgetSettings {
public:
    const std::optional<VelmoraWidgetContentSnapshot>& content() const { return content_; }
    /// Moves when a reset drops the content, so that a load begun before it is not adopted.
    std::int64_t contentGeneration() const { return contentGeneration_; }
    bool automaticAiAvailable() const { return automaticAiAvailable_; }
    const std::vector<VelmoraWidgetChannel>& channels() const { return channels_; }
    const std::optional<VelmoraWidgetNavigation>& navigation() const { return navigation_; }
    const std::optional<VelmoraWidgetAvailability>& availability() const { return availability_; }
    const std::optional<VelmoraWidgetVoiceSettings>& voiceSettings() const {
        return voiceSettings_;
    }
    const std::optional<std::string>& workspacePublicName() const { return workspacePublicName_; }

    /// Keeps what the client needs of a loaded configuration.
    void adoptConfiguration(const WidgetAppearanceResponseConfig& config);
    void adoptContent(VelmoraWidgetContentSnapshot content) { content_ = std::move(content); }
    /// Drops the content, and with it every load begun before (a reset).
    void dropContent() {
        ++contentGeneration_;
        content_.reset();
    }

private:
    std::optional<VelmoraWidgetContentSnapshot> content_;
    std::int64_t contentGeneration_ = 0;
    bool automaticAiAvailable_ = false;
    std::vector<VelmoraWidgetChannel> channels_;
    std::optional<VelmoraWidgetNavigation> navigation_;
    std::optional<VelmoraWidgetAvailability> availability_;
    std::optional<VelmoraWidgetVoiceSettings> voiceSettings_;
    std::optional<std::string> workspacePublicName_;
};

} // namespace velmora::detail
