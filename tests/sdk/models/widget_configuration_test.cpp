/*
 * Tests the decoder for the widget configuration response against one complete valid body, kBody.
 * decodeEdited parses kBody afresh, walks a key path to the object holding the last key, and then
 * removes that key, sets it to null or replaces it. It writes the JSON back to text and decodes
 * it, so each case differs from the valid body at one place. With that helper the tests sort
 * fields into optional ones, where absent and null both decode as empty, and required ones, where
 * either fails the whole body. They also check enumerations, which take only their exact
 * hyphenated texts, voice settings availability and encoding, and raw-value round trips.
 */
#include "velmora/widget_configuration.hpp"

#include "detail/json/json.hpp"
#include "detail/json/widget_configuration_response.hpp"
#include "velmora/decoding_error.hpp"

#include <gtest/gtest.h>

#include <boost/json/object.hpp>

#include <vector>

namespace velmora {
namespace {

namespace json = detail::json;

// Every decoded field is present. requestId and theme.extra are members the decoder is never asked
// about, and DecodesAFullBody shows they do not stop decoding. appearance holds free nested JSON.
constexpr const char* kBody = R"({
  "ok": true,
  "requestId": "ignored",
  "config": {
    "appearance": {"mode": "dark", "nested": {"a": [1, null, "x"]}},
    "workspacePublicName": "Acme",
    "theme": {"colorMode": "light", "extra": 1},
    "aiMode": "assist",
    "channels": ["contact-form", "live-chat"],
    "navigation": {"messages": true, "help": false},
    "availability": {
      "mode": "business-hours",
      "timezone": "Europe/Kyiv",
      "businessHours": [{"weekday": 1, "startMinute": 540, "endMinute": 1020}],
      "holidays": [{"date": "2024-12-25", "name": "Christmas"}],
      "showAgentAvailability": true,
      "snapshot": {
        "state": "team-online",
        "withinBusinessHours": true,
        "humanAvailable": true,
        "aiAvailable": false,
        "expectedReplyMinutes": 12,
        "expectedReplySource": "sla",
        "firstReplySlaMinutes": 30,
        "calculatedAt": "2024-03-05T10:15:00Z"
      },
      "messageKeys": {
        "teamOnline": "availability.status.teamOnline", "aiOnline": "availability.status.aiOnline",
        "busy": "availability.status.busy", "offline": "availability.status.offline",
        "replyTeam": "availability.reply.team", "replyAi": "availability.reply.ai",
        "replyBusy": "availability.reply.busy", "replyOffline": "availability.reply.offline",
        "replyTeamSla": "availability.reply.teamSla", "replyAiSla": "availability.reply.aiSla",
        "replyBusySla": "availability.reply.busySla",
        "replyOfflineSla": "availability.reply.offlineSla",
        "replyUnknown": "availability.reply.unknown"
      }
    },
    "voice": {"enabled": true, "defaultSpeechLanguage": "en", "allowedSpeechLanguages": ["en"]}
  }
})";

enum class Edit { remove, setNull, setValue };

// Applies one edit at a path of object keys inside the valid body and decodes the result.
detail::WidgetAppearanceResponse decodeEdited(const std::vector<std::string>& path, Edit edit,
                                              json::value value = nullptr) {
    // A fresh parse per call keeps one case's edit from leaking into the next.
    json::value body = detail::parseJSON(kBody);
    json::object* object = &body.as_object();
    // Every key but the last must name an existing object: at() throws for a missing key and
    // as_object() for a non-object, and either would surface as an error other than
    // VelmoraDecodingError.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        object = &object->at(path[i]).as_object();
    }
    switch (edit) {
    case Edit::remove:
        object->erase(path.back());
        break;
    // operator[] inserts the key when it is absent, so setNull and setValue also work on a last
    // key that kBody lacks.
    case Edit::setNull:
        (*object)[path.back()] = nullptr;
        break;
    case Edit::setValue:
        (*object)[path.back()] = value;
        break;
    }
    // Writing the body back to text sends the edit through the same text decoder a server answer
    // goes through.
    return detail::decodeWidgetAppearanceResponse(detail::writeJSON(body));
}

