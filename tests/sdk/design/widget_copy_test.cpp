/*
 * Checks VelmoraWidgetCopy three ways. Its constructor throws unless the table holds exactly the
 * required keys, each with a non-empty, valid UTF-8 text of at most 500 characters. values() hands
 * the table back as given. JSON decoding takes any string-to-string table under "values" and skips
 * those checks. Each case starts from a fresh full locale table and changes one thing, so any
 * error belongs to that change alone.
 */
#include "sdk/design/widget_test_support.hpp"
#include "velmora/decoding_error.hpp"
#include "velmora/widget_copy.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

using testing::failure;
using testing::fullLocaleCopy;

// Byte length and character count differ: 300 copies of the two-byte "é" are 600 bytes but only
// 300 characters, so that case stays under the 500 limit.
std::string repeated(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

TEST(WidgetCopyTest, RequiresExactlyTheKeysWithShortNonEmptyTexts) {
    const std::string incomplete = "field-invalid: Widget locale copy is incomplete.";
    // A family emoji (five scalars) and a flag (two) each count as one character.
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";
    const std::string flag = "\U0001F1FA\U0001F1E6";
    struct Case {
        const char* name;
        std::function<void(std::map<std::string, std::string>&)> change;
        std::string expected;
    };
    // Length counts user-perceived characters, not bytes or scalars. 250 family emoji plus 250
    // flags make 500 characters but 1750 scalars and 6500 bytes. "e" plus a combining accent, 500
    // times, is 1000 scalars but 500 characters. Keys match case-sensitively, and a lone space
    // passes because only empty texts are refused.
    const std::vector<Case> cases = {
        {"every key", [](auto&) {}, "no error"},
        {"one space, untrimmed", [](auto& v) { v["panel.title"] = " "; }, "no error"},
        {"500 letters", [](auto& v) { v["panel.title"] = std::string(500, 'a'); }, "no error"},
        {"501 letters", [](auto& v) { v["panel.title"] = std::string(501, 'a'); }, incomplete},
        {"300 two-byte letters", [](auto& v) { v["panel.title"] = repeated("\u00e9", 300); },
         "no error"},
        {"500 multi-scalar emoji",
         [&](auto& v) { v["panel.title"] = repeated(family, 250) + repeated(flag, 250); },
         "no error"},
        {"501 multi-scalar emoji",
         [&](auto& v) { v["panel.title"] = repeated(family, 251) + repeated(flag, 250); },
         incomplete},
        {"500 letters with combining marks",
         [](auto& v) { v["panel.title"] = repeated("e\u0301", 500); }, "no error"},
        {"a missing key", [](auto& v) { v.erase("nav.help"); }, incomplete},
        {"an empty text", [](auto& v) { v["nav.help"] = ""; }, incomplete},
        {"an extra key", [](auto& v) { v["nav.settings"] = "Settings"; }, incomplete},
        {"a key differing in case",
         [](auto& v) {
             v.erase("nav.help");
             v["nav.Help"] = "Help";
         },
         incomplete},
        {"nothing", [](auto& v) { v.clear(); }, incomplete},
        {"invalid UTF-8", [](auto& v) { v["panel.title"] = "Hi \xC3"; }, incomplete},
    };
    for (const auto& c : cases) {
        auto values = fullLocaleCopy();
        c.change(values);
        // failure yields "no error" when the constructor returns and the error's text when it
        // throws, so both outcomes compare as plain strings.
        EXPECT_EQ(failure([&] { VelmoraWidgetCopy copy(values); }), c.expected) << c.name;
    }
}

TEST(WidgetCopyTest, KeepsTheTableUnchanged) {
    auto values = fullLocaleCopy();
    values["panel.title"] = "  Help centre \n";
    const VelmoraWidgetCopy copy(values);
    EXPECT_EQ(copy.values(), values);
    // The required set has exactly 56 keys, so changing it means changing this count and the
    // shared full locale table together.
    EXPECT_EQ(VelmoraWidgetCopy::requiredKeys().size(), 56u);
    EXPECT_TRUE(VelmoraWidgetCopy::requiredKeys().contains("status.handoff.request"));
}

TEST(WidgetCopyTest, DecodingTakesTheTableWithoutChecks) {
    const auto empty = decodeJSON<VelmoraWidgetCopy>(R"({"values":{}})");
    EXPECT_TRUE(empty.values().empty());
    // The unknown top-level "extra" member is ignored on decode and does not reappear when the
    // record is encoded again.
    const auto partial = decodeJSON<VelmoraWidgetCopy>(R"({"values":{"nav.x":"X"},"extra":1})");
    EXPECT_EQ(partial.values(), (std::map<std::string, std::string>{{"nav.x", "X"}}));
    EXPECT_EQ(encodeJSON(partial), R"({"values":{"nav.x":"X"}})");
    // A missing "values" member and a non-string text still fail as decoding errors, even though
    // completeness is not checked.
    EXPECT_THROW(decodeJSON<VelmoraWidgetCopy>("{}"), VelmoraDecodingError);
    EXPECT_THROW(decodeJSON<VelmoraWidgetCopy>(R"({"values":{"a":1}})"), VelmoraDecodingError);
}

} // namespace
} // namespace velmora
