/*
 * Tests the SDK's error types: the text forms of error codes, loading states and send stages,
 * their JSON coding, and the decoding-error kind each refused input gets. It also checks which
 * fields VelmoraError equality weighs, how send-stage details ride on copies, and how
 * isCancellation sorts stored exceptions. Each test builds its values directly and checks them
 * with gtest expectations, and no state is shared between tests.
 */
#include "velmora/decoding_error.hpp"
#include "velmora/error.hpp"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

TEST(VelmoraErrorCodeTest, RawValuesRoundTripAndRejectNearMisses) {
    // Casting each integer from 0 up to unsupported relies on the cases being numbered without
    // gaps, with unsupported last. A case placed after it would not be visited.
    for (int i = 0; i <= static_cast<int>(VelmoraErrorCode::unsupported); ++i) {
        auto code = static_cast<VelmoraErrorCode>(i);
        EXPECT_EQ(velmoraErrorCodeFromRawValue(rawValue(code)), code);
    }
    EXPECT_EQ(velmoraErrorCodeFromRawValue("field-invalid"), VelmoraErrorCode::fieldInvalid);
    // Lookup is exact. An underscore spelling, other capitals, a leading space and the empty
    // string each give nullopt.
    for (const char* miss : {"field_invalid", "Field-Invalid", " field-invalid", ""}) {
        EXPECT_EQ(velmoraErrorCodeFromRawValue(miss), std::nullopt) << miss;
    }
    EXPECT_EQ(velmoraLoadingStateFromRawValue("flushing-outbox"),
              VelmoraLoadingState::flushingOutbox);
    // A prefix of a valid text is not accepted.
    EXPECT_EQ(velmoraLoadingStateFromRawValue("flushing"), std::nullopt);
}

// Every case of an enumeration travels as the JSON string of its text form and reads back.
template <class E> void expectEveryCaseRoundTrips(E last) {
    for (int i = 0; i <= static_cast<int>(last); ++i) {
        const auto value = static_cast<E>(i);
        // The encoder must write exactly the raw text wrapped in quotes; the next line compares
        // the whole JSON string.
        const std::string json = encodeJSON(value);
        EXPECT_EQ(json, "\"" + std::string(rawValue(value)) + "\"");
        EXPECT_EQ(decodeJSON<E>(json), value) << json;
    }
}

// Passes only if decoding throws VelmoraDecodingError with the given kind. A successful decode is
// recorded as a failure, and any other exception type is not caught here.
template <class E> void expectRefused(const char* json, VelmoraDecodingError::Kind kind) {
    try {
        (void)decodeJSON<E>(json);
        ADD_FAILURE() << json << " was accepted";
    } catch (const VelmoraDecodingError& e) {
        EXPECT_EQ(e.kind(), kind) << json;
    }
}

TEST(VelmoraErrorCodeTest, JSONCodingOfEveryCaseOfBothEnumerations) {
    expectEveryCaseRoundTrips(VelmoraErrorCode::unsupported);
    expectEveryCaseRoundTrips(VelmoraLoadingState::flushingOutbox);
    EXPECT_EQ(encodeJSON(VelmoraErrorCode::rateLimited), "\"rate-limited\"");
    // Whitespace around the JSON string is allowed, unlike whitespace inside it.
    EXPECT_EQ(decodeJSON<VelmoraLoadingState>(" \"idle\" "), VelmoraLoadingState::idle);

    using Kind = VelmoraDecodingError::Kind;
    // A well-formed JSON string that names no case gives dataCorrupted. The last item is a
    // loading-state text, so one enumeration never accepts the other's texts.
    for (const char* json : {R"("rate_limited")", R"("Rate-Limited")", R"(" network")",
                             R"("network ")", R"("")", R"("idle")"}) {
        expectRefused<VelmoraErrorCode>(json, Kind::dataCorrupted);
    }
    for (const char* json : {R"("flushing")", R"("starting_session")", R"("rate-limited")"}) {
        expectRefused<VelmoraLoadingState>(json, Kind::dataCorrupted);
    }
    // Valid JSON of the wrong type (number, boolean, array or object) gives typeMismatch rather
    // than dataCorrupted.
    for (const char* json : {"1", "true", R"(["network"])", R"({"code":"network"})"}) {
        expectRefused<VelmoraErrorCode>(json, Kind::typeMismatch);
    }
    // Text that does not parse at all is also reported as dataCorrupted, not typeMismatch.
    expectRefused<VelmoraErrorCode>("network", Kind::dataCorrupted); // not JSON
}