TEST(WidgetConfigurationResponseTest, DecodesAFullBody) {
    const auto response = detail::decodeWidgetAppearanceResponse(kBody);
    EXPECT_TRUE(response.ok);
    const auto& config = response.config;
    // appearance keeps nested arrays and nulls as JSONValue rather than mapping them to a fixed
    // shape.
    EXPECT_EQ(config.appearance.at("mode"), JSONValue("dark"));
    EXPECT_EQ(config.appearance.at("nested"),
              JSONValue(JSONValue::Object{{"a", JSONValue::Array{1, nullptr, "x"}}}));
    EXPECT_EQ(config.workspacePublicName, "Acme");
    EXPECT_EQ(config.theme.colorMode, VelmoraWidgetColorMode::light);
    EXPECT_EQ(config.aiMode, "assist");
    EXPECT_EQ(config.channels,
              (std::vector{VelmoraWidgetChannel::contactForm, VelmoraWidgetChannel::liveChat}));
    EXPECT_EQ(config.navigation, (VelmoraWidgetNavigation{true, false}));
    const auto& availability = config.availability;
    EXPECT_EQ(availability.mode, VelmoraWidgetAvailabilityMode::businessHours);
    // One window with weekday 1, startMinute 540 and endMinute 1020, compared field by field in
    // that order.
    EXPECT_EQ(availability.businessHours,
              (std::vector<VelmoraWidgetBusinessHoursWindow>{{1, 540, 1020}}));
    EXPECT_EQ(availability.holidays,
              (std::vector<VelmoraWidgetOfficeHoliday>{{"2024-12-25", "Christmas"}}));
    // The initializer lists the snapshot's values in the order the body gives them, from state
    // through calculatedAt; calculatedAt stays the text it was sent as.
    EXPECT_EQ(availability.snapshot,
              (VelmoraWidgetAvailabilitySnapshot{
                  VelmoraWidgetAvailabilityState::teamOnline, true, true, false, 12,
                  VelmoraWidgetReplyExpectationSource::sla, 30, "2024-03-05T10:15:00Z"}));
    EXPECT_EQ(availability.messageKeys.replyUnknown, "availability.reply.unknown");
    EXPECT_EQ(availability.messageKeys.replyOfflineSla, "availability.reply.offlineSla");
    // enabled, defaultSpeechLanguage and allowedSpeechLanguages, in that order.
    EXPECT_EQ(config.voice, (VelmoraWidgetVoiceSettings{true, "en", {"en"}}));
}

// For each optional field: present in kBody, empty when removed, and empty when set to null. A
// value of the wrong type, here true, still fails the whole body, so tolerating null does not
// extend to wrong types.
TEST(WidgetConfigurationResponseTest, OptionalSectionsMayBeAbsentPresentOrNull) {
    struct Case {
        std::vector<std::string> path;
        // A captureless generic lambda converts to this function pointer, so each row carries its
        // own accessor.
        bool (*present)(const detail::WidgetAppearanceResponse&);
    };
    const Case cases[] = {
        {{"config", "workspacePublicName"},
         [](const auto& r) { return r.config.workspacePublicName.has_value(); }},
        {{"config", "voice"}, [](const auto& r) { return r.config.voice.has_value(); }},
        {{"config", "availability", "snapshot", "expectedReplyMinutes"},
         [](const auto& r) {
             return r.config.availability.snapshot.expectedReplyMinutes.has_value();
         }},
        {{"config", "availability", "snapshot", "firstReplySlaMinutes"},
         [](const auto& r) {
             return r.config.availability.snapshot.firstReplySlaMinutes.has_value();
         }},
    };
    for (const auto& c : cases) {
        const std::string name = c.path.back();
        EXPECT_TRUE(c.present(detail::decodeWidgetAppearanceResponse(kBody))) << name;
        EXPECT_FALSE(c.present(decodeEdited(c.path, Edit::remove))) << name;
        EXPECT_FALSE(c.present(decodeEdited(c.path, Edit::setNull))) << name;
        // Present with the wrong type still fails.
        EXPECT_THROW(decodeEdited(c.path, Edit::setValue, json::value(true)), VelmoraDecodingError)
            << name;
    }
}

