/*
 * Tests the parsers that turn host dictionaries into session-start and send-message inputs. The
 * cases show which refusal wins when several problems coexist, how deep metadata may nest, and
 * that one key written in different Unicode spellings is matched as a single key. Every parse runs
 * through failure(), which checks that each refusal is a fieldInvalid error with no HTTP status.
 * It returns the refusal's message, or "parsed" on success, so each case compares one string.
 */
#include "velmora/bridge_inputs.hpp"
#include "velmora/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmora {
namespace {

using Dictionary = VelmoraHostDictionary;

// Only VelmoraError is caught. Any other exception escapes and fails the test, and a parse that
// throws nothing returns "parsed".
std::string failure(const std::function<void()>& parse) {
    try {
        parse();
    } catch (const VelmoraError& e) {
        // These EXPECTs record mismatches but still return the message, so the caller's own
        // comparison reports as well.
        EXPECT_EQ(e.code(), VelmoraErrorCode::fieldInvalid);
        EXPECT_FALSE(e.status());
        return e.message();
    }
    return "parsed";
}

std::string startFailure(const Dictionary& values) {
    // The parsed input is discarded, because only whether and how the parse fails matters to the
    // callers.
    return failure([&] { VelmoraBridgeInput::sessionStart(values); });
}

// Host metadata whose containers nest `depth` deep, its own dictionary counting as one. Built
// by moving, never copying, so that very deep values cost no deep recursion to make.
Dictionary nestedMetadata(std::size_t depth) {
    // Depth 1 leaves a bare scalar under "k", the dictionary being the one container. Each further
    // level wraps the value in a one-element array, so depth 3 gives {"k": [[1]]}: the dictionary
    // plus two arrays.
    VelmoraHostValue value = 1;
    for (std::size_t level = 1; level < depth; ++level) {
        VelmoraHostValue::Array array;
        array.push_back(std::move(value));
        value = VelmoraHostValue(std::move(array));
    }
    Dictionary metadata;
    metadata.set("k", std::move(value));
    return metadata;
}

// Builds the smallest valid start plus one dictionary under key, so that dictionary alone decides
// whether the parse succeeds.
Dictionary startWith(const char* key, Dictionary metadata) {
    Dictionary values;
    values.set("message", "hi");
    values.set(key, std::move(metadata));
    return values;
}

// The cases are ordered by which check fires first. An unknown key is reported even before a
// missing message. Envelope keys (apiOrigin, pollIntervalMs, config) are accepted and ignored, and
// empty message text counts as present. Optional string fields refuse null instead of treating it
// as absent. Envelope keys are allowed only at the top level, not in prefill. Prefill fields share
// the metadata checks and their messages, and numeric keys are refused at any nesting.
TEST(VelmoraBridgeInput, SessionStartFailuresInPrecedence) {
    Dictionary numericKeyed{{"a", 1}};
    numericKeyed.set(VelmoraHostValue(7), "x");
    struct Case {
        const char* name;
        Dictionary values;
        std::string message;
    } cases[] = {
        {"unknown key before missing message",
         {{"widget", "x"}},
         "The bridge operation contains an unsupported field."},
        {"empty", {}, "startSession.message is required."},
        {"message not text", {{"message", 5}}, "startSession.message is required."},
        {"envelope keys accepted",
         {{"message", ""}, {"apiOrigin", "x"}, {"pollIntervalMs", 5}, {"config", Dictionary{}}},
         "parsed"},
        {"null key value",
         {{"message", "hi"}, {"idempotencyKey", nullptr}},
         "Bridge string fields must be strings."},
        {"number as text",
         {{"message", "hi"}, {"timeZone", 1}},
         "Bridge string fields must be strings."},
        {"prefill not a dictionary",
         {{"message", "hi"}, {"prefill", "x"}},
         "startSession.prefill must be an object."},
        {"prefill with envelope key",
         {{"message", "hi"}, {"prefill", Dictionary{{"locale", "en"}}}},
         "The bridge operation contains an unsupported field."},
        {"prefill fields not a dictionary",
         {{"message", "hi"}, {"prefill", Dictionary{{"fields", VelmoraHostValue::Array{}}}}},
         "Metadata must be an object."},
        {"metadata array",
         {{"message", "hi"}, {"metadata", VelmoraHostValue::Array{}}},
         "Metadata must be an object."},
        {"metadata numeric key",
         {{"message", "hi"}, {"metadata", numericKeyed}},
         "Metadata object keys must be strings."},
        {"nested numeric key",
         {{"message", "hi"},
          {"metadata", Dictionary{{"n", VelmoraHostValue::Array{numericKeyed}}}}},
         "Metadata object keys must be strings."},
        {"non-finite number",
         {{"message", "hi"}, {"metadata", Dictionary{{"n", INFINITY}}}},
         "Metadata contains a non-finite number."},
        {"bytes that are not UTF-8",
         {{"message", "hi"}, {"metadata", Dictionary{{"t", "\xff"}}}},
         "Metadata contains an unsupported value."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startFailure(c.values), c.message) << c.name;
    }
}

TEST(VelmoraBridgeInput, MetadataNestsNoDeeperThanTheClientStores) {
    // 500 levels parse and 501 are refused, so 500 is the deepest accepted nesting. Prefill fields
    // obey the same limit.
    EXPECT_EQ(startFailure(startWith("metadata", nestedMetadata(500))), "parsed");
    EXPECT_EQ(startFailure(startWith("metadata", nestedMetadata(501))),
              "Metadata is nested too deeply.");
    Dictionary prefill;
    prefill.set("fields", nestedMetadata(501));
    EXPECT_EQ(startFailure(startWith("prefill", std::move(prefill))),
              "Metadata is nested too deeply.");
    // Far deeper stops at the same level. (Not deep enough to exhaust the stack: destroying
    // such a value recurses too, and that is the host's own.)
    EXPECT_EQ(failure([] {
                  Dictionary values;
                  values.set("text", "hi");
                  values.set("metadata", nestedMetadata(5000));
                  VelmoraBridgeInput::message(values);
              }),
              "Metadata is nested too deeply.");
}

// Metadata numbers become JSON doubles: 1 becomes 1.0 and the unsigned 2^40 becomes
// 1099511627776.0. Booleans, nulls and mixed arrays carry over, and optional fields left out of
// the dictionary stay empty.
TEST(VelmoraBridgeInput, SessionStartReadsEveryField) {
    const Dictionary values{
        {"message", "Hello"},
        {"idempotencyKey", "key-0123456789abcdef"},
        {"prefill", Dictionary{{"name", "Ann"}, {"fields", Dictionary{{"plan", "pro"}}}}},
        {"metadata", Dictionary{{"flag", true},
                                {"one", 1},
                                {"big", std::uint64_t(1) << 40},
                                {"none", nullptr},
                                {"list", VelmoraHostValue::Array{1.5, "x"}}}},
        {"timeZone", "Europe/Kyiv"},
        {"locale", "en"}};
    const auto input = VelmoraBridgeInput::sessionStart(values);
    EXPECT_EQ(input.message, "Hello");
    EXPECT_EQ(input.idempotencyKey, "key-0123456789abcdef");
    ASSERT_TRUE(input.prefill);
    EXPECT_EQ(input.prefill->name, "Ann");
    EXPECT_EQ(input.prefill->fields, (JSONValue::Object{{"plan", "pro"}}));
    EXPECT_EQ(input.metadata, (JSONValue::Object{{"flag", true},
                                                 {"one", 1.0},
                                                 {"big", 1099511627776.0},
                                                 {"none", nullptr},
                                                 {"list", JSONValue::Array{1.5, "x"}}}));
    EXPECT_EQ(input.timeZone, "Europe/Kyiv");
    EXPECT_FALSE(input.turnstileToken);
    EXPECT_FALSE(input.startedAt);
}

// A host's dictionary may hold one key in two spellings: its metadata and fields hold one member
// per text, at every level, the later entry's spelling and value.
TEST(VelmoraBridgeInput, MetadataAndFieldsHoldOneMemberPerText) {
    // composed and decomposed spell the same text. At the top level of twice, the last entry
    // (decomposed, 4) wins in both spelling and value. Inside "x", (composed, 3) wins, which is
    // exactly what once holds.
    const std::string composed = "caf\u00E9", decomposed = "cafe\u0301";
    const Dictionary twice{
        {composed, 1}, {"x", Dictionary{{decomposed, 2}, {composed, 3}}}, {decomposed, 4}};
    const JSONValue::Object once{{decomposed, 4}, {"x", JSONValue::Object{{composed, 3}}}};
    const Dictionary values{
        {"message", "Hello"}, {"prefill", Dictionary{{"fields", twice}}}, {"metadata", twice}};
    const auto start = VelmoraBridgeInput::sessionStart(values);
    EXPECT_EQ(start.metadata, once);
    ASSERT_TRUE(start.prefill);
    EXPECT_EQ(start.prefill->fields, once);
    // The message parser collapses duplicate spellings the same way.
    EXPECT_EQ(VelmoraBridgeInput::message({{"text", "Hi"}, {"metadata", twice}}).metadata, once);
}

// A host dictionary's text keys are texts: "\u212A" (KELVIN SIGN) spells "K", a combining accent
// spells the precomposed letter. A known key in another spelling is the known key, found, set,
// erased and compared as it.
TEST(VelmoraBridgeInput, KnownKeysAreFoundInEverySpelling) {
    const std::string kelvinKey = "idempotency\u212Aey";
    struct Case {
        const char* name;
        std::string stored;
        std::string asked;
    };
    const Case cases[] = {
        {"Kelvin sign stored", kelvinKey, "idempotencyKey"},
        {"Kelvin sign asked", "idempotencyKey", kelvinKey},
        {"combining accent stored", "cafe\u0301", "caf\u00E9"},
        {"precomposed stored", "caf\u00E9", "cafe\u0301"},
    };
    // For each pair of spellings, lookup, equality, set and erase all treat the stored and asked
    // spellings as one key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary values{{c.stored, "one"}};
        ASSERT_NE(values.find(c.asked), nullptr);
        EXPECT_EQ(*values.find(c.asked), VelmoraHostValue("one"));
        EXPECT_EQ(values, (Dictionary{{c.asked, "one"}}));
        // Setting through the other spelling replaces the entry in place: size stays 1, and the
        // key takes the asked spelling.
        values.set(c.asked, "two");
        EXPECT_EQ(values.size(), 1u);
        EXPECT_EQ(values.entries().front().first, VelmoraHostValue(c.asked)); // the later spelling
        EXPECT_EQ(*values.find(c.stored), VelmoraHostValue("two"));
        values.erase(c.stored);
        EXPECT_TRUE(values.empty());
    }

