#pragma once

#include "velmora/export.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/widget_color_mode.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Shadow strength of the panel and cards; travels as "none", "soft" or "strong".
enum class VelmoraWidgetShadow { none, soft, strong };

VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraWidgetShadow shadow) noexcept;

/// The shadow whose text equals `text` exactly (case-sensitive, untrimmed), or nothing.
VELMORA_SDK_EXPORT std::optional<VelmoraWidgetShadow>
velmoraWidgetShadowFromRawValue(std::string_view text) noexcept;
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetShadow& value);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetShadow decodeJSON<VelmoraWidgetShadow>(std::string_view json);

/// Nine colours, each "#" and three or six hex digits, kept exactly as written.
struct VELMORA_SDK_EXPORT VelmoraWidgetPalette {
    std::string surface;
    std::string raisedSurface;
    std::string text;
    std::string mutedText;
    std::string border;
    std::string accent;
    std::string onAccent;
    std::string link;
    std::string focus;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetPalette&,
                                              const VelmoraWidgetPalette&);
};

struct VELMORA_SDK_EXPORT VelmoraWidgetTypography {
    std::string fontFamily;
    double fontSizePx = 0; ///< CSS pixels
    double lineHeight = 0; ///< multiple of the font size

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetTypography&,
                                              const VelmoraWidgetTypography&);
};

/// The spacing scale, in CSS pixels.
struct VELMORA_SDK_EXPORT VelmoraWidgetSpacing {
    double xsPx = 0;
    double smPx = 0;
    double mdPx = 0;
    double lgPx = 0;
    double xlPx = 0;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetSpacing&,
                                              const VelmoraWidgetSpacing&);
};

/// Sizes of the launcher and panel, in CSS pixels.
struct VELMORA_SDK_EXPORT VelmoraWidgetMetrics {
    double touchTargetPx = 0;
    double launcherMinHeightPx = 0;
    double panelWidthPx = 0;
    double panelHeightPx = 0;
    double offsetInlinePx = 0;
    double offsetBlockPx = 0;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetMetrics&,
                                              const VelmoraWidgetMetrics&);
};

/// The panel's corner and size as CSS texts ("bottom-right", "384px", "640px").
struct VELMORA_SDK_EXPORT VelmoraWidgetResolvedLayout {
    std::string placement;
    std::string panelWidth;
    std::string panelHeight;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetResolvedLayout&,
                                              const VelmoraWidgetResolvedLayout&);
};

/// The concrete design the widget draws with; every value has passed resolution's checks.
/// Lengths are CSS pixels (a rem counts 16).
struct VELMORA_SDK_EXPORT VelmoraWidgetAppearance {
    VelmoraWidgetColorMode mode = VelmoraWidgetColorMode::system;
    VelmoraWidgetPalette light;
    VelmoraWidgetPalette dark;
    VelmoraWidgetTypography typography;
    VelmoraWidgetSpacing spacing;
    VelmoraWidgetMetrics metrics;
    double controlRadiusPx = 0;
    double borderWidthPx = 0;
    VelmoraWidgetShadow shadow = VelmoraWidgetShadow::none;
    VelmoraWidgetResolvedLayout layout;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetAppearance&,
                                              const VelmoraWidgetAppearance&);
};

// Decoding checks the JSON shape and enumeration texts only, never the values.
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetPalette& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetTypography& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetSpacing& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetMetrics& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetResolvedLayout& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetAppearance& value);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetPalette decodeJSON<VelmoraWidgetPalette>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetTypography
decodeJSON<VelmoraWidgetTypography>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetSpacing decodeJSON<VelmoraWidgetSpacing>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetMetrics decodeJSON<VelmoraWidgetMetrics>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetResolvedLayout
decodeJSON<VelmoraWidgetResolvedLayout>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetAppearance
decodeJSON<VelmoraWidgetAppearance>(std::string_view json);

} // namespace velmora
