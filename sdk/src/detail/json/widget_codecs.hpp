/*
 * Gives every widget design record, nested ones such as `VelmoraWidgetRawAppearanceV2::Tokens`
 * included, a Boost.Describe list of its public fields, and declares explicit `Codec`
 * specializations for the enumerations and the copy, which are not read field by field. A source
 * that instantiates the codec of a record nesting these types must see both first. An explicit
 * specialization declared after a use that already instantiated the primary template makes the
 * program ill-formed, so one shared header keeps every including source in the same order.
 */
#pragma once

// JSON codecs of the widget design records, shared by the sources that nest them: each record
// is its fields, written and read by the described-record codec.

#include "detail/json/enum_text.hpp"
#include "detail/json/json_codec.hpp"
#include "detail/json/record_codec.hpp"
#include "velmora/widget_appearance.hpp"
#include "velmora/widget_color_mode.hpp"
#include "velmora/widget_copy.hpp"
#include "velmora/widget_design_profile.hpp"
#include "velmora/widget_experience.hpp"
#include "velmora/widget_raw_appearance.hpp"

#include "velmora/decoding_error.hpp"

#include <boost/describe/class.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Boost.Describe requires each description in the namespace of its record, hence `velmora` here.
// Each list fixes which fields are seen and in what order. `recordsEqual`, for one, walks only the
// public members named here and stops at the first difference in this order, so a field left off a
// list is invisible to it.
BOOST_DESCRIBE_STRUCT(VelmoraWidgetPalette, (),
                      (surface, raisedSurface, text, mutedText, border, accent, onAccent, link,
                       focus))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetTypography, (), (fontFamily, fontSizePx, lineHeight))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetSpacing, (), (xsPx, smPx, mdPx, lgPx, xlPx))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetMetrics, (),
                      (touchTargetPx, launcherMinHeightPx, panelWidthPx, panelHeightPx,
                       offsetInlinePx, offsetBlockPx))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetResolvedLayout, (), (placement, panelWidth, panelHeight))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetAppearance, (),
                      (mode, light, dark, typography, spacing, metrics, controlRadiusPx,
                       borderWidthPx, shadow, layout))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetRawPalette, (),
                      (surface, raisedSurface, text, mutedText, border, accent, onAccent, link,
                       focus))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetRawAppearanceV2::Tokens, (),
                      (light, dark, fontFamily, fontSize, lineHeight, controlRadius, borderWidth,
                       shadow))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetRawAppearanceV2::Layout, (),
                      (placement, offsetInline, offsetBlock, panelWidth, panelHeight))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetRawAppearanceV2, (), (mode, lightSurfaceStyle, tokens, layout))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetPresentationInput, (),
                      (launcherVisible, hideLauncherOnOpen, panelPresentation))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetPresentation, (),
                      (launcherVisible, hideLauncherOnOpen, panelPresentation))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetPlatformOverride::SafeArea, (),
                      (topPx, rightPx, bottomPx, leftPx))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetPlatformOverride::Keyboard, (), (resizeMode, dismissOnSubmit))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetPlatformOverride::Navigation, (), (presentation, closeBehavior))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetPlatformOverride, (),
                      (appearance, safeArea, keyboard, navigation))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetExperienceInput, (),
                      (schemaVersion, locale, appearance, platformOverrides, presentation,
                       reducedMotion, copy))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetExperience, (),
                      (schemaVersion, locale, platform, rawAppearanceV2, appearance,
                       platformOverride, presentation, reducedMotionMode, reducedMotion, copy,
                       sources))

} // namespace velmora

namespace velmora::detail {

// Each specialization declares both `encode` and `decode`, while the record codec covers the
// described records above. The macro is undefined right after its five uses, so its name does not
// reach the files that include this header.
#define VELMORA_DECLARE_WIDGET_CODEC(Type)                                                         \
    template <> struct Codec<Type> {                                                               \
        static json::value encode(const Type& value);                                              \
        static Type decode(const json::value& json, const std::string& path);                      \
    };

// Enumerations travel as their texts.
VELMORA_DECLARE_WIDGET_CODEC(VelmoraWidgetColorMode)
VELMORA_DECLARE_WIDGET_CODEC(VelmoraWidgetShadow)
VELMORA_DECLARE_WIDGET_CODEC(VelmoraWidgetReducedMotionMode)
VELMORA_DECLARE_WIDGET_CODEC(VelmoraWidgetPlatform)
// The copy's texts are private and travel under "values"; decoding leaves the checks to the
// experience that uses them.
VELMORA_DECLARE_WIDGET_CODEC(VelmoraWidgetCopy)

#undef VELMORA_DECLARE_WIDGET_CODEC

} // namespace velmora::detail
