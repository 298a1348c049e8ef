/*
 * Tests the colour rules behind resolving a raw widget palette: hex parsing, relative luminance,
 * and the contrast ratio checked against a minimum. It also tests palette(), which checks a raw
 * palette for completeness, then the form of each colour, then the contrast of its colour pairs,
 * and returns the resolved colours. Errors are compared as "code: message" text through failure(),
 * so both the error code and its wording are pinned by these tests.
 */
#include "design/widget_defaults.hpp"
#include "sdk/design/widget_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

namespace defaults = detail::VelmoraWidgetDefaults;
using testing::failure;

// Copies the default light palette; the dereference relies on the defaults setting it.
VelmoraWidgetRawPalette defaultLight() {
    return *defaults::appearance().tokens->light;
}
// Copies the default dark palette, relying on the defaults setting it as well.
VelmoraWidgetRawPalette defaultDark() {
    return *defaults::appearance().tokens->dark;
}

TEST(WidgetContrastTest, RatiosFollowRelativeLuminanceWithoutRounding) {
    struct Case {
        const char* foreground;
        const char* background;
        double ratio;
        bool passes;
    };
    const Case cases[] = {
        {"#777777", "#ffffff", 4.48, false}, // just under the minimum: no rounding up
        {"#767676", "#ffffff", 4.54, true},
        {"#000", "#fff", 21, true},
        {"#000000", "#ffffff", 21, true},
        {"#ffffff", "#000000", 21, true}, // order of the two colours does not matter
        {"#FFFFFF", "#fff", 1, false},
        {"#667085", "#ffffff", 4.98, true}, // the lowest ratio among the default palettes
        {"#667085", "#fffdf6", 4.89, true}, // the same on the cream surface
    };
    for (const auto& c : cases) {
        // Names the colour pair so a failing expectation points at its row.
        SCOPED_TRACE(std::string(c.foreground) + " on " + c.background);
        EXPECT_NEAR(defaults::contrastRatio(c.foreground, c.background), c.ratio, 0.01);
        // contrast() throws on an insufficient pair; failure() turns that into text, so a passing
        // pair compares as "no error".
        EXPECT_EQ(failure([&] { defaults::contrast(c.foreground, c.background); }),
                  c.passes ? "no error"
                           : "field-invalid: Widget palette contrast is insufficient.");
    }
}

// A short form doubles each digit, so "#abc" must give the same luminance as "#aabbcc". Digits are
// case-insensitive, as "#F0a" shows.
TEST(WidgetContrastTest, ThreeDigitColoursHaveTheLuminanceOfTheirSixDigitForm) {
    for (const auto& [shortForm, longForm] :
         {std::pair{"#abc", "#aabbcc"}, {"#F0a", "#ff00aa"}, {"#123", "#112233"}}) {
        EXPECT_DOUBLE_EQ(defaults::luminance(shortForm), defaults::luminance(longForm))
            << shortForm;
    }
    // Black and white bound the luminance scale at exactly 0 and 1.
    EXPECT_DOUBLE_EQ(defaults::luminance("#000"), 0.0);
    EXPECT_DOUBLE_EQ(defaults::luminance("#FFFFFF"), 1.0);
}

// The defaults and their cream-tinted light variant must resolve with their colours copied through
// as given, not adjusted.
TEST(WidgetPaletteTest, DefaultAndCreamTintedPalettesPassUnchanged) {
    VelmoraWidgetRawPalette cream = defaultLight();
    cream.surface = "#fffdf6";
    cream.raisedSurface = "#fffdf6";
    for (const auto& raw : {defaultLight(), defaultDark(), cream}) {
        const VelmoraWidgetPalette resolved = defaults::palette(raw);
        EXPECT_EQ(resolved.surface, *raw.surface);
        EXPECT_EQ(resolved.raisedSurface, *raw.raisedSurface);
        EXPECT_EQ(resolved.onAccent, *raw.onAccent);
        EXPECT_EQ(resolved.focus, *raw.focus);
    }
    // The expected value lists the resolved colours in the order of VelmoraWidgetPalette's
    // members.
    const VelmoraWidgetPalette light = defaults::palette(defaultLight());
    EXPECT_EQ(light, (VelmoraWidgetPalette{"#ffffff", "#f9fafb", "#171c35", "#667085", "#ccd3df",
                                           "#275cf6", "#ffffff", "#275cf6", "#275cf6"}));
}

