/*
 * Registers the texts "system" and "always" for the reduced-motion mode and gives it a JSON codec.
 * Encode writes rawValue as a JSON string, and decode hands the value and its path to
 * decodeEnumText with the raw-value lookup. The remaining lines pass the presentation,
 * platform-override and experience-input records to the record-equality and JSON-coding macros.
 */
#include "velmora/widget_design_profile.hpp"

#include "detail/json/enum_text.hpp"
#include "detail/json/record_equality.hpp"
#include "detail/json/widget_codecs.hpp"

#include <array>

namespace velmora {
namespace {

// checkProfile tests the profile's own reduced-motion text against these same two words
// separately.
constexpr std::array<std::string_view, 2> kReducedMotionTexts = {"system", "always"};

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetReducedMotionMode,
                            velmoraWidgetReducedMotionModeFromRawValue, kReducedMotionTexts)

namespace detail {

json::value
Codec<VelmoraWidgetReducedMotionMode>::encode(const VelmoraWidgetReducedMotionMode& value) {
    return json::string(rawValue(value));
}

VelmoraWidgetReducedMotionMode
Codec<VelmoraWidgetReducedMotionMode>::decode(const json::value& json, const std::string& path) {
    return decodeEnumText(json, path, &velmoraWidgetReducedMotionModeFromRawValue);
}

} // namespace detail

// Each record listed here is also passed to the JSON-coding macro below. The mode itself gets only
// JSON coding.
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetPresentationInput)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetPresentation)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetPlatformOverride::SafeArea)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetPlatformOverride::Keyboard)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetPlatformOverride::Navigation)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetPlatformOverride)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetExperienceInput)

VELMORA_DEFINE_JSON_CODING(VelmoraWidgetReducedMotionMode)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetPresentationInput)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetPresentation)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetPlatformOverride::SafeArea)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetPlatformOverride::Keyboard)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetPlatformOverride::Navigation)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetPlatformOverride)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetExperienceInput)

} // namespace velmora
