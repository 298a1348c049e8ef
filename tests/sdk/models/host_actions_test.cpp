/*
 * Tests VelmoraHostActionCodec and the host-action request, result and completion types. The
 * checks cover the shape rule shared by context, input and data (entry counts, text length in
 * UTF-16 units, depth, key spelling, reserved keys) and the 16384-byte limits measured on written
 * JSON. They also cover identifier rules, the order in which result and completion checks report
 * failures, and the exact encoded texts. Helpers build nested values and contexts of an exact
 * written size by re-encoding. failureOf is compared with either nullopt or one of the message
 * constants below.
 */
#include "velmora/decoding_error.hpp"
#include "velmora/error.hpp"
#include "velmora/host_actions.hpp"

#include "detail/json/json.hpp"
#include "detail/json/json_codec.hpp"

#include "sdk/field_invalid_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace velmora {
namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;
using Codec = VelmoraHostActionCodec;

// Exact failure messages the tests compare against. A change of wording in the codec must be
// matched here.
const std::string kRequestUnbounded = "Host action request contains an unbounded value.";
const std::string kRequestTooLarge = "Host action request exceeds its size limit.";
const std::string kContextUnbounded = "Host action context contains an unbounded value.";
const std::string kContextTooLarge = "Host action context exceeds its size limit.";
const std::string kStatusMismatch = "Host action result status does not match ok.";
const std::string kCodeInvalid = "Host action result code is invalid.";
const std::string kDataUnbounded = "Host action result data is unbounded.";
const std::string kResultTooLarge = "Host action result exceeds its size limit.";
const std::string kCompletionTooLarge = "Host action completion exceeds its size limit.";
const std::string kOperationInvalid = "Host action completion operation is invalid.";
const std::string kUnknownFields = "Host action completion contains unknown or missing fields.";
const std::string kCompletionInvalid = "Host action completion is invalid.";
const std::string kIdentifiersInvalid = "Host action identifiers are invalid.";

using ::velmora::testing::failureOf;
using ::velmora::testing::repeated;

// Wraps leaf in `levels` single-key objects. For example, nested(2, x) gives {"n":{"n":x}}, and
// placed under a context key it puts x at depth 3, counting the context map as depth 0.
JSONValue nested(std::size_t levels, JSONValue leaf) {
    for (std::size_t i = 0; i < levels; ++i) {
        leaf = Object{{"n", std::move(leaf)}};
    }
    return leaf;
}

// Same as nested, but each level is a one-element array. For example, nestedArrays(2, x) gives
// [[x]].
JSONValue nestedArrays(std::size_t levels, JSONValue leaf) {
    for (std::size_t i = 0; i < levels; ++i) {
        leaf = Array{std::move(leaf)};
    }
    return leaf;
}

// Size of the text the codec's writer emits, which is what the size limits measure. A slash, for
// instance, is written \/ and counts two bytes.
std::size_t contextBytes(const Object& context) {
    return detail::writeJSON(detail::Codec<Object>::encode(context)).size();
}

// A context of ASCII texts (each within the text limit) whose JSON text has exactly `bytes`
// bytes.
Object contextOfSize(std::size_t bytes) {
    Object context;
    // Adds 2000-letter entries while more than 2040 bytes are still missing. This keeps each text
    // well under the 2048-unit limit and stops with at most 2040 bytes to fill.
    for (int i = 0; contextBytes(context) + 2040 < bytes; ++i) {
        context["k" + std::to_string(i)] = std::string(2000, 'a');
    }
    // The empty entry is measured first, so its key, quotes, colon and comma are counted before
    // the fill length is worked out. For example, contextOfSize(100): {"last":""} is 9 bytes, so
    // 91 letters are added. Sizes under 9 cannot be built.
    context["last"] = std::string();
    context["last"] = std::string(bytes - contextBytes(context), 'a');
    return context;
}

// The constructor runs the request checks, so an invalid argument makes this call fail with the
// request's message.
VelmoraHostActionRequest makeRequest(std::string requestId = "har_1", std::string actionId = "open",
                                     Object context = {}, Object input = {}) {
    return VelmoraHostActionRequest({.requestId = std::move(requestId),
                                     .actionId = std::move(actionId),
                                     .context = std::move(context),
                                     .input = std::move(input)});
}

