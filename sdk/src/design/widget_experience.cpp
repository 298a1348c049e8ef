/*
 * Gives the widget platform its text forms and a JSON codec that writes rawValue as a string and
 * decodes through decodeEnumText. It also hands VelmoraWidgetExperience to the equality and
 * JSON-coding macros.
 */
#include "velmora/widget_experience.hpp"

#include "detail/json/enum_text.hpp"
#include "detail/json/record_equality.hpp"
#include "detail/json/widget_codecs.hpp"

#include <array>

namespace velmora {
namespace {

// These texts are the only keys checkProfile accepts in platformOverrides. resolve looks up the
// running platform's override by the same text.
constexpr std::array<std::string_view, 7> kPlatformTexts = {
    "web", "ios", "android", "flutter", "react-native", "nativescript", "capacitor",
};

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetPlatform, velmoraWidgetPlatformFromRawValue,
                            kPlatformTexts)

namespace detail {

json::value Codec<VelmoraWidgetPlatform>::encode(const VelmoraWidgetPlatform& value) {
    return json::string(rawValue(value));
}

VelmoraWidgetPlatform Codec<VelmoraWidgetPlatform>::decode(const json::value& json,
                                                           const std::string& path) {
    return decodeEnumText(json, path, &velmoraWidgetPlatformFromRawValue);
}

} // namespace detail

VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetExperience)

VELMORA_DEFINE_JSON_CODING(VelmoraWidgetPlatform)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetExperience)

} // namespace velmora
