/*
 * Gives the widget colour mode its text forms and a JSON codec. Encode writes rawValue as a JSON
 * string, and decode passes the value and its path to decodeEnumText with the raw-value lookup, so
 * only listed texts decode.
 */
#include "velmora/widget_color_mode.hpp"

#include "detail/json/enum_text.hpp"
#include "detail/json/widget_codecs.hpp"

#include <array>

namespace velmora {
namespace {

// These are the texts the macro below is given, together with the name of the lookup that decode
// uses.
constexpr std::array<std::string_view, 3> kTexts = {"system", "light", "dark"};

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetColorMode, velmoraWidgetColorModeFromRawValue, kTexts)

namespace detail {

json::value Codec<VelmoraWidgetColorMode>::encode(const VelmoraWidgetColorMode& value) {
    return json::string(rawValue(value));
}

VelmoraWidgetColorMode Codec<VelmoraWidgetColorMode>::decode(const json::value& json,
                                                             const std::string& path) {
    return decodeEnumText(json, path, &velmoraWidgetColorModeFromRawValue);
}

} // namespace detail

VELMORA_DEFINE_JSON_CODING(VelmoraWidgetColorMode)

} // namespace velmora