// An ok, completed result with no code or retryable flag, so data is the only part under test.
VelmoraHostActionResult completedWith(std::optional<JSONValue> data) {
    return {true, VelmoraHostActionStatus::completed, std::move(data), std::nullopt, std::nullopt};
}

// --- Shapes: counts, text lengths, depth and keys -----------------------------------------

struct ShapeCase {
    std::string name;
    Object context;
    // Whether the context must pass the shape checks.
    bool bounded;
};

// Pairs of cases at each limit: 32 entries or elements, 2048 UTF-16 units per text, containers at
// depths 0 to 3 only, and finite numbers. Keys may be up to 64 characters of the shown letters,
// digits and punctuation. The three reserved names are refused as keys at any depth but allowed as
// text values.
std::vector<ShapeCase> shapeCases() {
    auto entries = [](std::size_t n) {
        Object o;
        for (std::size_t i = 0; i < n; ++i) {
            o["k" + std::to_string(i)] = true;
        }
        return o;
    };
    // An array of n copies of the number 1.
    auto elements = [](std::size_t n) { return Array(n, JSONValue(1)); };
    const std::string astral = "\xF0\x9F\x98\x80"; // one scalar, two UTF-16 units
    return {
        {"32 entries", entries(32), true},
        {"33 entries", entries(33), false},
        {"nested object of 32 entries", {{"o", entries(32)}}, true},
        {"nested object of 33 entries", {{"o", entries(33)}}, false},
        {"array of 32 elements", {{"a", elements(32)}}, true},
        {"array of 33 elements", {{"a", elements(33)}}, false},
        {"text of 2048 units", {{"t", std::string(2048, 'x')}}, true},
        {"text of 2049 units", {{"t", std::string(2049, 'x')}}, false},
        {"1024 astral characters are 2048 units", {{"t", repeated(astral, 1024)}}, true},
        {"1025 astral characters are 2050 units", {{"t", repeated(astral, 1025)}}, false},
        {"2048 two-byte characters are 2048 units", {{"t", repeated("\xC3\xA9", 2048)}}, true},
        // "e" and a combining accent: one character, two units; counted as units here.
        {"1024 decomposed characters are 2048 units", {{"t", repeated("e\xCC\x81", 1024)}}, true},
        {"1025 decomposed characters are 2050 units", {{"t", repeated("e\xCC\x81", 1025)}}, false},
        {"invalid UTF-8 text", {{"t", std::string("\xC3")}}, false},
        {"objects at depths 1 to 3, text at 4", {{"d", nested(3, "leaf")}}, true},
        {"null, number, boolean at depth 4",
         {{"d", nested(2, Object{{"x", nullptr}, {"y", 1.5}, {"z", false}})}},
         true},
        {"object at depth 4", {{"d", nested(3, Object{})}}, false},
        {"array at depth 4", {{"d", nested(3, Array{})}}, false},
        {"arrays at depths 1 to 3", {{"d", nestedArrays(3, "x")}}, true},
        {"array at depth 4 inside arrays", {{"d", nestedArrays(4, "x")}}, false},
        {"object at depth 4 inside arrays", {{"d", nestedArrays(3, Object{})}}, false},
        {"NaN", {{"n", std::numeric_limits<double>::quiet_NaN()}}, false},
        {"infinity inside an array",
         {{"a", Array{std::numeric_limits<double>::infinity()}}},
         false},
        {"key of allowed punctuation", {{"a.b:c-d_E9", 1}}, true},
        {"key of 64 characters", {{std::string(64, 'k'), 1}}, true},
        {"key of 65 characters", {{std::string(65, 'k'), 1}}, false},
        {"empty key", {{"", 1}}, false},
        {"key with a space", {{"a b", 1}}, false},
        {"key with a trailing line feed", {{"key\n", 1}}, false},
        {"key with a slash", {{"a/b", 1}}, false},
        {"__proto__", {{"__proto__", 1}}, false},
        {"prototype", {{"prototype", 1}}, false},
        {"constructor", {{"constructor", 1}}, false},
        {"reserved key nested in an array", {{"a", Array{Object{{"constructor", 1}}}}}, false},
        {"reserved key as a text value", {{"k", "__proto__"}}, true},
    };
}

