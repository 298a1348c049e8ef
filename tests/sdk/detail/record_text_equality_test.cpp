#include "velmora/procedure_models.hpp"
#include "velmora/widget_appearance.hpp"
#include "velmora/widget_copy.hpp"
#include "velmora/widget_design_profile.hpp"
#include "velmora/widget_raw_appearance.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// "Café" with a precomposed é, the same text with "e" and a combining acute accent, and a
// different text.
const std::string kComposed = "Caf\xC3\xA9";
const std::string kDecomposed = "Cafe\xCC\x81";
const std::string kOther = "Cafe";

// Builds two records that differ only in the text given to each, and compares them.
struct RecordCase {
    const char* name;
    std::function<bool(const std::string&, const std::string&)> equalWith;
};

template <class Record>
RecordCase recordCase(const char* name, Record (*build)(const std::string&)) {
    return {name,
            [build](const std::string& a, const std::string& b) { return build(a) == build(b); }};
}

TEST(RecordTextEqualityTest, CanonicallyEquivalentTextsAreEqualAndOtherTextsAreNot) {
    const std::vector<RecordCase> cases = {
        recordCase<VelmoraConversationForm>(
            "form field option",
            +[](const std::string& t) {
                return VelmoraConversationForm{
                    "r",
                    "Order",
                    "Send",
                    "open",
                    {VelmoraConversationFormField{
                        "f", "Drink", "select", {t, "Tea"}, true, {}, {}}}};
            }),
        recordCase<VelmoraConversationFormField>(
            "form field value",
            +[](const std::string& t) {
                return VelmoraConversationFormField{"f", t, "text", {}, false, {}, JSONValue(t)};
            }),
        recordCase<VelmoraProcedureActionInput>(
            "procedure answer",
            +[](const std::string& t) {
                VelmoraProcedureActionInput input;
                input.action = "answer";
                input.value = t;
                input.idempotencyKey = "key";
                input.stepId = t;
                return input;
            }),
        recordCase<VelmoraCommerceProposalInput>(
            "commerce selection",
            +[](const std::string& t) {
                return VelmoraCommerceProposalInput{
                    "refund", VelmoraCommerceSelection{"s", "1001", {{{t, 1}}}}};
            }),
        recordCase<VelmoraWidgetRawAppearanceV2>(
            "raw appearance font",
            +[](const std::string& t) {
                VelmoraWidgetRawAppearanceV2::Tokens tokens;
                tokens.fontFamily = t;
                tokens.light = VelmoraWidgetRawPalette{};
                tokens.light->surface = t;
                VelmoraWidgetRawAppearanceV2 appearance;
                appearance.tokens = tokens;
                return appearance;
            }),
        recordCase<VelmoraWidgetTypography>(
            "resolved typography",
            +[](const std::string& t) {
                return VelmoraWidgetTypography{t, 16, 1.5};
            }),
        recordCase<VelmoraWidgetExperienceInput>(
            "profile copy text and key",
            +[](const std::string& t) {
                VelmoraWidgetExperienceInput profile;
                profile.schemaVersion = 2;
                profile.locale = "fr";
                profile.copy = std::map<std::string, std::string>{{"panel.title", t}, {t, "x"}};
                return profile;
            }),
        recordCase<VelmoraWidgetCopy>(
            "locale copy",
            +[](const std::string& t) {
                return decodeJSON<VelmoraWidgetCopy>(R"({"values":{"panel.title":")" + t + "\"}}");
            }),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.equalWith(kComposed, kDecomposed));
        EXPECT_TRUE(c.equalWith(kDecomposed, kDecomposed));
        EXPECT_FALSE(c.equalWith(kComposed, kOther));
    }
}

TEST(RecordTextEqualityTest, TextsThatAreNotValidUTF8EqualOnlyTheSameBytes) {
    VelmoraWidgetTypography a{"Caf\xE9", 16, 1.5};
    VelmoraWidgetTypography b{"Caf\xEF\xBF\xBD", 16, 1.5}; // U+FFFD, what a decoder would make
    EXPECT_EQ(a, a);
    EXPECT_NE(a, b);
}

} // namespace
} // namespace velmora
