/*
 * Holds the decoded shape of the widget configuration answer: an envelope with `ok` and a config
 * that nests the public navigation, availability and voice records. Describing both the public and
 * the local records lets the described-record codec read them field by field and lets
 * `recordsEqual` compare them. Texts therefore compare as Unicode text and not by bytes. The
 * enumerations inside get decode-only codecs, because this answer is only read.
 * `decodeWidgetAppearanceResponse` is the entry point that turns a body into the envelope.
 */
#pragma once

#include "detail/json/json_codec.hpp"
#include "detail/json/record_codec.hpp"
#include "detail/json/record_equality.hpp"
#include "detail/json/widget_codecs.hpp"
#include "velmora/json_value.hpp"
#include "velmora/widget_configuration.hpp"

#include <boost/describe/class.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::detail {

struct WidgetConfigurationTheme {
    VelmoraWidgetColorMode colorMode = VelmoraWidgetColorMode::system;

    // A defaulted `==` is enough here: the only field is an enumeration, so comparing texts
    // canonically would change nothing.
    friend bool operator==(const WidgetConfigurationTheme&,
                           const WidgetConfigurationTheme&) = default;
};

/// The configuration object of the service's "/api/widget/v1/config" answer.
struct WidgetAppearanceResponseConfig {
    /// The design profile as received; checked by the widget experience, not here.
    std::map<std::string, JSONValue> appearance;
    // Under `recordsEqual`, two absent names are equal and one absent name is unequal to a present
    // one. Two present names compare as text, so "Café" composed equals "Café" with a combining
    // accent.
    std::optional<std::string> workspacePublicName;
    WidgetConfigurationTheme theme;
    std::string aiMode;
    // Compared element by element in order: the same channels listed in another order make the
    // configs unequal.
    std::vector<VelmoraWidgetChannel> channels;
    VelmoraWidgetNavigation navigation;
    VelmoraWidgetAvailability availability;
    std::optional<VelmoraWidgetVoiceSettings> voice;

    // This is not defaulted, because a defaulted `==` would compare `aiMode` and the appearance
    // keys byte by byte. It is defined below the descriptions, because `recordsEqual` needs
    // `describe_members` of this type.
    friend bool operator==(const WidgetAppearanceResponseConfig&,
                           const WidgetAppearanceResponseConfig&);
};

/// The envelope of the configuration answer.
struct WidgetAppearanceResponse {
    bool ok = false;
    WidgetAppearanceResponseConfig config;

    friend bool operator==(const WidgetAppearanceResponse&, const WidgetAppearanceResponse&);
};

} // namespace velmora::detail

namespace velmora {

// Described in `velmora`, their own namespace, as Boost.Describe requires; they must be visible
// before the config's description is walked.
BOOST_DESCRIBE_STRUCT(VelmoraWidgetNavigation, (), (messages, help))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetVoiceSettings, (),
                      (enabled, defaultSpeechLanguage, allowedSpeechLanguages))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetBusinessHoursWindow, (), (weekday, startMinute, endMinute))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetOfficeHoliday, (), (date, name))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetAvailabilitySnapshot, (),
                      (state, withinBusinessHours, humanAvailable, aiAvailable,
                       expectedReplyMinutes, expectedReplySource, firstReplySlaMinutes,
                       calculatedAt))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetAvailabilityMessageKeys, (),
                      (teamOnline, aiOnline, busy, offline, replyTeam, replyAi, replyBusy,
                       replyOffline, replyTeamSla, replyAiSla, replyBusySla, replyOfflineSla,
                       replyUnknown))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetAvailability, (),
                      (mode, timezone, businessHours, holidays, showAgentAvailability, snapshot,
                       messageKeys))

} // namespace velmora

namespace velmora::detail {

// These come before the two `operator==` definitions, because `recordsEqual` walks the described
// members.
BOOST_DESCRIBE_STRUCT(WidgetConfigurationTheme, (), (colorMode))
BOOST_DESCRIBE_STRUCT(WidgetAppearanceResponseConfig, (),
                      (appearance, workspacePublicName, theme, aiMode, channels, navigation,
                       availability, voice))
BOOST_DESCRIBE_STRUCT(WidgetAppearanceResponse, (), (ok, config))

inline bool operator==(const WidgetAppearanceResponseConfig& a,
                       const WidgetAppearanceResponseConfig& b) {
    // For `appearance`, keys that differ only in spelling are matched by key form. So {"Café": 1}
    // with a composed é equals the same map with a decomposed key.
    return recordsEqual(a, b);
}
inline bool operator==(const WidgetAppearanceResponse& a, const WidgetAppearanceResponse& b) {
    return recordsEqual(a, b);
}

// Enumerations travel as their texts.
#define VELMORA_DECLARE_DECODE_CODEC(Type)                                                         \
    template <> struct Codec<Type> {                                                               \
        static Type decode(const json::value& v, const std::string& path);                         \
    }

// Only `decode` is declared: an `encode` of these enumerations would not find a declaration and
// fails to compile.
VELMORA_DECLARE_DECODE_CODEC(VelmoraWidgetChannel);
VELMORA_DECLARE_DECODE_CODEC(VelmoraWidgetAvailabilityMode);
VELMORA_DECLARE_DECODE_CODEC(VelmoraWidgetAvailabilityState);
VELMORA_DECLARE_DECODE_CODEC(VelmoraWidgetReplyExpectationSource);

#undef VELMORA_DECLARE_DECODE_CODEC

/// Reads the body of the configuration answer; throws `VelmoraDecodingError`.
WidgetAppearanceResponse decodeWidgetAppearanceResponse(std::string_view body);

} // namespace velmora::detail
