/*
 * Tests how widget appearance layers combine. merge lays an overlay appearance over a base field
 * by field, and palettes colour by colour. materialize first expands a layer's own
 * lightSurfaceStyle of exactly "cream" into light-palette surface colours, before that layer is
 * merged. The tests compare whole Raw values, so every field must match, not only the ones a case
 * changes.
 */
#include "design/widget_defaults.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

namespace defaults = detail::VelmoraWidgetDefaults;
using Raw = VelmoraWidgetRawAppearanceV2;
using Tokens = Raw::Tokens;
using Layout = Raw::Layout;

// Dereferences both the tokens and light optionals of the defaults, so it relies on the default
// appearance setting both.
VelmoraWidgetRawPalette defaultLight() {
    return *defaults::appearance().tokens->light;
}

// An empty layer leaves the other side untouched whichever side it is on. Two empty layers still
// merge to present, empty tokens and layout rather than nullopt.
TEST(WidgetLayeringTest, MergingNothingKeepsTheBaseAndAlwaysYieldsTokensAndLayout) {
    EXPECT_EQ(defaults::merge(defaults::appearance(), Raw{}), defaults::appearance());
    EXPECT_EQ(defaults::merge(Raw{}, defaults::appearance()), defaults::appearance());
    EXPECT_EQ(defaults::merge(Raw{}, Raw{}), (Raw{.tokens = Tokens{}, .layout = Layout{}}));
}

// One colour in the overlay replaces only that colour. An overlay palette with no colours changes
// nothing. Only two absent palettes merge to nullopt.
TEST(WidgetLayeringTest, PalettesMergeColourByColourNeverWhole) {
    const Raw accentOnly{.tokens = Tokens{.light = VelmoraWidgetRawPalette{.accent = "#111a34"}}};
    Raw expected = defaults::appearance();
    expected.tokens->light->accent = "#111a34";
    EXPECT_EQ(defaults::merge(defaults::appearance(), accentOnly), expected);

    const Raw emptyLight{.tokens = Tokens{.light = VelmoraWidgetRawPalette{}}};
    EXPECT_EQ(defaults::merge(defaults::appearance(), emptyLight), defaults::appearance());
    EXPECT_EQ(defaults::merge(std::optional<VelmoraWidgetRawPalette>(),
                              std::optional<VelmoraWidgetRawPalette>()),
              std::nullopt);
    EXPECT_EQ(defaults::merge(std::nullopt, VelmoraWidgetRawPalette{}), VelmoraWidgetRawPalette{});
}

// Presence alone decides, even for an empty style or a panel width of 1000. Siblings the overlay
// leaves out, such as fontFamily and panelHeight, keep the base values.
TEST(WidgetLayeringTest, PresentOverlayValuesWinWhateverTheyHold) {
    const Raw overlay{
        .mode = VelmoraWidgetColorMode::dark,
        .lightSurfaceStyle = "",
        .tokens = Tokens{.fontSize = "99px", .shadow = VelmoraWidgetShadow::soft},
        .layout = Layout{.panelWidth = 1000},
    };
    const Raw merged = defaults::merge(defaults::appearance(), overlay);
    EXPECT_EQ(merged.mode, VelmoraWidgetColorMode::dark);
    EXPECT_EQ(merged.lightSurfaceStyle, "");
    EXPECT_EQ(merged.tokens->fontSize, "99px");
    EXPECT_EQ(merged.tokens->shadow, VelmoraWidgetShadow::soft);
    EXPECT_EQ(merged.tokens->fontFamily, "Velmora Noto Sans");
    EXPECT_EQ(merged.layout->panelWidth, 1000);
    EXPECT_EQ(merged.layout->panelHeight, 640);
}

TEST(WidgetLayeringTest, CreamTintsOnlyTheLightSurfacesItsOwnLayerLeavesUnset) {
    // Only the exact text "cream" tints.
    for (const char* style : {"Cream", "white", "cream "}) {
        const Raw layer{.lightSurfaceStyle = style};
        // A style that is not exactly "cream" leaves the layer as given, with no tokens added.
        EXPECT_EQ(defaults::materialize(layer), layer) << style;
    }

    // The layer had no palette, so its light palette becomes the cream palette itself, and no
    // layout is added.
    const Raw cream = defaults::materialize(Raw{.lightSurfaceStyle = "cream"});
    EXPECT_EQ(cream, (Raw{.lightSurfaceStyle = "cream",
                          .tokens = Tokens{.light = defaults::creamPalette()}}));
    // Over the defaults, the light palette differs only in surface and raisedSurface, the dark
    // palette is untouched, and the style text survives the merge.
    const Raw merged = defaults::merge(defaults::appearance(), cream);
    VelmoraWidgetRawPalette expectedLight = defaultLight();
    expectedLight.surface = "#fffdf6";
    expectedLight.raisedSurface = "#fffdf6";
    EXPECT_EQ(merged.tokens->light, expectedLight);
    EXPECT_EQ(merged.tokens->dark, defaults::appearance().tokens->dark);
    EXPECT_EQ(merged.lightSurfaceStyle, "cream");

    // The layer's own light colours win over the tint: its "#ffffff" surface stays and only the
    // unset raisedSurface takes the cream value. Its other tokens and its layout pass through
    // unchanged.
    const Raw ownSurface = defaults::materialize(
        Raw{.lightSurfaceStyle = "cream",
            .tokens =
                Tokens{.light = VelmoraWidgetRawPalette{.surface = "#ffffff"}, .fontSize = "18px"},
            .layout = Layout{.placement = "bottom-left"}});
    EXPECT_EQ(ownSurface.tokens->light,
              (VelmoraWidgetRawPalette{.surface = "#ffffff", .raisedSurface = "#fffdf6"}));
    EXPECT_EQ(ownSurface.tokens->fontSize, "18px");
    EXPECT_EQ(ownSurface.layout->placement, "bottom-left");
}

} // namespace
} // namespace velmora