// Removing or nulling any listed field makes decoding throw VelmoraDecodingError rather than
// return a partly filled response. voice itself is not listed because it is optional, but once
// present its three members are required.
TEST(WidgetConfigurationResponseTest, AnyMissingOrNullRequiredFieldFailsTheWholeBody) {
    const std::vector<std::vector<std::string>> paths{
        {"ok"},
        {"config"},
        {"config", "appearance"},
        {"config", "theme"},
        {"config", "theme", "colorMode"},
        {"config", "aiMode"},
        {"config", "channels"},
        {"config", "navigation"},
        {"config", "navigation", "help"},
        {"config", "navigation", "messages"},
        {"config", "availability"},
        {"config", "availability", "mode"},
        {"config", "availability", "timezone"},
        {"config", "availability", "businessHours"},
        {"config", "availability", "holidays"},
        {"config", "availability", "showAgentAvailability"},
        {"config", "availability", "snapshot"},
        {"config", "availability", "snapshot", "state"},
        {"config", "availability", "snapshot", "withinBusinessHours"},
        {"config", "availability", "snapshot", "humanAvailable"},
        {"config", "availability", "snapshot", "aiAvailable"},
        {"config", "availability", "snapshot", "expectedReplySource"},
        {"config", "availability", "snapshot", "calculatedAt"},
        {"config", "availability", "messageKeys"},
        {"config", "availability", "messageKeys", "teamOnline"},
        {"config", "availability", "messageKeys", "replyUnknown"},
        {"config", "availability", "messageKeys", "replyBusySla"},
        {"config", "voice", "enabled"},
        {"config", "voice", "defaultSpeechLanguage"},
        {"config", "voice", "allowedSpeechLanguages"},
    };
    for (const auto& path : paths) {
        EXPECT_THROW(decodeEdited(path, Edit::remove), VelmoraDecodingError) << path.back();
        EXPECT_THROW(decodeEdited(path, Edit::setNull), VelmoraDecodingError) << path.back();
    }
}

// Each row replaces one field and says whether decoding succeeds. Enumeration texts are
// case-sensitive and hyphenated, with no underscore or camelCase forms. One unknown channel
// ("sms") fails the whole array instead of being dropped, while an empty array is accepted.
// expectedReplyMinutes must be a whole number, not 1.5 or the text "12", and appearance must be an
// object. aiMode takes any text, and navigation flags must be booleans, not 1.
TEST(WidgetConfigurationResponseTest, EnumerationsAcceptOnlyTheirExactTexts) {
    struct Case {
        std::vector<std::string> path;
        json::value value;
        bool decodes;
    };
    const Case cases[] = {
        {{"config", "theme", "colorMode"}, "dark", true},
        {{"config", "theme", "colorMode"}, "system", true},
        {{"config", "theme", "colorMode"}, "Dark", false},
        {{"config", "channels"}, json::array{}, true},
        {{"config", "channels"}, json::array{"api-intake", "website-widget"}, true},
        {{"config", "channels"}, json::array{"live-chat", "sms"}, false},
        {{"config", "channels"}, json::array{"live_chat"}, false},
        {{"config", "availability", "mode"}, "always-away", true},
        {{"config", "availability", "mode"}, "always_away", false},
        {{"config", "availability", "snapshot", "state"}, "ai-online", true},
        {{"config", "availability", "snapshot", "state"}, "away", false},
        {{"config", "availability", "snapshot", "expectedReplySource"}, "recent-performance", true},
        {{"config", "availability", "snapshot", "expectedReplySource"}, "SLA", false},
        {{"config", "availability", "snapshot", "expectedReplyMinutes"}, 1.5, false},
        {{"config", "availability", "snapshot", "expectedReplyMinutes"}, "12", false},
        {{"config", "appearance"}, json::object{}, true},
        {{"config", "appearance"}, json::array{}, false},
        {{"config", "aiMode"}, "anything at all", true},
        {{"config", "navigation", "help"}, 1, false},
    };
    for (const auto& c : cases) {
        if (c.decodes) {
            // The written value goes into the failure message so a failing row can be told apart.
            EXPECT_NO_THROW(decodeEdited(c.path, Edit::setValue, c.value))
                << c.path.back() << " " << detail::writeJSON(c.value);
        } else {
            EXPECT_THROW(decodeEdited(c.path, Edit::setValue, c.value), VelmoraDecodingError)
                << c.path.back() << " " << detail::writeJSON(c.value);
        }
    }
    // Decoded channels keep the order of the array.
    const auto channels = decodeEdited({"config", "channels"}, Edit::setValue,
                                       json::array{"api-intake", "website-widget"});
    EXPECT_EQ(channels.config.channels,
              (std::vector{VelmoraWidgetChannel::apiIntake, VelmoraWidgetChannel::websiteWidget}));
    // An empty appearance object decodes to an empty map, not an error.
    EXPECT_TRUE(decodeEdited({"config", "appearance"}, Edit::setValue, json::object{})
                    .config.appearance.empty());
}