// Each case edits a copy of the default light palette. The expected error is the first failing
// stage in the order completeness, form, contrast, so an earlier fault hides a later one.
TEST(WidgetPaletteTest, ChecksCompletenessThenFormThenContrast) {
    const std::string incomplete = "field-invalid: Widget palette is incomplete.";
    const std::string invalid = "field-invalid: Widget palette contains an invalid color.";
    const std::string contrast = "field-invalid: Widget palette contrast is insufficient.";
    struct Case {
        const char* name;
        std::function<void(VelmoraWidgetRawPalette&)> change;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"upper-case digits", [](auto& p) { p.surface = "#FFFFFF"; }, "no error"},
        {"short form in mixed case", [](auto& p) { p.surface = "#FfF"; }, "no error"},
        {"border equal to surface", [](auto& p) { p.border = p.surface; }, "no error"},
        {"muted text poor only on the raised surface",
         [](auto& p) {
             // Muted text this pale on "#dddddd" still passes, so the shown pairs do not check
             // muted text against the raised surface.
             p.raisedSurface = "#dddddd";
             p.mutedText = "#757575";
         },
         "no error"},
        {"text poor only on the raised surface",
         [](auto& p) {
             // The same change made to body text fails, so text is checked against the raised
             // surface as well as the surface.
             p.raisedSurface = "#dddddd";
             p.text = "#666666";
         },
         contrast},
        {"text #777777 on white", [](auto& p) { p.text = "#777777"; }, contrast},
        {"muted text #767676 on white", [](auto& p) { p.mutedText = "#767676"; }, "no error"},
        {"accent equal to onAccent", [](auto& p) { p.onAccent = p.accent; }, contrast},
        {"link poor on surface", [](auto& p) { p.link = "#aaaaaa"; }, contrast},
        {"focus poor on surface", [](auto& p) { p.focus = "#eeeeee"; }, contrast},
        {"missing focus", [](auto& p) { p.focus.reset(); }, incomplete},
        {"missing focus beats a malformed surface",
         [](auto& p) {
             // With both a missing colour and a malformed one present, the completeness error is
             // reported.
             p.focus.reset();
             p.surface = "white";
         },
         incomplete},
        {"empty text is present but malformed", [](auto& p) { p.accent = ""; }, invalid},
        {"malformed border outside every pair", [](auto& p) { p.border = "#ccd3d"; }, invalid},
        {"form beats contrast",
         [](auto& p) {
             // accent equal to onAccent alone fails contrast. A malformed link in the same palette
             // turns the result into the form error, so every colour's form is checked before any
             // pair's contrast.
             p.onAccent = p.accent;
             p.link = "#12345g";
         },
         invalid},
        {"four digits", [](auto& p) { p.text = "#0000"; }, invalid},
        {"seven digits", [](auto& p) { p.text = "#0000000"; }, invalid},
        {"no hash", [](auto& p) { p.text = "000000"; }, invalid},
        {"letter beyond f", [](auto& p) { p.text = "#00000g"; }, invalid},
        {"leading space", [](auto& p) { p.text = " #000000"; }, invalid},
        {"trailing space", [](auto& p) { p.text = "#000000 "; }, invalid},
        {"trailing newline", [](auto& p) { p.text = "#000000\n"; }, invalid},
        {"short form ending in a newline", [](auto& p) { p.text = "#00\n"; }, invalid},
        {"six digits ending in a NUL", [](auto& p) { p.text = std::string("#00000\0", 7); },
         invalid},
        {"non-ASCII digit", [](auto& p) { p.text = "#00000\u0661"; }, invalid},
    };
    // Each case starts from a fresh default palette, so edits never accumulate across cases.
    for (const auto& c : cases) {
        VelmoraWidgetRawPalette raw = defaultLight();
        c.change(raw);
        // The resolved palette is discarded; only the error text, or its absence, is compared.
        EXPECT_EQ(failure([&] { defaults::palette(raw); }), c.expected) << c.name;
    }
}

} // namespace
} // namespace velmora
