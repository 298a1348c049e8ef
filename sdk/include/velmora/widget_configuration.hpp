/*
 * Declares the widget configuration the service sends for an integration: its channel, the support
 * team's availability and its voice settings, as plain value types with equality. Each of the four
 * enumerations has a `rawValue` text, a parser from that text and a `decodeJSON` specialization.
 * The struct decoders at the end read `VelmoraWidgetVoiceSettings`, `VelmoraWidgetNavigation` and
 * `VelmoraWidgetAvailability`. The availability decoder yields its business hours, holidays,
 * computed snapshot and message keys as one nested value. In this header only the voice settings
 * also get an `encodeJSON`.
 */
#pragma once

#include "velmora/export.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/widget_color_mode.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// A contact channel of the integration: "contact-form", "website-widget", "live-chat",
/// "api-intake".
enum class VelmoraWidgetChannel { contactForm, websiteWidget, liveChat, apiIntake };
// The channel's wire text, one of the four listed above.
VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraWidgetChannel channel) noexcept;
// Declared noexcept, so a text that matches no channel yields nothing instead of an exception.
VELMORA_SDK_EXPORT std::optional<VelmoraWidgetChannel>
velmoraWidgetChannelFromRawValue(std::string_view text) noexcept;
/// Like the other configuration enumerations below, only ever read from JSON.
template <>
VELMORA_SDK_EXPORT VelmoraWidgetChannel decodeJSON<VelmoraWidgetChannel>(std::string_view json);

/// "always-online", "business-hours", "always-away", "offline".
enum class VelmoraWidgetAvailabilityMode { alwaysOnline, businessHours, alwaysAway, offline };
VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraWidgetAvailabilityMode mode) noexcept;
VELMORA_SDK_EXPORT std::optional<VelmoraWidgetAvailabilityMode>
velmoraWidgetAvailabilityModeFromRawValue(std::string_view text) noexcept;
// The decoder reads the JSON string form of the mode; how it treats an unknown text is decided by
// the definition.
template <>
VELMORA_SDK_EXPORT VelmoraWidgetAvailabilityMode
decodeJSON<VelmoraWidgetAvailabilityMode>(std::string_view json);

/// "team-online", "ai-online", "busy", "offline".
enum class VelmoraWidgetAvailabilityState { teamOnline, aiOnline, busy, offline };
VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraWidgetAvailabilityState state) noexcept;
VELMORA_SDK_EXPORT std::optional<VelmoraWidgetAvailabilityState>
velmoraWidgetAvailabilityStateFromRawValue(std::string_view text) noexcept;
// Availability state decoding; the snapshot's `state` field is read through this value set.
template <>
VELMORA_SDK_EXPORT VelmoraWidgetAvailabilityState
decodeJSON<VelmoraWidgetAvailabilityState>(std::string_view json);

/// Where the expected reply time comes from: "team-configured", "recent-performance", "sla",
/// "unavailable".
enum class VelmoraWidgetReplyExpectationSource {
    teamConfigured,
    recentPerformance,
    sla,
    unavailable
};
VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraWidgetReplyExpectationSource source) noexcept;
VELMORA_SDK_EXPORT std::optional<VelmoraWidgetReplyExpectationSource>
velmoraWidgetReplyExpectationSourceFromRawValue(std::string_view text) noexcept;
// Reply-source decoding; the snapshot's `expectedReplySource` is read through this value set.
template <>
VELMORA_SDK_EXPORT VelmoraWidgetReplyExpectationSource
decodeJSON<VelmoraWidgetReplyExpectationSource>(std::string_view json);

/// Which tabs the widget offers.
struct VELMORA_SDK_EXPORT VelmoraWidgetNavigation {
    bool messages = false;
    bool help = false;

    // Defaulted equality compares both tab flags member by member.
    friend bool operator==(const VelmoraWidgetNavigation&,
                           const VelmoraWidgetNavigation&) = default;
};

/// Voice settings of the integration.
struct VELMORA_SDK_EXPORT VelmoraWidgetVoiceSettings {
    // Availability needs this flag together with a default language that appears in
    // `allowedSpeechLanguages`.
    bool enabled = false;
    std::string defaultSpeechLanguage;
    std::vector<std::string> allowedSpeechLanguages;