// The rows agree with isAvailable being true when enabled is set and defaultSpeechLanguage appears
// in allowedSpeechLanguages by exact comparison. "EN" does not match "en", an empty list matches
// nothing, and an empty default matches an empty entry like any other text.
TEST(VelmoraWidgetVoiceSettingsTest, AvailabilityAndEncoding) {
    struct Case {
        VelmoraWidgetVoiceSettings settings;
        bool available;
    };
    const Case cases[] = {
        {{true, "en", {"de", "en"}}, true}, {{true, "en", {"EN"}}, false},
        {{true, "en", {}}, false},          {{false, "en", {"en"}}, false},
        {{true, "", {""}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.settings.isAvailable(), c.available) << encodeJSON(c.settings);
    }
    const VelmoraWidgetVoiceSettings settings{false, "uk", {}};
    // Members are written without spaces in the order enabled, defaultSpeechLanguage,
    // allowedSpeechLanguages, and an empty list is written as [].
    EXPECT_EQ(encodeJSON(settings),
              R"({"enabled":false,"defaultSpeechLanguage":"uk","allowedSpeechLanguages":[]})");
    // Decoding the encoded text gives back equal settings.
    EXPECT_EQ(decodeJSON<VelmoraWidgetVoiceSettings>(encodeJSON(settings)), settings);
}

// Every color mode survives rawValue followed by the FromRawValue lookup. The other enumerations
// write hyphenated texts, and a camelCase case name is not accepted as a text.
TEST(WidgetConfigurationEnumerationTest, RawValuesRoundTrip) {
    for (auto mode : {VelmoraWidgetColorMode::system, VelmoraWidgetColorMode::light,
                      VelmoraWidgetColorMode::dark}) {
        EXPECT_EQ(velmoraWidgetColorModeFromRawValue(rawValue(mode)), mode);
    }
    EXPECT_EQ(rawValue(VelmoraWidgetChannel::websiteWidget), "website-widget");
    EXPECT_EQ(rawValue(VelmoraWidgetAvailabilityMode::alwaysOnline), "always-online");
    EXPECT_EQ(rawValue(VelmoraWidgetAvailabilityState::teamOnline), "team-online");
    EXPECT_EQ(rawValue(VelmoraWidgetReplyExpectationSource::teamConfigured), "team-configured");
    EXPECT_EQ(velmoraWidgetChannelFromRawValue("contactForm"), std::nullopt);
}

} // namespace
} // namespace velmora
