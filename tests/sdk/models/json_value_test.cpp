/*
 * Exercises JSONValue, the dynamic JSON tree, through decodeJSON and encodeJSON. The tests fix how
 * kinds are told apart and how equality treats numbers, order and Unicode text. Object keys that
 * are canonically equivalent spellings merge into one member when decoded. Encoding sorts keys and
 * escapes the slash. NaN and truncated text raise the encoding and decoding errors.
 */
#include "velmora/decoding_error.hpp"
#include "velmora/json_value.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

// Numbers decode as doubles, so 1 and 0 equal 1.0 and 0.0, and they encode back without a
// fraction. The encoded bytes match the input exactly here because the one object has a single
// key, so sorting can't reorder it.
TEST(JSONValueTest, DecodesEachKindAndRoundTrips) {
    auto v = decodeJSON<JSONValue>(R"([1,"1",true,null,{"k":1.5},0,false])");
    const JSONValue expected =
        JSONValue::Array{1.0, "1", true, nullptr, JSONValue::Object{{"k", 1.5}}, 0.0, false};
    EXPECT_EQ(v, expected);
    const auto& array = *v.ifArray();
    EXPECT_EQ(array[0].kind(), JSONValue::Kind::number);
    EXPECT_EQ(array[1].kind(), JSONValue::Kind::string);
    EXPECT_EQ(array[2].kind(), JSONValue::Kind::boolean);
    EXPECT_EQ(array[5].kind(), JSONValue::Kind::number); // 0 is a number, never false
    EXPECT_EQ(decodeJSON<JSONValue>(encodeJSON(v)), v);
    EXPECT_EQ(encodeJSON(v), R"([1,"1",true,null,{"k":1.5},0,false])");
}

// Objects compare without regard to key order; arrays compare in order. NaN is unequal to itself
// and 0.0 equals -0.0, as with double comparison. Kinds never mix, so 1 differs from true and from
// "1", and an empty object differs from an empty array and from null. Strings and keys compare by
// canonical equivalence, while the values under equivalent keys must still match.
TEST(JSONValueTest, EqualityFollowsTheValueRules) {
    const double nan = std::nan("");
    struct Case {
        JSONValue a, b;
        bool equal;
    };
    const Case cases[] = {
        {JSONValue::Object{{"a", 1}, {"b", 2}}, decodeJSON<JSONValue>(R"({"b":2,"a":1})"), true},
        {JSONValue::Array{1, 2}, JSONValue::Array{2, 1}, false},
        {nan, nan, false},
        {0.0, -0.0, true},
        {1, true, false},
        {1, "1", false},
        {JSONValue::Object{}, JSONValue::Array{}, false},
        {JSONValue::Object{}, nullptr, false},
        {"\u00e9", "e\u0301", true}, // canonically equivalent texts
        {JSONValue::Object{{"\u00e9", 1}}, JSONValue::Object{{"e\u0301", 1}}, true},
        {JSONValue::Object{{"\u00e9", 1}}, JSONValue::Object{{"e\u0301", 2}}, false},
    };
    // Cases carry no names, so the index identifies a failing row.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
    }
}

// "Å" written precomposed, as "A" with a combining ring, and as the Ångström sign.
const std::string P = "\xC3\x85";
const std::string D = "A\xCC\x8A";
const std::string S = "\xE2\x84\xAB";

// Writes one member with the key bytes quoted as is and the value raw, so a test can place an
// exact spelling of a key.
std::string member(const std::string& key, const std::string& value) {
    return "\"" + key + "\":" + value;
}

