/*
 * Checks that each listed public enumeration decodes from the quoted JSON string of its rawValue
 * text. Each must refuse a near-miss spelling as corrupted data and a number as a type mismatch.
 * Enumerations that are also written must encode back to exactly that quoted string. Each case
 * bundles its checks in a closure that returns fault texts, so one run reports every fault of
 * every enumeration instead of stopping at the first. The checks walk the integer values from 0 up
 * to the given last case, so they rely on each enumeration's cases running contiguously from zero.
 */
#include "velmora/decoding_error.hpp"
#include "velmora/durable_records.hpp"
#include "velmora/error.hpp"
#include "velmora/host_actions.hpp"
#include "velmora/voice.hpp"
#include "velmora/widget_appearance.hpp"
#include "velmora/widget_color_mode.hpp"
#include "velmora/widget_configuration.hpp"
#include "velmora/widget_design_profile.hpp"
#include "velmora/widget_experience.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Kind = VelmoraDecodingError::Kind;

// What a host can do with one public enumeration through the public JSON functions alone;
// each check reports what went wrong, or nothing.
struct EnumerationCoding {
    // Label prefixed to each reported fault.
    const char* name;
    // Runs the checks; an empty result means the enumeration passed.
    std::function<std::vector<std::string>()> check;
};

// Returns the kind of the VelmoraDecodingError that decoding throws, or nullopt when decoding
// succeeds. Exceptions of other types propagate.
template <class E> std::optional<Kind> refusalOf(const std::string& json) {
    try {
        (void)decodeJSON<E>(json);
    } catch (const VelmoraDecodingError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// Every case reads back from the JSON string of its text form; `nearMiss` (a case's text
// spelt another way) is corrupted data and a number a type mismatch.
template <class E> std::vector<std::string> decodingFaults(E last, const std::string& nearMiss) {
    std::vector<std::string> faults;
    for (int i = 0; i <= static_cast<int>(last); ++i) {
        const auto value = static_cast<E>(i);
        // The expected JSON is the rawValue text wrapped in quotes with no escaping.
        const std::string json = "\"" + std::string(rawValue(value)) + "\"";
        if (decodeJSON<E>(json) != value) {
            faults.push_back("decoding " + json);
        }
    }
    // An accepted near miss yields nullopt here, which also counts as a fault.
    if (refusalOf<E>("\"" + nearMiss + "\"") != Kind::dataCorrupted) {
        faults.push_back("near miss \"" + nearMiss + "\" not refused as corrupted data");
    }
    // "1" is a JSON number; no enumeration may be decoded from an integer.
    if (refusalOf<E>("1") != Kind::typeMismatch) {
        faults.push_back("a number not refused as a type mismatch");
    }
    return faults;
}

template <class E>
EnumerationCoding readAndWritten(const char* name, E last, std::string nearMiss) {
    // last and nearMiss are captured by value, so the closure stays valid after this function
    // returns.
    return {name, [last, nearMiss] {
                // Encoding faults are appended after the decoding faults of the same enumeration.
                auto faults = decodingFaults(last, nearMiss);
                for (int i = 0; i <= static_cast<int>(last); ++i) {
                    const auto value = static_cast<E>(i);
                    const std::string json = encodeJSON(value);
                    // Encoding must give exactly the quoted rawValue, with no added whitespace.
                    if (json != "\"" + std::string(rawValue(value)) + "\"") {
                        faults.push_back("encoding gave " + json);
                    }
                }
                return faults;
            }};
}

template <class E> EnumerationCoding readOnly(const char* name, E last, std::string nearMiss) {
    // For enumerations that are only read from JSON: encoding is not checked.
    return {name, [last, nearMiss] { return decodingFaults(last, nearMiss); }};
}

TEST(EnumerationJSONCodingTest, EveryPublicEnumerationTravellingInJSONHasItsPublicCoding) {
    // Each row gives the enumeration's last case and a near miss, such as a different letter case,
    // a trailing space or another word joiner.
    const std::vector<EnumerationCoding> cases = {
        readAndWritten("voice state", VelmoraVoiceCapabilityState::failed, "requestingPermission"),
        readAndWritten("host action status", VelmoraHostActionStatus::failed, "Completed"),
        readAndWritten("colour mode", VelmoraWidgetColorMode::dark, "dark "),
        readAndWritten("attachment operation kind", VelmoraPendingAttachmentOperationKind::message,
                       "session-start"),
        readAndWritten("shadow", VelmoraWidgetShadow::strong, "Soft"),
        readAndWritten("reduced motion", VelmoraWidgetReducedMotionMode::always, "Always"),
        readAndWritten("platform", VelmoraWidgetPlatform::capacitor, "reactNative"),
        readAndWritten("error code", VelmoraErrorCode::unsupported, "rate_limited"),
        readAndWritten("loading state", VelmoraLoadingState::flushingOutbox, "flushing"),
        readOnly("channel", VelmoraWidgetChannel::apiIntake, "live_chat"),
        readOnly("availability mode", VelmoraWidgetAvailabilityMode::offline, "always online"),
        readOnly("availability state", VelmoraWidgetAvailabilityState::offline, "teamOnline"),
        readOnly("reply expectation source", VelmoraWidgetReplyExpectationSource::unavailable,
                 "SLA"),
    };
    for (const auto& c : cases) {
        for (const auto& fault : c.check()) {
            // ADD_FAILURE does not stop the test, so every fault of every row is listed.
            ADD_FAILURE() << c.name << ": " << fault;
        }
    }
    // The wire text is hyphenated rather than the enumerator's name; that name itself is the near
    // miss refused above. Decoding also tolerates whitespace around the string.
    EXPECT_EQ(encodeJSON(VelmoraVoiceCapabilityState::requestingPermission),
              "\"requesting-permission\"");
    EXPECT_EQ(decodeJSON<VelmoraWidgetPlatform>(" \"react-native\" "),
              VelmoraWidgetPlatform::reactNative);
}

} // namespace
} // namespace velmora