// The same cases go through four entry points: validateContext, a request's context, a request's
// input and a result's data. Each reports its own message for the same shape failure.
TEST(HostActionCodecShapeTest, ContextInputAndDataShareOneShapeRule) {
    for (const auto& c : shapeCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { Codec::validateContext(c.context); }),
                  c.bounded ? std::nullopt : std::optional(kContextUnbounded));
        EXPECT_EQ(failureOf([&] { makeRequest("har_1", "open", c.context, {}); }),
                  c.bounded ? std::nullopt : std::optional(kRequestUnbounded));
        EXPECT_EQ(failureOf([&] { makeRequest("har_1", "open", {}, c.context); }),
                  c.bounded ? std::nullopt : std::optional(kRequestUnbounded));
        // A result's data is checked at depth 0 like a context's own map.
        EXPECT_EQ(failureOf([&] { Codec::validateResult(completedWith(JSONValue(c.context))); }),
                  c.bounded ? std::nullopt : std::optional(kDataUnbounded));
    }
}

// Data need not be an object; arrays, null and plain texts pass. A slash is fine here because only
// shape is checked, not size.
TEST(HostActionCodecShapeTest, DataMayBeAnyBoundedValue) {
    EXPECT_EQ(failureOf([] { Codec::validateResult(completedWith(Array(32, "x"))); }),
              std::nullopt);
    EXPECT_EQ(failureOf([] { Codec::validateResult(completedWith(Array(33, "x"))); }),
              kDataUnbounded);
    EXPECT_EQ(failureOf([] { Codec::validateResult(completedWith(nullptr)); }), std::nullopt);
    EXPECT_EQ(failureOf([] { Codec::validateResult(completedWith("/")); }), std::nullopt);
    // Containers at depths 0 to 3, a number at depth 4.
    EXPECT_EQ(failureOf([] { Codec::validateResult(completedWith(nested(4, 1))); }), std::nullopt);
    // An empty array at depth 4 is refused even though it holds nothing.
    EXPECT_EQ(failureOf([] { Codec::validateResult(completedWith(nested(4, Array{}))); }),
              kDataUnbounded);
    // Five array levels put the innermost array at depth 4, one past the limit.
    EXPECT_EQ(failureOf([] { Codec::validateResult(completedWith(nestedArrays(5, 1))); }),
              kDataUnbounded);
}

// --- Payload sizes ------------------------------------------------------------------------

TEST(HostActionCodecSizeTest, ContextPassesAt16384BytesAndFailsAt16385) {
    const auto atLimit = contextOfSize(16384);
    // ASSERT stops the test if the helper missed the size, so the limit check never runs on the
    // wrong input.
    ASSERT_EQ(contextBytes(atLimit), 16384u);
    EXPECT_EQ(failureOf([&] { Codec::validateContext(atLimit); }), std::nullopt);

    const auto overLimit = contextOfSize(16385);
    ASSERT_EQ(contextBytes(overLimit), 16385u);
    EXPECT_EQ(failureOf([&] { Codec::validateContext(overLimit); }), kContextTooLarge);
}

TEST(HostActionCodecSizeTest, EscapedSlashCountsTwoBytes) {
    // 16383 bytes plus one "/" that is written "\/": the raw text would fit, the written one
    // does not.
    auto context = contextOfSize(16384);
    // Changing the last letter to '/' keeps the raw length but adds one written byte.
    auto text = *context["last"].ifString();
    text.back() = '/';
    context["last"] = text;
    EXPECT_EQ(contextBytes(context), 16385u);
    EXPECT_EQ(failureOf([&] { Codec::validateContext(context); }), kContextTooLarge);

    // The text is now one letter shorter, and its new last letter becomes '/'. That gives 16383
    // raw bytes, one of them written twice, for 16384 in all.
    text.pop_back();
    text.back() = '/';
    context["last"] = text;
    EXPECT_EQ(contextBytes(context), 16384u);
    EXPECT_EQ(failureOf([&] { Codec::validateContext(context); }), std::nullopt);
}

