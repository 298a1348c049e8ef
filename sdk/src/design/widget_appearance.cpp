/*
 * Defines equality and JSON coding for the widget appearance records. The shadow enum is written
 * and read as one of three texts: none, soft and strong. Text conversion and decoding both go
 * through the same table.
 */
#include "velmora/widget_appearance.hpp"

#include "detail/json/enum_text.hpp"
#include "detail/json/record_equality.hpp"
#include "detail/json/widget_codecs.hpp"

#include <array>

namespace velmora {
namespace {

constexpr std::array<std::string_view, 3> kShadowTexts = {"none", "soft", "strong"};

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetShadow, velmoraWidgetShadowFromRawValue, kShadowTexts)

namespace detail {

// A shadow is encoded as its raw text, taken from the same table that decoding reads.
json::value Codec<VelmoraWidgetShadow>::encode(const VelmoraWidgetShadow& value) {
    return json::string(rawValue(value));
}

VelmoraWidgetShadow Codec<VelmoraWidgetShadow>::decode(const json::value& json,
                                                       const std::string& path) {
    // Decoding goes through decodeEnumText with the raw-value parser built from kShadowTexts.
    return decodeEnumText(json, path, &velmoraWidgetShadowFromRawValue);
}

} // namespace detail

VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetPalette)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetTypography)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetSpacing)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetMetrics)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetResolvedLayout)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetAppearance)

VELMORA_DEFINE_JSON_CODING(VelmoraWidgetShadow)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetPalette)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetTypography)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetSpacing)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetMetrics)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetResolvedLayout)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetAppearance)

} // namespace velmora
