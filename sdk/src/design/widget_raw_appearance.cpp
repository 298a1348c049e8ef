#include "velmora/widget_raw_appearance.hpp"

#include "detail/json/record_equality.hpp"
#include "detail/json/widget_codecs.hpp"

namespace velmora {

bool operator==(const VelmoraWidgetRawPalette& a, const VelmoraWidgetRawPalette& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraWidgetRawAppearanceV2::Tokens& a,
                const VelmoraWidgetRawAppearanceV2::Tokens& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraWidgetRawAppearanceV2::Layout& a,
                const VelmoraWidgetRawAppearanceV2::Layout& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraWidgetRawAppearanceV2& a, const VelmoraWidgetRawAppearanceV2& b) {
    return detail::recordsEqual(a, b);
}

VELMORA_DEFINE_JSON_CODING(VelmoraWidgetRawPalette)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetRawAppearanceV2::Tokens)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetRawAppearanceV2::Layout)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetRawAppearanceV2)

} // namespace velmora