TEST(HostActionCodecSizeTest, RequestOfBoundedPartsCanStillBeTooLarge) {
    // Context and input each pass on their own; together they cross the limit.
    const auto halfOver = contextOfSize(8200);
    ASSERT_EQ(failureOf([&] { Codec::validateContext(halfOver); }), std::nullopt);
    EXPECT_EQ(failureOf([&] { makeRequest("har_1", "open", halfOver, halfOver); }),
              kRequestTooLarge);

    // Sized to exactly 16384 bytes, then one letter of a text swapped for a slash.
    const auto context = contextOfSize(8000);
    // Overhead is the written request minus its 100-byte input: the identifiers, field names,
    // punctuation and the 8000-byte context. The input is then sized to fill exactly the rest.
    const auto overhead =
        encodeJSON(makeRequest("har_1", "open", context, contextOfSize(100))).size() - 100;
    auto input = contextOfSize(16384 - overhead);
    EXPECT_EQ(encodeJSON(makeRequest("har_1", "open", context, input)).size(), 16384u);
    auto text = *input["last"].ifString();
    // The slash adds one written byte, taking the request to 16385 while the raw input length
    // stays the same.
    text.back() = '/';
    input["last"] = text;
    EXPECT_EQ(failureOf([&] { makeRequest("har_1", "open", context, input); }), kRequestTooLarge);
}

TEST(HostActionCodecSizeTest, ResultPassesAt16384BytesAndFailsAt16385) {
    // base is the written size of the result with {} as its data. Swapping those 2 bytes for a
    // context of bytes - base + 2 makes the whole result exactly `bytes` long. For example, if
    // base were 50, a target of 16384 needs a 16336-byte context.
    auto resultOfSize = [](std::size_t bytes) {
        auto result = completedWith(JSONValue(Object{}));
        const auto base = encodeJSON(result).size();
        auto data = contextOfSize(bytes - base + 2); // an empty object is 2 bytes
        return completedWith(JSONValue(data));
    };
    const auto atLimit = resultOfSize(16384);
    ASSERT_EQ(encodeJSON(atLimit).size(), 16384u);
    // At the limit, encodeResult succeeds and writes the same text as the generic encoder.
    EXPECT_EQ(Codec::encodeResult(atLimit), encodeJSON(atLimit));

    const auto overLimit = resultOfSize(16385);
    ASSERT_EQ(encodeJSON(overLimit).size(), 16385u);
    // The same limit is enforced by both validateResult and encodeResult.
    EXPECT_EQ(failureOf([&] { Codec::validateResult(overLimit); }), kResultTooLarge);
    EXPECT_EQ(failureOf([&] { Codec::encodeResult(overLimit); }), kResultTooLarge);
}

// --- Requests -----------------------------------------------------------------------------

TEST(HostActionRequestTest, IdentifiersAreCheckedWhenBuilt) {
    // In the cases shown, request ids run from 1 to 128 characters and may use capitals, ':' , '_'
    // and '-', but must not start with '-' or '_'. Action ids run from 1 to 64 characters,
    // lowercase only. A dot, a trailing line feed and non-ASCII letters are refused. At
    // construction every refusal uses the request-unbounded message.
    struct Case {
        std::string requestId;
        std::string actionId;
        bool valid;
    };
    const Case cases[] = {
        {"har_0f6b2c1e-4d7a-4a53-9c36-2b1f3e5a7d90", "open_settings", true},
        {"A", "a", true},
        {"9:x_y-z", "0:a_b-c", true},
        {std::string(128, 'r'), std::string(64, 'a'), true},
        {std::string(129, 'r'), "open", false},
        {"har_1", std::string(65, 'a'), false},
        {"", "open", false},
        {"-har", "open", false},
        {"_har", "open", false},
        {"har.1", "open", false},
        {"har_1\n", "open", false},
        {"har_1", "open\n", false},
        {"har_1", "Open", false},
        {"har_1", "", false},
        {"har_1", "-open", false},
        {"h\xC3\xA9", "open", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestId + " / " + c.actionId);
        EXPECT_EQ(failureOf([&] { makeRequest(c.requestId, c.actionId); }),
                  c.valid ? std::nullopt : std::optional(kRequestUnbounded));
    }
}

