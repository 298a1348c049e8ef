/*
 * Gives the widget configuration enums their texts, decodes those enums and the widget records
 * from JSON, and defines field-by-field equality for the records. Voice settings also answer
 * whether voice can be offered: it must be enabled, and its default language must be among the
 * allowed ones. Records decode through detail::decodeRecord, and enum members decode through the
 * text functions that the macros build from the tables here.
 */
#include "velmora/widget_configuration.hpp"

#include "detail/json/enum_text.hpp"
#include "detail/json/widget_configuration_response.hpp"
#include "detail/text/text.hpp"

#include <array>

#include <algorithm>

namespace velmora {

namespace {

// Each table lists the texts of one enum, and VELMORA_ENUM_TEXT_FUNCTIONS below builds that enum's
// to-text and from-text functions from it.
constexpr std::array<std::string_view, 4> kChannels{"contact-form", "website-widget", "live-chat",
                                                    "api-intake"};
constexpr std::array<std::string_view, 4> kModes{"always-online", "business-hours", "always-away",
                                                 "offline"};
constexpr std::array<std::string_view, 4> kStates{"team-online", "ai-online", "busy", "offline"};
constexpr std::array<std::string_view, 4> kSources{"team-configured", "recent-performance", "sla",
                                                   "unavailable"};

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetChannel, velmoraWidgetChannelFromRawValue, kChannels)

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetAvailabilityMode,
                            velmoraWidgetAvailabilityModeFromRawValue, kModes)

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetAvailabilityState,
                            velmoraWidgetAvailabilityStateFromRawValue, kStates)

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetReplyExpectationSource,
                            velmoraWidgetReplyExpectationSourceFromRawValue, kSources)

bool VelmoraWidgetVoiceSettings::isAvailable() const {
    // Languages are matched by canonicallyEqual rather than byte for byte, so a default written in
    // another Unicode spelling of an allowed language still counts. An empty allowed list always
    // gives false, even when enabled.
    return enabled &&
           std::any_of(allowedSpeechLanguages.begin(), allowedSpeechLanguages.end(),
                       [&](const std::string& language) {
                           return detail::text::canonicallyEqual(language, defaultSpeechLanguage);
                       });
}

// Texts compare as Unicode text, field by field.
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetVoiceSettings)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetOfficeHoliday)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetAvailabilitySnapshot)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetAvailabilityMessageKeys)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetAvailability)

namespace detail {

// Enum fields of configuration records decode by text, through the from-text functions the macros
// above define.
VelmoraWidgetChannel Codec<VelmoraWidgetChannel>::decode(const json::value& v,
                                                         const std::string& path) {
    return decodeEnumText(v, path, &velmoraWidgetChannelFromRawValue);
}
VelmoraWidgetAvailabilityMode
Codec<VelmoraWidgetAvailabilityMode>::decode(const json::value& v, const std::string& path) {
    return decodeEnumText(v, path, &velmoraWidgetAvailabilityModeFromRawValue);
}
VelmoraWidgetAvailabilityState
Codec<VelmoraWidgetAvailabilityState>::decode(const json::value& v, const std::string& path) {
    return decodeEnumText(v, path, &velmoraWidgetAvailabilityStateFromRawValue);
}
VelmoraWidgetReplyExpectationSource
Codec<VelmoraWidgetReplyExpectationSource>::decode(const json::value& v, const std::string& path) {
    return decodeEnumText(v, path, &velmoraWidgetReplyExpectationSourceFromRawValue);
}

// Reads a whole appearance response body into its record through the shared record decoder.
WidgetAppearanceResponse decodeWidgetAppearanceResponse(std::string_view body) {
    return decodeRecord<WidgetAppearanceResponse>(body);
}

} // namespace detail

// Voice settings are the one record this file also encodes, and the rest only decode.
std::string encodeJSON(const VelmoraWidgetVoiceSettings& value) {
    return detail::encodeRecord(value);
}
template <>
VelmoraWidgetVoiceSettings decodeJSON<VelmoraWidgetVoiceSettings>(std::string_view json) {
    return detail::decodeRecord<VelmoraWidgetVoiceSettings>(json);
}
template <> VelmoraWidgetNavigation decodeJSON<VelmoraWidgetNavigation>(std::string_view json) {
    return detail::decodeRecord<VelmoraWidgetNavigation>(json);
}
template <> VelmoraWidgetAvailability decodeJSON<VelmoraWidgetAvailability>(std::string_view json) {
    return detail::decodeRecord<VelmoraWidgetAvailability>(json);
}

// Public decodeJSON for the four enums, each of which reads a JSON text such as "busy".
VELMORA_DEFINE_JSON_DECODING(VelmoraWidgetChannel)
VELMORA_DEFINE_JSON_DECODING(VelmoraWidgetAvailabilityMode)
VELMORA_DEFINE_JSON_DECODING(VelmoraWidgetAvailabilityState)
VELMORA_DEFINE_JSON_DECODING(VelmoraWidgetReplyExpectationSource)

} // namespace velmora