    /// Enabled, and the default language is one of the allowed ones (case-sensitive, compared
    /// as Unicode text).
    bool isAvailable() const;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetVoiceSettings&,
                                              const VelmoraWidgetVoiceSettings&);
};

/// One opening window; the service's numbering, carried unchanged.
struct VELMORA_SDK_EXPORT VelmoraWidgetBusinessHoursWindow {
    // Kept as 64-bit integers exactly as decoded; this header declares no range or ordering check
    // between start and end.
    std::int64_t weekday = 0;
    std::int64_t startMinute = 0;
    std::int64_t endMinute = 0;

    friend bool operator==(const VelmoraWidgetBusinessHoursWindow&,
                           const VelmoraWidgetBusinessHoursWindow&) = default;
};

/// A day off; the service's texts, carried unchanged.
struct VELMORA_SDK_EXPORT VelmoraWidgetOfficeHoliday {
    std::string date;
    std::string name;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetOfficeHoliday&,
                                              const VelmoraWidgetOfficeHoliday&);
};

/// The availability the service computed at `calculatedAt`.
struct VELMORA_SDK_EXPORT VelmoraWidgetAvailabilitySnapshot {
    // A snapshot built directly, without decoding, reads as offline with no reply expectation.
    VelmoraWidgetAvailabilityState state = VelmoraWidgetAvailabilityState::offline;
    bool withinBusinessHours = false;
    bool humanAvailable = false;
    bool aiAvailable = false;
    // Absent when the service gives no expected reply time.
    std::optional<std::int64_t> expectedReplyMinutes;
    VelmoraWidgetReplyExpectationSource expectedReplySource =
        VelmoraWidgetReplyExpectationSource::unavailable;
    // Absent when no first-reply SLA applies; the message keys below have SLA variants of each
    // reply text.
    std::optional<std::int64_t> firstReplySlaMinutes;
    // Kept as the service's text; nothing here parses it as a time.
    std::string calculatedAt;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetAvailabilitySnapshot&,
                                              const VelmoraWidgetAvailabilitySnapshot&);
};

/// Keys of procedure-catalogue texts for each availability state and reply expectation.
struct VELMORA_SDK_EXPORT VelmoraWidgetAvailabilityMessageKeys {
    // One key for each of the four `VelmoraWidgetAvailabilityState` values.
    std::string teamOnline;
    std::string aiOnline;
    std::string busy;
    std::string offline;
    // Reply texts: one per state, an SLA variant of each, and `replyUnknown` for when no
    // expectation is available.
    std::string replyTeam;
    std::string replyAi;
    std::string replyBusy;
    std::string replyOffline;
    std::string replyTeamSla;
    std::string replyAiSla;
    std::string replyBusySla;
    std::string replyOfflineSla;
    std::string replyUnknown;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetAvailabilityMessageKeys&,
                                              const VelmoraWidgetAvailabilityMessageKeys&);
};

/// The support team's availability.
struct VELMORA_SDK_EXPORT VelmoraWidgetAvailability {
    // Defaults to offline, matching the default state of `snapshot`.
    VelmoraWidgetAvailabilityMode mode = VelmoraWidgetAvailabilityMode::offline;
    std::string timezone;
    std::vector<VelmoraWidgetBusinessHoursWindow> businessHours;
    std::vector<VelmoraWidgetOfficeHoliday> holidays;
    bool showAgentAvailability = false;
    VelmoraWidgetAvailabilitySnapshot snapshot;
    VelmoraWidgetAvailabilityMessageKeys messageKeys;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetAvailability&,
                                              const VelmoraWidgetAvailability&);
};

/// Writes all three keys, always.
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetVoiceSettings& value);

// Decoding is declared for the three struct types that hold the rest of this header.
template <>
VELMORA_SDK_EXPORT VelmoraWidgetVoiceSettings
decodeJSON<VelmoraWidgetVoiceSettings>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetNavigation
decodeJSON<VelmoraWidgetNavigation>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetAvailability
decodeJSON<VelmoraWidgetAvailability>(std::string_view json);

} // namespace velmora