TEST(HostActionRequestTest, EncodesItsFourFieldsAndDecodesThroughTheChecks) {
    // Encoding writes requestId, actionId, context and input in that order. Keys inside objects
    // come out sorted, and slashes are escaped.
    const auto request =
        makeRequest("har_1", "open", {{"plan", "pro"}},
                    {{"workflowId", "wf/1"}, {"stepId", "s1"}, {"optionId", "o1"}});
    const std::string json = R"({"requestId":"har_1","actionId":"open","context":{"plan":"pro"},)"
                             R"("input":{"optionId":"o1","stepId":"s1","workflowId":"wf\/1"}})";
    EXPECT_EQ(encodeJSON(request), json);
    EXPECT_EQ(decodeJSON<VelmoraHostActionRequest>(json), request);

    // Decoding runs the same identifier checks as construction and reports a failure as
    // dataCorrupted.
    try {
        decodeJSON<VelmoraHostActionRequest>(
            R"({"requestId":"-1","actionId":"open","context":{},"input":{}})");
        ADD_FAILURE() << "an invalid request was decoded";
    } catch (const VelmoraDecodingError& error) {
        EXPECT_EQ(error.kind(), VelmoraDecodingError::Kind::dataCorrupted);
    }
    // Context and input are required when decoding; leaving them out throws.
    EXPECT_THROW(decodeJSON<VelmoraHostActionRequest>(R"({"requestId":"r","actionId":"open"})"),
                 VelmoraDecodingError);
}

// --- Results ------------------------------------------------------------------------------

TEST(HostActionResultTest, ChecksRunInOrder) {
    using S = VelmoraHostActionStatus;
    // Checks go in this order: ok must agree with status, then the code is checked, then the data.
    // Each "before" case breaks two rules to show which one is reported first. ok must be true
    // exactly for completed and acknowledged. Codes run from 1 to 64 characters and, in these
    // cases, must start with a lowercase letter and use no capitals or hyphens.
    struct Case {
        std::string name;
        VelmoraHostActionResult result;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"completed", {true, S::completed, std::nullopt, "done", true}, std::nullopt},
        {"acknowledged",
         {true, S::acknowledged, std::nullopt, std::nullopt, std::nullopt},
         std::nullopt},
        {"failed", {false, S::failed, std::nullopt, "not_found", false}, std::nullopt},
        {"ok with failed",
         {true, S::failed, std::nullopt, std::nullopt, std::nullopt},
         kStatusMismatch},
        {"not ok with completed",
         {false, S::completed, std::nullopt, std::nullopt, std::nullopt},
         kStatusMismatch},
        {"not ok with acknowledged",
         {false, S::acknowledged, std::nullopt, std::nullopt, std::nullopt},
         kStatusMismatch},
        {"mismatch before code",
         {true, S::failed, Array(33, 1), "Bad", std::nullopt},
         kStatusMismatch},
        {"code of 64",
         {true, S::completed, std::nullopt, "c" + std::string(63, '_'), std::nullopt},
         std::nullopt},
        {"code of 65",
         {true, S::completed, std::nullopt, std::string(65, 'c'), std::nullopt},
         kCodeInvalid},
        {"code with digit first",
         {true, S::completed, std::nullopt, "1abc", std::nullopt},
         kCodeInvalid},
        {"code with underscore first",
         {true, S::completed, std::nullopt, "_abc", std::nullopt},
         kCodeInvalid},
        {"code with capital",
         {true, S::completed, std::nullopt, "aBc", std::nullopt},
         kCodeInvalid},
        {"code with hyphen", {true, S::completed, std::nullopt, "a-b", std::nullopt}, kCodeInvalid},
        {"code with trailing line feed",
         {true, S::completed, std::nullopt, "ab\n", std::nullopt},
         kCodeInvalid},
        {"empty code", {true, S::completed, std::nullopt, "", std::nullopt}, kCodeInvalid},
        {"code before data", {true, S::completed, Array(33, 1), "Bad", std::nullopt}, kCodeInvalid},
        {"unbounded data",
         {true, S::completed, Array(33, 1), "ok_code", std::nullopt},
         kDataUnbounded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { Codec::validateResult(c.result); }), c.failure);
        // encodeResult runs the same checks and fails with the same message.
        EXPECT_EQ(failureOf([&] { Codec::encodeResult(c.result); }), c.failure);
    }
}

