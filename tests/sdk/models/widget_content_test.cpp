/*
 * Tests the content snapshot's text lookup and the number formatting it uses. describeNumber's
 * cases fix how a double is written into a filled placeholder. text finds a message by its exact
 * key or by another Unicode spelling of it, through an index built on the first such look-up. The
 * tests check that this index follows later edits to messages, is not carried stale into copies,
 * and answers several threads at once. The last test checks which members of
 * VelmoraWidgetContentResponse may be absent, null or unknown.
 */
#include "velmora/widget_content.hpp"

#include "detail/text/number_description.hpp"
#include "velmora/decoding_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <vector>

namespace velmora {
namespace {

// Whole numbers keep a ".0". 2^53 is still written in full while 2^53 + 2 and 1e16 switch to
// exponent form, and 0.0001 stays plain while 0.00001 does not. Exponents carry a sign and at
// least two digits, negative zero keeps its sign, and non-finite values become nan, inf and -inf.
TEST(NumberDescriptionTest, WritesDoublesAsThePlatformDescribesThem) {
    const std::pair<double, const char*> cases[] = {
        {2, "2.0"},
        {-3, "-3.0"},
        {0.5, "0.5"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {1e20, "1e+20"},
        {1e16, "1e+16"},
        {9007199254740992.0, "9007199254740992.0"},
        {9007199254740994.0, "9.007199254740994e+15"},
        {123456.789, "123456.789"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e-300, "1e-300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {12.5, "12.5"},
        {100, "100.0"},
        {std::nan(""), "nan"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(detail::describeNumber(value), expected) << expected;
    }
}

// Only the messages matter to text; the locale and an empty behavior fill the rest.
VelmoraWidgetContentSnapshot snapshotWith(std::map<std::string, std::string> messages) {
    return {"en", {}, std::move(messages)};
}

// Exact keys are found as stored, an empty text comes back as "" rather than nullopt, and case
// differences are not folded.
TEST(VelmoraWidgetContentSnapshotTest, TextLooksUpKeysCanonically) {
    const auto snapshot =
        snapshotWith({{"greeting", "Hello"}, {"empty", ""}, {"caf\xC3\xA9", "coffee"}});
    EXPECT_EQ(snapshot.text("greeting"), "Hello");
    EXPECT_EQ(snapshot.text("empty"), "");
    EXPECT_EQ(snapshot.text("missing"), std::nullopt);
    EXPECT_EQ(snapshot.text("cafe\xCC\x81"), "coffee"); // NFD spelling of the same key
    EXPECT_EQ(snapshot.text("Greeting"), std::nullopt);
}

// A key in another spelling is found through an index of the messages built by the first such
// look-up: what it answers follows the messages as they stand, in a copy, after messages were
// added or removed or a key was written anew in another spelling, and from several threads.
TEST(VelmoraWidgetContentSnapshotTest, TextInAnotherSpellingFollowsTheMessages) {
    const std::string precomposed = "caf\xC3\xA9";
    const std::string combining = "cafe\xCC\x81";
    const std::string angstromSign = "\xE2\x84\xAB"; // the same text as A with a ring above
    const std::string ringedA = "\xC3\x85";
    auto snapshot = snapshotWith({{precomposed, "coffee"}, {"tea", "Tea"}});
    // This first look-up in another spelling builds the index that the rest of the test must keep
    // in step with the messages.
    ASSERT_EQ(snapshot.text(combining), "coffee");

    // The copy is edited while the original keeps its text, so each answers from its own messages
    // and not from an index carried over.
    auto copy = snapshot;
    copy.messages[precomposed] = "espresso";
    EXPECT_EQ(copy.text(combining), "espresso");
    copy.messages.erase(precomposed);
    EXPECT_EQ(copy.text(combining), std::nullopt);
    EXPECT_EQ(snapshot.text(combining), "coffee");

    struct Change {
        const char* name;
        std::function<void(VelmoraWidgetContentSnapshot&)> change;
        std::string key;
        std::optional<std::string> text;
    };
    // The changes apply one after another to the same snapshot. After the second, the precomposed
    // key exists only in its combining spelling, and the third removes the message the first
    // added.
    const Change changes[] = {
        {"a message added", [&](auto& s) { s.messages[angstromSign] = "Angstrom"; }, ringedA,
         "Angstrom"},
        {"a key written anew in another spelling",
         [&](auto& s) {
             s.messages.erase(precomposed);
             s.messages[combining] = "coffee again";
         },
         precomposed, "coffee again"},
        {"a message removed", [&](auto& s) { s.messages.erase(angstromSign); }, ringedA,
         std::nullopt},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change(snapshot);
        EXPECT_EQ(snapshot.text(c.key), c.text);
    }

    // Threads that look up at once in a fresh copy, whose index one of them builds.
    const auto shared = snapshot;
    std::vector<std::future<bool>> readers;
    for (int i = 0; i < 8; ++i) {
        // Each of eight readers repeats an indexed look-up, an exact one and a missing one 50
        // times, and reports false on any wrong answer.
        readers.push_back(std::async(std::launch::async, [&shared, &precomposed] {
            bool right = true;
            for (int n = 0; n < 50; ++n)
                right = right && shared.text(precomposed) == "coffee again" &&
                        shared.text("tea") == "Tea" && !shared.text("nothing");
            return right;
        }));
    }
    for (auto& reader : readers)
        EXPECT_TRUE(reader.get());
}

// Every occurrence of a token "{key}" is replaced. Numbers are written as describeNumber writes
// them, true as "true", and null, objects and arrays as nothing. A token with no value stays as
// written, matching is exact and case-sensitive with no trimming inside the braces, and a key with
// no message gives nullopt even when values are given.
TEST(VelmoraWidgetContentSnapshotTest, PlaceholdersAreFilledFromValues) {
    const auto snapshot = snapshotWith({{"hello", "Hello {name}, {name}!"},
                                        {"pair", "{a}{b}"},
                                        {"nested", "{a}b}"},
                                        {"braces", "{Name} {name} { name}"}});
    struct Case {
        std::string key;
        std::map<std::string, JSONValue> values;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"hello", {{"name", "Ada"}}, "Hello Ada, Ada!"},
        {"hello", {{"name", 2}}, "Hello 2.0, 2.0!"},
        {"hello", {{"name", 0.5}}, "Hello 0.5, 0.5!"},
        {"hello", {{"name", 1e20}}, "Hello 1e+20, 1e+20!"},
        {"hello", {{"name", true}}, "Hello true, true!"},
        {"hello", {{"name", nullptr}}, "Hello , !"},
        {"hello", {{"name", JSONValue::Object{{"x", 1}}}}, "Hello , !"},
        {"hello", {{"name", JSONValue::Array{1}}}, "Hello , !"},
        {"hello", {}, "Hello {name}, {name}!"},
        {"hello", {{"other", "x"}}, "Hello {name}, {name}!"},
        {"braces", {{"name", "n"}}, "{Name} n { name}"},
        // An inserted value is never searched again, whatever the order of the entries.
        {"pair", {{"a", "{b}"}, {"b", "B"}}, "{b}B"},
        {"pair", {{"a", "A"}, {"b", "{a}"}}, "A{a}"},
        // At one place the longer token wins.
        {"nested", {{"a", "1"}, {"a}b", "2"}}, "2"},
        {"missing", {{"a", "1"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(snapshot.text(c.key, c.values), c.expected) << c.key;
    }
}

// Unknown members at any level ("new", "future") are ignored. An absent showHomeContact decodes to
// nullopt, and options and labelValues decode to empty whether absent or null.
TEST(VelmoraWidgetContentResponseTest, DecodesDefaultsAndIgnoresUnknownKeys) {
    const auto response = decodeJSON<VelmoraWidgetContentResponse>(R"({
        "ok": true, "locale": "en", "messages": {"a": "A"}, "new": 1,
        "behavior": {"enabled": true, "mode": "guided", "showFaqFirst": true,
            "faqSectionTitleKey": "a", "workflowSectionTitleKey": "a",
            "contactFallbackLabelKey": "a", "operatorEscalationLabelKey": "a",
            "faq": [], "workflows": [{"id": "w", "titleKey": "a", "descriptionKey": "a",
                "initialStepId": "s", "steps": [
                    {"id": "s", "type": "answer", "promptKey": "a", "future": {}},
                    {"id": "t", "type": "answer", "promptKey": "a", "options": null},
                    {"id": "u", "type": "answer", "promptKey": "a", "options": [
                        {"id": "o", "labelKey": "a", "action": "next-step", "nextStepId": "s"},
                        {"id": "p", "labelKey": "a", "action": "next-step", "nextStepId": "s",
                         "labelValues": null}]}]}]}})");
    EXPECT_EQ(response.behavior.showHomeContact, std::nullopt);
    const auto& steps = response.behavior.workflows.at(0).steps;
    EXPECT_TRUE(steps.at(0).options.empty());
    EXPECT_TRUE(steps.at(1).options.empty());
    EXPECT_TRUE(steps.at(2).options.at(0).labelValues.empty());
    EXPECT_TRUE(steps.at(2).options.at(1).labelValues.empty());

    // A body without behavior, a message text that is a number, and ok given as a text each make
    // decoding throw.
    for (const char* broken : {
             R"({"ok": true, "locale": "en", "messages": {}})",
             R"({"ok": true, "locale": "en", "messages": {"a": 1}, "behavior": {}})",
             R"({"ok": "true", "locale": "en", "messages": {}, "behavior": {}})",
         }) {
        EXPECT_THROW(decodeJSON<VelmoraWidgetContentResponse>(broken), VelmoraDecodingError);
    }
}

} // namespace
} // namespace velmora