    const auto start =
        VelmoraBridgeInput::sessionStart({{"message", "hi"}, {kelvinKey, "start-key"}});
    EXPECT_EQ(start.idempotencyKey, "start-key");
    const auto message = VelmoraBridgeInput::message({{"text", "hi"}, {kelvinKey, "message-key"}});
    EXPECT_EQ(message.idempotencyKey, "message-key");
    // A known key found through another spelling still has its type checked.
    EXPECT_EQ(startFailure({{"message", "hi"}, {kelvinKey, 5}}),
              "Bridge string fields must be strings.");
    // A stranger stays a stranger in any spelling.
    EXPECT_EQ(startFailure({{"message", "hi"}, {"\u212Aey", 1}}),
              "The bridge operation contains an unsupported field.");
}

// message() requires "text" and treats "message", the session-start field, as unknown.
// accountScope is accepted as an envelope key.
TEST(VelmoraBridgeInput, MessageAndOperationValues) {
    EXPECT_EQ(failure([] { VelmoraBridgeInput::message({}); }), "sendMessage.text is required.");
    EXPECT_EQ(failure([] {
                  VelmoraBridgeInput::message({{"message", "hi"}});
              }),
              "The bridge operation contains an unsupported field.");
    const auto input = VelmoraBridgeInput::message(
        {{"text", "hi"}, {"startedAt", "2024-01-01T00:00:00Z"}, {"accountScope", "a"}});
    EXPECT_EQ(input.text, "hi");
    EXPECT_EQ(input.startedAt, "2024-01-01T00:00:00Z");

    // sessionStart refuses "widget" as unknown, yet operationValues strips both it and "config".
    // Its output therefore parses, as the last check shows.
    const Dictionary withWidget{{"message", "hi"}, {"widget", Dictionary{}}, {"config", 1}};
    EXPECT_EQ(startFailure(withWidget), "The bridge operation contains an unsupported field.");
    EXPECT_EQ(VelmoraBridgeInput::operationValues(withWidget), (Dictionary{{"message", "hi"}}));
    EXPECT_EQ(
        VelmoraBridgeInput::sessionStart(VelmoraBridgeInput::operationValues(withWidget)).message,
        "hi");
}

} // namespace
} // namespace velmora
