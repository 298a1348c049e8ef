#include "detail/json/json_segments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmora::detail::scanArrayElements;

std::optional<std::vector<std::string>> elements(std::string_view text) {
    auto found = scanArrayElements(text);
    if (!found) {
        return std::nullopt;
    }
    return std::vector<std::string>(found->begin(), found->end());
}

// Strings are scanned several bytes at a time: what ends or breaks a string must be seen
// wherever it falls in the string, at every place around an eight-byte step.
TEST(JsonSegmentsTest, AStringEndsOrFailsAtItsFirstSpecialByteWhereverItStands) {
    using Elements = std::optional<std::vector<std::string>>;
    for (std::size_t at = 0; at <= 20; ++at) {
        const std::string before(at, 'a');
        const std::string after(20 - at, 'b');
        struct Case {
            std::string special;
            Elements expected;
        };
        const Case cases[] = {
            // A quote ends the string: two elements.
            {R"(",")", Elements({'"' + before + '"', '"' + after + '"'})},
            // Escapes are part of the string; an unknown one, a control byte or a stray end is not.
            {R"(\n)", Elements({'"' + before + R"(\n)" + after + '"'})},
            {R"(\")", Elements({'"' + before + R"(\")" + after + '"'})},
            {R"(\u00e9)", Elements({'"' + before + R"(\u00e9)" + after + '"'})},
            {"\x7f\xc3\xa9", Elements({'"' + before + "\x7f\xc3\xa9" + after + '"'})},
            {R"(\x)", std::nullopt},
            {R"(\u00g9)", std::nullopt},
            {std::string(1, '\x01'), std::nullopt},
            {std::string(1, '\x1f'), std::nullopt},
            {std::string(1, '\n'), std::nullopt},
        };
        for (const auto& c : cases) {
            const std::string text = "[\"" + before + c.special + after + "\"]";
            EXPECT_EQ(elements(text), c.expected) << "at " << at << ": " << text;
        }
        // A string the text never closes.
        EXPECT_EQ(elements("[\"" + before), std::nullopt) << at;
        EXPECT_EQ(elements("[\"" + before + "\\"), std::nullopt) << at;
    }
}

} // namespace
