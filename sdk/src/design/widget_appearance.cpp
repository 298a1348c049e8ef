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

json::value Codec<VelmoraWidgetShadow>::encode(const VelmoraWidgetShadow& value) {
    return json::string(rawValue(value));
}

VelmoraWidgetShadow Codec<VelmoraWidgetShadow>::decode(const json::value& json,
                                                       const std::string& path) {
    return decodeEnumText(json, path, &velmoraWidgetShadowFromRawValue);
}

} // namespace detail

bool operator==(const VelmoraWidgetPalette& a, const VelmoraWidgetPalette& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraWidgetTypography& a, const VelmoraWidgetTypography& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraWidgetSpacing& a, const VelmoraWidgetSpacing& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraWidgetMetrics& a, const VelmoraWidgetMetrics& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraWidgetResolvedLayout& a, const VelmoraWidgetResolvedLayout& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraWidgetAppearance& a, const VelmoraWidgetAppearance& b) {
    return detail::recordsEqual(a, b);
}

VELMORA_DEFINE_JSON_CODING(VelmoraWidgetShadow)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetPalette)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetTypography)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetSpacing)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetMetrics)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetResolvedLayout)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetAppearance)

} // namespace velmora