TEST(VelmoraErrorTest, EqualityComparesAllFourFields) {
    VelmoraError a(VelmoraErrorCode::http, std::nullopt, std::nullopt, "Velmora request failed.");
    VelmoraError b(VelmoraErrorCode::http, std::nullopt, std::nullopt, "Velmora request failed.");
    // A delay of 0 differs from an absent delay, so equality tells an optional holding zero apart
    // from nullopt.
    VelmoraError withDelay(VelmoraErrorCode::http, std::nullopt, 0, "Velmora request failed.");
    VelmoraError withStatus(VelmoraErrorCode::http, 500, std::nullopt, "Velmora request failed.");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, withDelay);
    EXPECT_NE(a, withStatus);
    // what() returns the message text as given.
    EXPECT_STREQ(a.what(), "Velmora request failed.");
}

// Messages are equal when they are canonically equivalent texts. Case, a trailing space and a
// missing accent still make them differ, and a malformed byte is not treated as a replacement
// character.
TEST(VelmoraErrorTest, MessagesCompareAsTexts) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"Caf\xC3\xA9", "Cafe\xCC\x81", true}, // NFC and NFD
        {"\xC3\x85", "\xE2\x84\xAB", true},    // "Å" and the Ångström sign
        {"Caf\xC3\xA9", "Cafe", false},
        {"Caf\xC3\xA9", "caf\xC3\xA9", false},
        {"Velmora request failed.", "Velmora request failed. ", false},
        {"\xFF", "\xEF\xBF\xBD", false}, // a stray byte is not U+FFFD
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        const VelmoraError a(VelmoraErrorCode::http, 400, 3, c.a);
        const VelmoraError b(VelmoraErrorCode::http, 400, 3, c.b);
        // Both orders are checked, so the comparison must be symmetric.
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
        // With the same message, status and delay, a different code alone makes the errors differ.
        EXPECT_NE(a, VelmoraError(VelmoraErrorCode::network, 400, 3, c.b));
    }
}

// withDetail and withSendStage return copies carrying the detail, stage, files-kept flag and
// unsent file list. operator== ignores all four of these.
TEST(VelmoraErrorTest, SendStageTravelsWithCopiesAndKeepsOutOfEquality) {
    const VelmoraError plain(VelmoraErrorCode::http, 400, std::nullopt, "Velmora request failed.");
    EXPECT_EQ(plain.sendStage(), std::nullopt);
    EXPECT_FALSE(plain.filesKept());
    EXPECT_TRUE(plain.unsentFiles().empty());

    const VelmoraError stamped = plain.withDetail("cause").withSendStage(
        VelmoraSendStage::delivered, false, {"a.png", "b.pdf"});
    EXPECT_EQ(stamped.sendStage(), VelmoraSendStage::delivered);
    EXPECT_EQ(stamped.unsentFiles(), (std::vector<std::string>{"a.png", "b.pdf"}));
    EXPECT_EQ(stamped.detail(), "cause");
    // stamped differs from plain in detail, stage and files, yet the two compare equal.
    EXPECT_EQ(stamped, plain);
    // The second argument sets filesKept. When the list is left out, the file list is empty.
    EXPECT_TRUE(plain.withSendStage(VelmoraSendStage::delivered, true).filesKept());
    // A second stamp replaces the first whole.
    const VelmoraError restamped = stamped.withSendStage(VelmoraSendStage::kept);
    EXPECT_EQ(restamped.sendStage(), VelmoraSendStage::kept);
    EXPECT_TRUE(restamped.unsentFiles().empty());

    const std::pair<VelmoraSendStage, const char*> texts[] = {
        {VelmoraSendStage::notTaken, "not-taken"},
        {VelmoraSendStage::kept, "kept"},
        {VelmoraSendStage::delivered, "delivered"}};
    for (const auto& [stage, text] : texts) {
        EXPECT_EQ(rawValue(stage), text);
        EXPECT_EQ(velmoraSendStageFromRawValue(text), stage);
    }
    // The underscore spelling is refused, as with the other enumerations.
    EXPECT_EQ(velmoraSendStageFromRawValue("not_taken"), std::nullopt);
}

// Only a Boost system_error carrying operation_aborted counts as a cancellation. timed_out, the
// SDK's own network error, a plain runtime_error and an empty exception_ptr all give false.
TEST(VelmoraErrorTest, TellsACancellationFromAFailure) {
    EXPECT_TRUE(isCancellation(std::make_exception_ptr(
        boost::system::system_error(boost::asio::error::operation_aborted))));
    EXPECT_FALSE(isCancellation(
        std::make_exception_ptr(boost::system::system_error(boost::asio::error::timed_out))));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(
        VelmoraError(VelmoraErrorCode::network, std::nullopt, std::nullopt, "Network failed."))));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_FALSE(isCancellation(nullptr));
}

} // namespace
} // namespace velmora