TEST(HostActionResultTest, EncodesInDeclarationOrderWithoutAbsentFields) {
    const VelmoraHostActionResult full{true, VelmoraHostActionStatus::completed,
                                       JSONValue(Object{{"url", "https://x.test/a"}, {"n", 2}}),
                                       "opened", false};
    // Absent data, code and retryable are left out entirely rather than written as null. Data keys
    // come out sorted, and slashes are escaped.
    EXPECT_EQ(Codec::encodeResult(full),
              R"({"ok":true,"status":"completed","data":{"n":2,"url":"https:\/\/x.test\/a"},)"
              R"("code":"opened","retryable":false})");
    const VelmoraHostActionResult bare{false, VelmoraHostActionStatus::failed, std::nullopt,
                                       std::nullopt, std::nullopt};
    EXPECT_EQ(Codec::encodeResult(bare), R"({"ok":false,"status":"failed"})");
}

TEST(HostActionResultTest, DecodingChecksNothingButTypes) {
    // Decoding checks only JSON types and the status text. An ok/status mismatch, a bad code and
    // an unknown key are all accepted, and null data becomes nullopt.
    const auto mismatched = decodeJSON<VelmoraHostActionResult>(
        R"({"ok":true,"status":"failed","data":null,"code":"Bad","extra":1})");
    EXPECT_EQ(mismatched, (VelmoraHostActionResult{true, VelmoraHostActionStatus::failed,
                                                   std::nullopt, "Bad", std::nullopt}));
    // An unknown status, an ok written as text, a missing ok and a numeric code each throw.
    for (const char* json :
         {R"({"ok":true,"status":"done"})", R"({"ok":"true","status":"failed"})",
          R"({"status":"failed"})", R"({"ok":true,"status":"failed","code":1})"}) {
        EXPECT_THROW(decodeJSON<VelmoraHostActionResult>(json), VelmoraDecodingError) << json;
    }
}

TEST(HostActionStatusTest, RawValues) {
    EXPECT_EQ(rawValue(VelmoraHostActionStatus::acknowledged), "acknowledged");
    EXPECT_EQ(velmoraHostActionStatusFromRawValue("completed"), VelmoraHostActionStatus::completed);
    EXPECT_EQ(velmoraHostActionStatusFromRawValue("failed"), VelmoraHostActionStatus::failed);
    EXPECT_EQ(velmoraHostActionStatusFromRawValue("Failed"), std::nullopt);
}

// --- Completions --------------------------------------------------------------------------

std::string completionText(std::string_view requestId, std::string_view actionId,
                           std::string_view result) {
    // Builds the text by plain concatenation with no escaping, so the arguments go in as raw JSON.
    // That is how a case can put a \n escape sequence inside an id.
    return R"({"operation":"complete-host-action","requestId":")" + std::string(requestId) +
           R"(","actionId":")" + std::string(actionId) + R"(","result":)" + std::string(result) +
           "}";
}

// The smallest result that passes every check.
const std::string kOkResult = R"({"ok":true,"status":"completed"})";

