/*
 * Tests the JSON layer beneath the SDK. For parseJSON it covers strict reading, duplicate keys,
 * the nesting bound and correctly rounded doubles. It covers member lookup that treats different
 * Unicode spellings of the same text as one key, and writeJSON's fixed output form and its exact
 * round trip. It also covers canonicalJSON's sorted keys and the typed Codec, ObjectReader and
 * ObjectWriter. Read failures surface as VelmoraDecodingError carrying a kind and a path; write
 * failures surface as VelmoraEncodingError.
 */
#include "detail/json/json.hpp"
#include "detail/json/json_codec.hpp"
#include "velmora/decoding_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace velmora::detail {
namespace {

using Kind = VelmoraDecodingError::Kind;

// Every case must throw VelmoraDecodingError of kind dataCorrupted. An accepted case is reported
// by name; an exception of another type would escape the loop and fail the test.
TEST(JsonParseTest, RefusesMalformedOrUnsafeInput) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"invalid UTF-8 byte", "\"\xff\""},
        {"overlong encoding", "\"\xc0\xaf\""},
        {"lone leading surrogate", R"("\ud800")"},
        {"lone trailing surrogate", R"("\udc00x")"},
        {"comment", "{/* c */}"},
        {"trailing comma", "[1,]"},
        {"trailing garbage", "{} x"},
        {"two documents", "1 2"},
        {"empty", ""},
        {"number overflow", "1e400"},
        {"single quotes", "{'a':1}"},
        {"bare word", "nul"},
    };
    for (const auto& c : cases) {
        try {
            // The parsed value is discarded; only whether parsing throws matters.
            parseJSON(c.text);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const VelmoraDecodingError& e) {
            EXPECT_EQ(e.kind(), Kind::dataCorrupted) << c.name;
        }
    }
}

