#pragma once

#include "velmora/export.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/widget_raw_appearance.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Whether the design forces reduced motion; travels as "system" or "always".
enum class VelmoraWidgetReducedMotionMode { system, always };

VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraWidgetReducedMotionMode mode) noexcept;

/// The mode whose text equals `text` exactly (case-sensitive, untrimmed), or nothing.
VELMORA_SDK_EXPORT std::optional<VelmoraWidgetReducedMotionMode>
velmoraWidgetReducedMotionModeFromRawValue(std::string_view text) noexcept;
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetReducedMotionMode& value);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetReducedMotionMode
decodeJSON<VelmoraWidgetReducedMotionMode>(std::string_view json);

/// The profile's launcher and panel wishes; allowed values are checked by resolution.
struct VELMORA_SDK_EXPORT VelmoraWidgetPresentationInput {
    std::optional<bool> launcherVisible;
    std::optional<bool> hideLauncherOnOpen;
    std::optional<std::string> panelPresentation; ///< "floating", "fullscreen" or "embedded"

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetPresentationInput&,
                                              const VelmoraWidgetPresentationInput&);
};

/// The launcher and panel presentation with defaults applied.
struct VELMORA_SDK_EXPORT VelmoraWidgetPresentation {
    bool launcherVisible = true;
    bool hideLauncherOnOpen = true;
    std::string panelPresentation = "floating";

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetPresentation&,
                                              const VelmoraWidgetPresentation&);
};

/// What one platform changes of the design. Texts hold allowed values that resolution checks.
struct VELMORA_SDK_EXPORT VelmoraWidgetPlatformOverride {
    /// Insets in CSS pixels, each 0 to 100.
    struct SafeArea {
        std::optional<double> topPx;
        std::optional<double> rightPx;
        std::optional<double> bottomPx;
        std::optional<double> leftPx;

        friend VELMORA_SDK_EXPORT bool operator==(const SafeArea&, const SafeArea&);
    };

    struct Keyboard {
        std::optional<std::string> resizeMode; ///< "resize", "pan" or "overlay"
        std::optional<bool> dismissOnSubmit;

        friend VELMORA_SDK_EXPORT bool operator==(const Keyboard&, const Keyboard&);
    };

    struct Navigation {
        std::optional<std::string> presentation;  ///< "modal", "push" or "embedded"
        std::optional<std::string> closeBehavior; ///< "dismiss", "pop" or "hidden"

        friend VELMORA_SDK_EXPORT bool operator==(const Navigation&, const Navigation&);
    };

    std::optional<VelmoraWidgetRawAppearanceV2> appearance;
    std::optional<SafeArea> safeArea;
    std::optional<Keyboard> keyboard;
    std::optional<Navigation> navigation;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetPlatformOverride&,
                                              const VelmoraWidgetPlatformOverride&);
};

/// A design profile (schema version 2) as it travels in JSON. Only the schema version and the
/// locale are required; resolution checks the values and fills the gaps.
struct VELMORA_SDK_EXPORT VelmoraWidgetExperienceInput {
    std::int64_t schemaVersion = 0;
    std::string locale;
    std::optional<VelmoraWidgetRawAppearanceV2> appearance;
    /// Keyed by platform text ("web", "ios", ...).
    std::optional<std::map<std::string, VelmoraWidgetPlatformOverride>> platformOverrides;
    std::optional<VelmoraWidgetPresentationInput> presentation;
    std::optional<std::string> reducedMotion; ///< "system" or "always"
    /// Copy key to text, laid over the locale's texts.
    std::optional<std::map<std::string, std::string>> copy;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetExperienceInput&,
                                              const VelmoraWidgetExperienceInput&);
};

VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetPresentationInput& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetPresentation& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetPlatformOverride::SafeArea& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetPlatformOverride::Keyboard& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetPlatformOverride::Navigation& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetPlatformOverride& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetExperienceInput& value);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetPresentationInput
decodeJSON<VelmoraWidgetPresentationInput>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetPresentation
decodeJSON<VelmoraWidgetPresentation>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetPlatformOverride::SafeArea
decodeJSON<VelmoraWidgetPlatformOverride::SafeArea>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetPlatformOverride::Keyboard
decodeJSON<VelmoraWidgetPlatformOverride::Keyboard>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetPlatformOverride::Navigation
decodeJSON<VelmoraWidgetPlatformOverride::Navigation>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetPlatformOverride
decodeJSON<VelmoraWidgetPlatformOverride>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetExperienceInput
decodeJSON<VelmoraWidgetExperienceInput>(std::string_view json);

} // namespace velmora