TEST(HostActionCompletionTest, ChecksRunInOrder) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::string> failure;
    };
    // Order of checks: first the raw size, before parsing, so oversized non-JSON is reported as
    // too large. Next comes parsing and the operation; bad JSON, a non-object top level, trailing
    // text, invalid UTF-8 and deep nesting all report an invalid operation. Then the exact key set
    // at both levels, then field types and status text, then the identifiers, and last the result
    // checks.
    const Case cases[] = {
        {"valid", completionText("har_1", "open", kOkResult), std::nullopt},
        {"key order is free",
         R"({"result":{"status":"failed","ok":false},"actionId":"open","requestId":"r",)"
         R"("operation":"complete-host-action"})",
         std::nullopt},
        {"data null",
         completionText("har_1", "open", R"({"ok":true,"status":"completed","data":null})"),
         std::nullopt},
        {"oversized non-JSON", std::string(16385, 'x'), kCompletionTooLarge},
        {"not JSON", "complete-host-action", kOperationInvalid},
        {"empty", "", kOperationInvalid},
        {"top-level array", R"([{"operation":"complete-host-action"}])", kOperationInvalid},
        {"top-level text", R"("complete-host-action")", kOperationInvalid},
        {"other operation",
         R"({"operation":"complete-host-actions","requestId":"r","actionId":"a","result":{}})",
         kOperationInvalid},
        {"operation not a text",
         R"({"operation":["complete-host-action"],"requestId":"r","actionId":"a","result":{}})",
         kOperationInvalid},
        {"no operation", R"({"requestId":"r","actionId":"a","result":{}})", kOperationInvalid},
        {"trailing garbage", completionText("r", "a", kOkResult) + "x", kOperationInvalid},
        {"invalid UTF-8 inside a text", completionText("har_\xFF", "open", kOkResult),
         kOperationInvalid},
        {"hostile nesting in data",
         completionText("har_1", "open",
                        R"({"ok":true,"status":"completed","data":)" + std::string(2000, '[') +
                            std::string(2000, ']') + "}"),
         kOperationInvalid},
        {"extra top-level key",
         R"({"operation":"complete-host-action","requestId":"r","actionId":"a","result":{},"x":1})",
         kUnknownFields},
        {"no actionId", R"({"operation":"complete-host-action","requestId":"r","result":{}})",
         kUnknownFields},
        {"result not an object",
         R"({"operation":"complete-host-action","requestId":"r","actionId":"a","result":[]})",
         kUnknownFields},
        {"extra result key", completionText("r", "a", R"({"ok":true,"status":"completed","x":1})"),
         kUnknownFields},
        {"result without ok", completionText("r", "a", R"({"status":"completed"})"),
         kCompletionInvalid},
        {"unknown status", completionText("r", "a", R"({"ok":true,"status":"done"})"),
         kCompletionInvalid},
        {"requestId not a text",
         R"({"operation":"complete-host-action","requestId":1,"actionId":"a","result":{"ok":true,"status":"completed"}})",
         kCompletionInvalid},
        {"ok not a boolean", completionText("r", "a", R"({"ok":1,"status":"completed"})"),
         kCompletionInvalid},
        {"action with capital", completionText("har_1", "Open", kOkResult), kIdentifiersInvalid},
        {"request id with dash first", completionText("-har", "open", kOkResult),
         kIdentifiersInvalid},
        {"request id with trailing line feed", completionText(R"(har_1\n)", "open", kOkResult),
         kIdentifiersInvalid},
        {"identifiers before result",
         completionText("har_1", "Open", R"({"ok":false,"status":"completed"})"),
         kIdentifiersInvalid},
        {"status mismatch", completionText("har_1", "open", R"({"ok":false,"status":"completed"})"),
         kStatusMismatch},
        {"bad code",
         completionText("har_1", "open", R"({"ok":true,"status":"completed","code":"X"})"),
         kCodeInvalid},
        {"reserved key in data",
         completionText("har_1", "open",
                        R"({"ok":true,"status":"completed","data":{"prototype":1}})"),
         kDataUnbounded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must fail with exactly the listed message, or pass when none is listed.
        EXPECT_EQ(failureOf([&] { Codec::decodeCompletion(c.text); }), c.failure);
    }
}