// Members whose keys are equivalent spellings merge into one, and the last value wins. {P:1, D:2}
// gives one member with value 2, and {S:1, P:2, D:3} gives 3. Keys compare canonically, so the
// spelling in the expected object does not fix which spelling is stored. The size check shows that
// only one member remains.
TEST(JSONValueTest, KeysThatAreOneTextAreOneMember) {
    struct Case {
        std::string json;
        JSONValue expected; // compared member by member, and as a whole
    };
    const Case cases[] = {
        {"{" + member(P, "1") + "," + member(D, "2") + "}", JSONValue::Object{{P, 2}}},
        {"{" + member(D, "1") + "," + member(P, "2") + "}", JSONValue::Object{{P, 2}}},
        {"{" + member(S, "1") + "," + member(P, "2") + "," + member(D, "3") + "}",
         JSONValue::Object{{S, 3}}},
        {"{" + member(P, "1") + "," + member("B", "true") + "," + member(S, "\"x\"") + "}",
         JSONValue::Object{{P, "x"}, {"B", true}}},
        {"[{\"k\":{" + member(D, "[1]") + "," + member(P, "[2]") + "}}]",
         JSONValue::Array{JSONValue::Object{{"k", JSONValue::Object{{D, JSONValue::Array{2}}}}}}},
        // A key repeated byte for byte around another spelling of it: the last member stands.
        {"{" + member(P, "1") + "," + member(D, "2") + "," + member(P, "3") + "}",
         JSONValue::Object{{P, 3}}},
        {"{" + member(D, "1") + "," + member(S, "2") + "," + member("B", "0") + "," +
             member(D, "3") + "," + member("B", "4") + "}",
         JSONValue::Object{{D, 3}, {"B", 4}}},
        {"{\"k\":[{" + member(S, "1") + "," + member(P, "2") + "," + member(S, "3") + "}]}",
         JSONValue::Object{{"k", JSONValue::Array{JSONValue::Object{{S, 3}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = decodeJSON<JSONValue>(c.json);
        EXPECT_EQ(decoded, c.expected);
        // Counting members states the merge directly instead of relying on object equality alone.
        if (const auto* object = decoded.ifObject()) {
            EXPECT_EQ(object->size(), c.expected.ifObject()->size());
        }
        // The merged tree must survive an encode-and-decode round trip unchanged.
        EXPECT_EQ(decodeJSON<JSONValue>(encodeJSON(decoded)), decoded);
    }
    // Case 4 nests the merge inside an array and an object; the inner object must hold one member.
    const auto nested = *decodeJSON<JSONValue>(cases[4].json).ifArray()->at(0).ifObject();
    EXPECT_EQ(nested.at("k").ifObject()->size(), 1u);
}

// These objects are built directly, so an object can hold two spellings of one key without
// merging. Two objects are equal only when their members pair up with equal values: {D:2, P:2}
// still differs from {D:2}. Each case is checked in both directions, so the comparison must also
// be symmetric.
TEST(JSONValueTest, ObjectsWithSpellingsOfOneKeyAreEqualOnlyWhenTheirValuesAre) {
    struct Case {
        JSONValue::Object a, b;
        bool equal;
    };
    const Case cases[] = {
        {{{P, 1}}, {{D, 1}}, true},
        {{{P, 1}}, {{S, 2}}, false},
        {{{D, 2}, {P, 1}}, {{D, 2}, {S, 7}}, false},
        {{{D, 2}, {P, 1}}, {{D, 2}, {P, 7}}, false},
        {{{D, 2}, {P, 1}}, {{D, 2}, {P, 1}}, true},
        {{{D, 2}, {P, 2}}, {{D, 2}}, false},
        {{{D, 2}, {P, 1}}, {{P, 1}, {S, 2}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(JSONValue(cases[i].a) == JSONValue(cases[i].b), cases[i].equal) << "case " << i;
        EXPECT_EQ(JSONValue(cases[i].b) == JSONValue(cases[i].a), cases[i].equal) << "case " << i;
    }
}

// Encoding sorts keys at every depth, so objects filled in different orders give identical bytes.
// The slash is written as \/ and a null value is still written.
TEST(JSONValueTest, ObjectsBuiltInAnyOrderEncodeToTheSameBytes) {
    JSONValue::Object first;
    first["zeta"] = 1;
    first["alpha"] = JSONValue::Object{{"y", "/"}, {"x", nullptr}};
    JSONValue::Object second;
    second["alpha"] = JSONValue::Object{{"x", nullptr}, {"y", "/"}};
    second["zeta"] = 1;
    EXPECT_EQ(encodeJSON(JSONValue(first)), encodeJSON(JSONValue(second)));
    EXPECT_EQ(encodeJSON(JSONValue(first)), R"({"alpha":{"x":null,"y":"\/"},"zeta":1})");
}

TEST(JSONValueTest, NonFiniteNumbersCannotBeEncoded) {
    // NaN has no JSON form, so encoding throws VelmoraEncodingError; truncated text throws
    // VelmoraDecodingError.
    EXPECT_THROW(encodeJSON(JSONValue(JSONValue::Array{std::nan("")})), VelmoraEncodingError);
    EXPECT_THROW(decodeJSON<JSONValue>("[1,"), VelmoraDecodingError);
}

} // namespace
} // namespace velmora