TEST(JsonParseTest, DuplicateKeysKeepTheLastValueAndFragmentsFollowTheOption) {
    // Three members with a repeated "a" leave two members, and "a" holds the last value, 3.
    auto v = parseJSON(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(v.as_object().size(), 2u);
    EXPECT_EQ(v.as_object().at("a").as_int64(), 3);

    // By default a bare scalar parses. With allowFragments false, scalars and strings are refused
    // while an array still parses.
    EXPECT_TRUE(parseJSON("true").is_bool());
    EXPECT_THROW(parseJSON("true", {.allowFragments = false}), VelmoraDecodingError);
    EXPECT_THROW(parseJSON("\"x\"", {.allowFragments = false}), VelmoraDecodingError);
    EXPECT_NO_THROW(parseJSON("[]", {.allowFragments = false}));
}

// A repeated key moves to where it last stood. In the second case both a and b repeat, so the
// order stays a, b, c and a takes its last value, 3.
TEST(JsonParseTest, AKeyRepeatedStandsWhereItLastStoodWithItsLastValue) {
    // Read in order, a reader that takes two spellings of one key as one finds the last member.
    struct Case {
        const char* text;
        const char* path; // of the object looked at
        std::vector<std::string> keys;
        std::int64_t a;
    };
    const Case cases[] = {
        {R"({"a":1,"b":2,"a":3})", "", {"b", "a"}, 3},
        {R"({"a":1,"b":2,"a":3,"b":4,"c":5})", "", {"a", "b", "c"}, 3},
        {R"([{"x":{"a":1,"b":2,"a":3}},{"a":1,"b":2}])", "/0/x", {"b", "a"}, 3},
        {R"([{"x":{"a":1,"b":2,"a":3}},{"a":1,"b":2}])", "/1", {"a", "b"}, 1},
        {R"({"a":1,"b":2})", "", {"a", "b"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + c.path);
        const auto value = parseJSON(c.text);
        // at_pointer takes a JSON Pointer: the empty path is the root, and "/0/x" is member x of
        // the first array element.
        const auto& object = value.at_pointer(c.path).get_object();
        std::vector<std::string> keys;
        for (const auto& m : object)
            keys.emplace_back(m.key());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(object.at("a").as_int64(), c.a);
    }
}

// 100000 open brackets must be refused by the depth bound rather than by running the stack out.
// 500 levels lie within the bound and still parse.
TEST(JsonParseTest, NestingBeyondTheBoundIsRefusedWithoutExhaustingTheStack) {
    std::string deep(100000, '[');
    EXPECT_THROW(parseJSON(deep), VelmoraDecodingError);
    std::string ok = std::string(500, '[') + std::string(500, ']');
    EXPECT_NO_THROW(parseJSON(ok));
}

// strtod supplies the reference, and EXPECT_EQ on doubles demands the identical value, not merely
// a close one.
TEST(JsonParseTest, DoublesAreCorrectlyRounded) {
    // Values whose nearest double is easy to miss with a fast, inexact conversion.
    for (const char* text : {"0.1", "2.2250738585072011e-308", "9007199254740993.0",
                             "1.7976931348623157e308", "0.30000000000000004", "123456.789e3"}) {
        double expected = std::strtod(text, nullptr);
        EXPECT_EQ(parseJSON(text).as_double(), expected) << text;
    }
}

// "Å" precomposed, with a combining ring, as the Ångström sign; "K" as the Kelvin sign.
const std::string kComposed = "\u00C5", kDecomposed = "A\u030A", kSign = "\u212B";
const std::string kKelvin = "\u212A";

// A key whose text matches an earlier key replaces it, and the latest spelling is kept with the
// latest value. kept compares bytes, so the surviving spelling is checked exactly: Ångström sign
// 1, composed 2, decomposed 3 leave only the decomposed key with 3.
TEST(JsonMemberTest, AnObjectKeyedByTextKeepsTheLastMemberOfEachText) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> members;
        std::map<std::string, int> kept; // byte for byte
    };
    const Case cases[] = {
        {"one spelling", {{kComposed, 1}, {"b", 2}}, {{kComposed, 1}, {"b", 2}}},
        {"two spellings", {{kComposed, 1}, {kDecomposed, 2}}, {{kDecomposed, 2}}},
        {"three spellings", {{kSign, 1}, {kComposed, 2}, {kDecomposed, 3}}, {{kDecomposed, 3}}},
        {"a spelling repeated around another",
         {{kComposed, 1}, {kDecomposed, 2}, {kComposed, 3}},
         {{kComposed, 3}}},
        {"ASCII after another spelling",
         {{"label" + kKelvin + "ey", 1}, {"labelKey", 2}},
         {{"labelKey", 2}}},
        {"another spelling after ASCII",
         {{"labelKey", 1}, {"label" + kKelvin + "ey", 2}},
         {{"label" + kKelvin + "ey", 2}}},
        {"ASCII around another spelling",
         {{"K", 1}, {kKelvin, 2}, {"x", 3}, {"K", 4}},
         {{"K", 4}, {"x", 3}}},
        {"ASCII repeated", {{"a", 1}, {"a", 2}}, {{"a", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextKeyedMembers<int> members;
        for (const auto& [key, value] : c.members)
            members.add(key, value);
        // take() is called on an rvalue, consuming the collected members.
        EXPECT_EQ(std::move(members).take(), c.kept);
    }
}

// member() finds a member stored under any spelling of the queried text. The thousand filler keys
// share the Kelvin spelling up to the K, so the lookup cannot settle on leading bytes. "KK;" finds
// the key spelt with the Kelvin sign and another spelling of ";". Lower case "labelkey" stays
// distinct.
TEST(JsonMemberTest, AMemberIsFoundByItsTextWhateverItsSpelling) {
    JSONValue::Object object{{"label" + kKelvin + "ey", 1},
                             {kDecomposed, 2},
                             {"labelKex", 3},
                             {"label", 4},
                             {"K" + kKelvin + ";", 5}};
    // Many members that read as the key does up to its "K", none of them it.
    for (int i = 0; i < 1000; ++i)
        object.emplace("label" + kKelvin + std::to_string(i), i);
    struct Case {
        std::string key;
        std::optional<int> found;
    };
    const Case cases[] = {
        {"labelKey", 1},
        {"label" + kKelvin + "ey", 1},
        {kComposed, 2},
        {kSign, 2},
        {kDecomposed, 2},
        {"labelKex", 3},
        {"label", 4},
        {"KK;", 5},
        {"K" + kKelvin + "\u037E", 5},
        {"labelkey", std::nullopt},
        {"labelKe", std::nullopt},
        {"Kelvin", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A null pointer means the key was not found.
        const JSONValue* found = member(object, c.key);
        // ASSERT ends the whole test at the first presence mismatch, before *found could be read
        // from a null pointer.
        ASSERT_EQ(found != nullptr, c.found.has_value());
        if (found)
            EXPECT_EQ(*found, JSONValue(*c.found));
    }
}

TEST(JsonWriteTest, WritesTheSystemForm) {
    struct Case {
        json::value value;
        std::string expected;
    };
    // json::object keeps insertion order, so "z" is written before "a".
    json::object o;
    o["z"] = 1;
    o["a"] = "x/y";
    const Case cases[] = {
        {json::value("a/b\"\\"), R"("a\/b\"\\")"},
        {json::value("\n\t\b\f\r\x01\x1f\x7f"), R"("\n\t\b\f\r\u0001\u001f)"
                                                "\x7f\""},
        {json::value("é😀\u2028"), "\"é😀\u2028\""},
        {json::value(2.0), "2"},
        {json::value(-3.0), "-3"},
        {json::value(9007199254740992.0), "9007199254740992"},
        {json::value(18014398509481984.0), "18014398509481984"}, // beyond 2^53: shortest form
        {json::value(0.1), "0.1"},
        {json::value(1e20), "1e+20"},
        {json::value(-0.0), "-0.0"}, // "-0" would read back as the integer 0
        {json::value(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
        {json::value(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
        {json::value(o), R"({"z":1,"a":"x\/y"})"},
        {json::value(json::array{nullptr, true, false, json::array{}, json::object{}}),
         "[null,true,false,[],{}]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writeJSON(c.value), c.expected);
    }
}

// Each value is written, parsed and written again. The bytes must match, the value must equal d,
// and signbit separates -0.0 from 0.0, which compare equal.
TEST(JsonWriteTest, WrittenNumbersReadBackToTheSameBytes) {
    // Canonical bytes are compared across runs: writing what was read must change nothing.
    for (double d : {-0.0, 0.0, -3.0, 0.1, -2.5e-300, 1e20, 9007199254740992.0, 18014398509481984.0,
                     -1.7976931348623157e308, 5e-324}) {
        const std::string once = writeJSON(json::array{d});
        const json::value read = parseJSON(once);
        EXPECT_EQ(writeJSON(read), once) << once;
        // to_number converts whichever number kind the parser produced for the text.
        const double back = read.as_array()[0].to_number<double>();
        EXPECT_EQ(back, d) << once;
        EXPECT_EQ(std::signbit(back), std::signbit(d)) << once;
    }
}

// Levels alternate between arrays and objects, so the depth counts both kinds. Writing refuses one
// level beyond kMaxJSONDepth, the same bound at which the parser refuses, so anything written can
// be read back.
TEST(JsonWriteTest, WritesNothingNestedDeeperThanTheReaderReads) {
    auto nested = [](std::size_t depth) {
        // The innermost value is 1; the loop wraps it depth times.
        json::value value = 1;
        for (std::size_t i = 0; i < depth; ++i) {
            value = i % 2 ? json::value(json::object{{"k", std::move(value)}})
                          : json::value(json::array{std::move(value)});
        }
        return value;
    };
    const std::string deepest = writeJSON(nested(kMaxJSONDepth));
    EXPECT_EQ(writeJSON(parseJSON(deepest)), deepest);
    EXPECT_THROW(writeJSON(nested(kMaxJSONDepth + 1)), VelmoraEncodingError);
    EXPECT_THROW(
        parseJSON(std::string(kMaxJSONDepth + 1, '[') + std::string(kMaxJSONDepth + 1, ']')),
        VelmoraDecodingError);
}

// NaN and the infinities have no JSON form. Writing throws even when the bad number follows a
// valid element.
TEST(JsonWriteTest, NonFiniteNumbersAreAnEncodingError) {
    for (double d :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(writeJSON(json::array{1, d}), VelmoraEncodingError);
    }
}

// What is written is read back strictly: a text or key that is not UTF-8 would make the whole
// document unreadable, so it is never written.
TEST(JsonWriteTest, TextsThatAreNotUTF8AreAnEncodingError) {
    // Each bad text is tried both as a string value and as an object key. A valid UTF-8 é is still
    // written unescaped.
    for (std::string bad : {"caf\xe9", "\xc0\xaf", "\xed\xa0\x80", "a\xe2\x82"}) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        EXPECT_THROW(writeJSON(json::array{"ok", json::string(bad)}), VelmoraEncodingError);
        EXPECT_THROW(writeJSON(json::object{{bad, 1}}), VelmoraEncodingError);
    }
    EXPECT_EQ(writeJSON(json::array{"caf\u00e9"}), "[\"caf\u00e9\"]");
}

// Keys are sorted at every depth while array order is kept. Two documents that differ only in
// member order give identical bytes, and canonicalising canonical output changes nothing.
TEST(JsonWriteTest, CanonicalFormSortsKeysAtEveryLevelAndIsStable) {
    auto a = parseJSON(R"({"b":{"y":1,"x":[{"d":1,"c":2}]},"a":"/"})");
    auto b = parseJSON(R"({"a":"/","b":{"x":[{"c":2,"d":1}],"y":1}})");
    EXPECT_EQ(canonicalJSON(a), R"({"a":"\/","b":{"x":[{"c":2,"d":1}],"y":1}})");
    EXPECT_EQ(canonicalJSON(a), canonicalJSON(b));
    // Writing what was parsed gives the same bytes again.
    auto once = canonicalJSON(a);
    EXPECT_EQ(canonicalJSON(parseJSON(once)), once);
}

// Any whole number that fits is accepted: "5.0" and "1e2" pass. A fraction or a value at or beyond
// 2^63 is dataCorrupted, a non-number is typeMismatch, and the error path is the one passed in.
TEST(JsonCodecTest, IntegersMustBeWholeAndInRange) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
        Kind failure = Kind::dataCorrupted;
    };
    const Case cases[] = {
        {"5", 5},
        {"5.0", 5},
        {"1e2", 100},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"9223372036854775808.0", std::nullopt}, // exactly 2^63 as a double
        {"-9223372036854775809.0", INT64_MIN},   // rounds to -2^63, which fits
        {"1e19", std::nullopt},
        {"-1e19", std::nullopt},
        {"5.5", std::nullopt},
        {"true", std::nullopt, Kind::typeMismatch},
        {"\"5\"", std::nullopt, Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        auto value = parseJSON(c.text);
        if (c.expected) {
            // The second argument is the path reported on failure.
            EXPECT_EQ(Codec<std::int64_t>::decode(value, "n"), *c.expected) << c.text;
            continue;
        }
        try {
            Codec<std::int64_t>::decode(value, "n");
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const VelmoraDecodingError& e) {
            EXPECT_EQ(e.kind(), c.failure) << c.text;
            EXPECT_EQ(e.path(), "n");
        }
    }
}

// optional returns nullopt for both an absent key and null. required reports keyNotFound and
// valueNotFound apart. A present value of the wrong type is typeMismatch even through optional.
TEST(JsonCodecTest, ObjectReaderTellsMissingNullAndWrongTypeApart) {
    auto doc = parseJSON(R"({"s":"x","n":null,"i":"7","nested":{"list":[1,"two"]}})");
    ObjectReader reader(doc, "");
    EXPECT_EQ(reader.required<std::string>("s"), "x");
    EXPECT_EQ(reader.optional<std::string>("n"), std::nullopt);
    EXPECT_EQ(reader.optional<std::string>("absent"), std::nullopt);

    auto kindOf = [&](auto&& f) {
        try {
            f();
        } catch (const VelmoraDecodingError& e) {
            return std::make_pair(e.kind(), e.path());
        }
        // dataCorrupted paired with "no error" stands for a call that did not throw.
        return std::make_pair(Kind::dataCorrupted, std::string("no error"));
    };
    EXPECT_EQ(kindOf([&] { reader.required<std::string>("absent"); }),
              std::make_pair(Kind::keyNotFound, std::string("absent")));
    EXPECT_EQ(kindOf([&] { reader.required<std::string>("n"); }),
              std::make_pair(Kind::valueNotFound, std::string("n")));
    EXPECT_EQ(kindOf([&] { reader.optional<std::int64_t>("i"); }),
              std::make_pair(Kind::typeMismatch, std::string("i")));
    // The second argument prefixes error paths, giving "nested.list[1]" for the bad element.
    ObjectReader nested(doc.as_object().at("nested"), "nested");
    EXPECT_EQ(kindOf([&] { nested.required<std::vector<std::int64_t>>("list"); }),
              std::make_pair(Kind::typeMismatch, std::string("nested.list[1]")));
    EXPECT_THROW(ObjectReader(parseJSON("[]"), ""), VelmoraDecodingError);
}

// With two spellings of one key present, the later member wins whichever spelling the query uses.
// A single spelling is found from the other. A case difference is not a match.
TEST(JsonCodecTest, ObjectReaderFindsAMemberByItsTextTheLastOfItCounting) {
    struct Case {
        std::string json;
        std::string key;
        std::optional<std::int64_t> found;
    };
    const Case cases[] = {
        {R"({"labelKey":1,"label\u212Aey":2})", "labelKey", 2},
        {R"({"label\u212Aey":1,"labelKey":2})", "labelKey", 2},
        {R"({"label\u212Aey":1,"x":2})", "labelKey", 1},
        {R"({"labelKey":1,"label\u212Aey":2,"labelKey":3})", "labelKey", 3},
        {R"({"labelKey":1,"label\u212Aey":2})", "label\u212Aey", 2},
        {R"({"caf\u00e9":1,"cafe\u0301":2})", "caf\u00e9", 2},
        {R"({"cafe\u0301":1,"b":2})", "caf\u00e9", 1},
        {R"({"labelkey":1,"\u00e9":2})", "labelKey", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json + " / " + c.key);
        const auto value = parseJSON(c.json);
        const ObjectReader reader(value, "");
        EXPECT_EQ(reader.optional<std::int64_t>(c.key), c.found);
    }
}

TEST(JsonCodecTest, WriterKeepsOrderAndLeavesAbsentOptionalsOut) {
    ObjectWriter w;
    std::optional<std::string> none;
    std::optional<std::int64_t> some = 3;
    // field() returns the writer for chaining. Absent optionals are left out rather than written
    // as null, and fields keep call order rather than being sorted.
    w.field("z", std::string("1")).field("gone", none).field("a", some).field("b", true);
    EXPECT_EQ(writeJSON(w.take()), R"({"z":"1","a":3,"b":true})");
}

} // namespace
} // namespace velmora::detail