TEST(HostActionCompletionTest, DecodesTheCompletionItCarries) {
    // The escaped slash in the data decodes to a plain slash, and the other result fields arrive
    // as sent.
    const auto completion = Codec::decodeCompletion(completionText(
        "har_1", "open",
        R"({"ok":false,"status":"failed","data":{"why":"a\/b"},"code":"denied","retryable":true})"));
    const VelmoraHostActionCompletion expected{
        "har_1", "open",
        VelmoraHostActionResult{false, VelmoraHostActionStatus::failed,
                                JSONValue(Object{{"why", "a/b"}}), "denied", true}};
    EXPECT_EQ(completion, expected);
    // A null data in a completion decodes as absent, not as a JSON null value.
    EXPECT_EQ(
        Codec::decodeCompletion(
            completionText("har_1", "open", R"({"ok":true,"status":"completed","data":null})"))
            .result.data,
        std::nullopt);
}

TEST(HostActionCompletionTest, SizeIsMeasuredOnTheTextAsReceived) {
    // A completion whose data is an array of texts, each within the text limit.
    auto completionOfSize = [](std::size_t bytes, char fill) {
        // The texts so far. build writes them as the data array of an ok completion.
        std::vector<std::string> texts;
        auto build = [&] {
            std::string elements;
            for (const auto& text : texts) {
                elements += (elements.empty() ? "\"" : ",\"") + text + "\"";
            }
            return completionText("har_1", "open",
                                  R"({"ok":true,"status":"completed","data":[)" + elements + "]}");
        };
        // Same filling as contextOfSize: 2000-character texts while more than 2040 bytes remain,
        // then one text sized to the exact remainder.
        while (build().size() + 2040 < bytes) {
            texts.push_back(std::string(2000, fill));
        }
        // An empty text is added and measured first, so its quotes and comma count before the fill
        // length is set.
        texts.emplace_back();
        texts.back() = std::string(bytes - build().size(), fill);
        return build();
    };
    const auto atLimit = completionOfSize(16384, 'a');
    ASSERT_EQ(atLimit.size(), 16384u);
    EXPECT_EQ(failureOf([&] { Codec::decodeCompletion(atLimit); }), std::nullopt);

    const auto overLimit = completionOfSize(16385, 'a');
    ASSERT_EQ(overLimit.size(), 16385u);
    EXPECT_EQ(failureOf([&] { Codec::decodeCompletion(overLimit); }), kCompletionTooLarge);

    // Sent with raw slashes the text fits; its result written back by the system does not.
    const auto slashes = completionOfSize(16384, '/');
    ASSERT_EQ(slashes.size(), 16384u);
    // Raw slashes count once in the received text, so the size check passes. Re-encoding the
    // result writes each slash as \/, so the result check fails with kResultTooLarge instead.
    EXPECT_EQ(failureOf([&] { Codec::decodeCompletion(slashes); }), kResultTooLarge);
}

TEST(HostActionCompletionTest, IsCompletionOperationLooksOnlyAtTheOperation) {
    struct Case {
        std::string text;
        bool expected;
    };
    // Only the operation field is read. Invalid ids and texts past the completion size limit still
    // count as completions, but unparseable or unterminated text, a non-object top level and a
    // non-text operation do not.
    const Case cases[] = {
        {completionText("har_1", "open", kOkResult), true},
        {R"({"operation":"complete-host-action"})", true},
        {R"({"operation":"complete-host-action","x":")" + std::string(20000, 'x') + "\"}", true},
        {R"({"operation":"complete-host-action","requestId":"Bad ID"})", true},
        {R"({"operation":"start-session"})", false},
        {R"({"operation":true})", false},
        {R"({"op":"complete-host-action"})", false},
        {R"(["complete-host-action"])", false},
        {R"("complete-host-action")", false},
        {"{\"operation\":\"complete-host-action\"", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Long texts are cut to 80 characters in the failure message.
        EXPECT_EQ(Codec::isCompletionOperation(c.text), c.expected) << c.text.substr(0, 80);
    }
}

TEST(HostActionCompletionTest, ReplyTextIsExact) {
    // The reply texts are fixed with no spaces, 18 bytes for true and 19 for false.
    EXPECT_EQ(Codec::completionJSON(true), R"({"completed":true})");
    EXPECT_EQ(Codec::completionJSON(true).size(), 18u);
    EXPECT_EQ(Codec::completionJSON(false), R"({"completed":false})");
    EXPECT_EQ(Codec::completionJSON(false).size(), 19u);
}

} // namespace
} // namespace velmora
