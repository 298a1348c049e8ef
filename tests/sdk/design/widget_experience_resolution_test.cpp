/*
 * Tests how VelmoraWidgetExperience turns a design profile, the running platform, the device's
 * reduced-motion setting and a locale copy table into one resolved experience. Built-in defaults
 * come first, then the profile's appearance, copy and presentation, then the override named for
 * the running platform. sources records where the appearance, platform, copy and reduced-motion
 * results came from. Validation problems are reported as the first failing check's "kind: message"
 * text, while malformed JSON and wrong types come out as VelmoraDecodingError. The helpers build
 * minimal "en" profiles and default to ios, no device reduced motion and the full locale copy.
 */
#include "design/widget_defaults.hpp"
#include "sdk/design/widget_test_support.hpp"
#include "velmora/decoding_error.hpp"
#include "velmora/velmora.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

namespace defaults = detail::VelmoraWidgetDefaults;
using testing::bytes;
using testing::failure;
using testing::fullLocaleCopy;
using Sources = std::map<std::string, std::string>;

/// A profile for "en" with the given members added.
std::string profile(std::string_view members = "") {
    // Extra members are spliced in after locale. For example, profile(R"("copy":{})") gives
    // {"schemaVersion":2,"locale":"en","copy":{}}.
    std::string text = R"({"schemaVersion":2,"locale":"en")";
    // With no members there must be no comma, or the JSON would end in ",}" and fail to parse.
    if (!members.empty()) {
        text += ",";
        text += members;
    }
    return text + "}";
}

VelmoraWidgetExperience
resolveText(const std::string& json, VelmoraWidgetPlatform platform = VelmoraWidgetPlatform::ios,
            bool osReducedMotion = false,
            const std::map<std::string, std::string>& localeCopy = fullLocaleCopy()) {
    // The JSON text becomes bytes so the path under test is decodeAndResolve, which decodes and
    // validates together.
    return VelmoraWidgetExperience::decodeAndResolve(bytes(json), platform, osReducedMotion,
                                                     localeCopy);
}

std::string resolveFailure(const std::string& json) {
    // The returned text is "no error" on success, which lets expected failures and expected
    // successes share one table.
    return failure([&] { resolveText(json); });
}

TEST(WidgetExperienceResolutionTest, AMinimalProfileGetsEveryDefault) {
    const VelmoraWidgetExperience experience = resolveText(profile());
    EXPECT_EQ(experience.schemaVersion, 2);
    EXPECT_EQ(experience.locale, "en");
    EXPECT_EQ(experience.platform, VelmoraWidgetPlatform::ios);
    EXPECT_EQ(experience.rawAppearanceV2, defaults::appearance());
    EXPECT_EQ(experience.appearance, defaults::resolve(defaults::appearance()));
    EXPECT_EQ(experience.platformOverride, std::nullopt);
    EXPECT_EQ(experience.presentation, defaults::presentation());
    EXPECT_EQ(experience.reducedMotionMode, VelmoraWidgetReducedMotionMode::system);
    EXPECT_FALSE(experience.reducedMotion);
    EXPECT_EQ(experience.copy.values(), fullLocaleCopy());
    // With no appearance, overrides or reduced-motion setting in the profile, three sources read
    // "default" and copy reads "locale".
    EXPECT_EQ(experience.sources, (Sources{{"appearance", "default"},
                                           {"platform", "default"},
                                           {"copy", "locale"},
                                           {"reducedMotion", "default"}}));
}

TEST(WidgetExperienceResolutionTest, SourcesTellEmptyObjectsFromAbsentOnes) {
    struct Case {
        std::string members;
        bool osReducedMotion;
        Sources sources;
        VelmoraWidgetReducedMotionMode mode;
        bool reducedMotion;
    };
    using Mode = VelmoraWidgetReducedMotionMode;
    // The map is built in the same four keys every time, so each case need only name the four
    // origins.
    const auto sources = [](const char* appearance, const char* platform, const char* copy,
                            const char* motion) {
        return Sources{{"appearance", appearance},
                       {"platform", platform},
                       {"copy", copy},
                       {"reducedMotion", motion}};
    };
    // An empty object counts as given ("profile" or "platform"), but null counts as absent. An
    // override only counts when it names the running platform. Reduced motion reads "system" only
    // when the device asks for it, "profile" whenever the profile says "always", and "default"
    // otherwise. The flag is true when the mode is always or the device reduces motion.
    const std::vector<Case> cases = {
        {"", false, sources("default", "default", "locale", "default"), Mode::system, false},
        {R"("appearance":{})", false, sources("profile", "default", "locale", "default"),
         Mode::system, false},
        {R"("appearance":null)", false, sources("default", "default", "locale", "default"),
         Mode::system, false},
        {R"("platformOverrides":{"ios":{}})", false,
         sources("default", "platform", "locale", "default"), Mode::system, false},
        {R"("platformOverrides":{"android":{},"web":{}})", false,
         sources("default", "default", "locale", "default"), Mode::system, false},
        {R"("platformOverrides":{})", false, sources("default", "default", "locale", "default"),
         Mode::system, false},
        {R"("copy":{})", false, sources("default", "default", "profile", "default"), Mode::system,
         false},
        {"", true, sources("default", "default", "locale", "system"), Mode::system, true},
        {R"("reducedMotion":"system")", true, sources("default", "default", "locale", "system"),
         Mode::system, true},
        {R"("reducedMotion":"system")", false, sources("default", "default", "locale", "default"),
         Mode::system, false},
        {R"("reducedMotion":"always")", false, sources("default", "default", "locale", "profile"),
         Mode::always, true},
        {R"("reducedMotion":"always")", true, sources("default", "default", "locale", "profile"),
         Mode::always, true},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE marks which profile and device setting a failing expectation belongs to,
        // since many cases share these checks.
        SCOPED_TRACE(c.members + (c.osReducedMotion ? " (device reduces motion)" : ""));
        const auto experience =
            resolveText(profile(c.members), VelmoraWidgetPlatform::ios, c.osReducedMotion);
        EXPECT_EQ(experience.sources, c.sources);
        EXPECT_EQ(experience.reducedMotionMode, c.mode);
        EXPECT_EQ(experience.reducedMotion, c.reducedMotion);
        // Forced reduced motion is required only for the "always" mode, not for a device-driven
        // true.
        EXPECT_EQ(experience.requiresForcedReducedMotion(), c.mode == Mode::always);
        // Empty objects change no value: the design and texts stay the defaults and locale's.
        EXPECT_EQ(experience.appearance, defaults::resolve(defaults::appearance()));
        EXPECT_EQ(experience.copy.values(), fullLocaleCopy());
    }
    // An empty override for the running platform is kept as an empty, present override rather than
    // dropped.
    EXPECT_EQ(resolveText(profile(R"("platformOverrides":{"ios":{}})")).platformOverride,
              VelmoraWidgetPlatformOverride{});
}

TEST(WidgetExperienceResolutionTest, LayersDefaultsThenProfileThenTheRunningPlatform) {
    // The default light palette is read here to show later that fields the override leaves alone
    // keep their default values.
    const VelmoraWidgetRawPalette defaultLight = *defaults::appearance().tokens->light;

    // The profile's cream tint survives an override that only switches the style back.
    const auto creamThenWhite = resolveText(
        profile(R"("appearance":{"lightSurfaceStyle":"cream"},)"
                R"("platformOverrides":{"ios":{"appearance":{"lightSurfaceStyle":"white"}}})"));
    // The raw record shows the override's "white" style, yet the surface keeps the cream colour
    // the profile's style had already applied. Switching the style back does not undo the tint.
    EXPECT_EQ(creamThenWhite.rawAppearanceV2.lightSurfaceStyle, "white");
    EXPECT_EQ(creamThenWhite.appearance.light.surface, "#fffdf6");
    EXPECT_EQ(creamThenWhite.appearance.light.raisedSurface, "#fffdf6");
    EXPECT_EQ(creamThenWhite.appearance.dark,
              defaults::palette(*defaults::appearance().tokens->dark));

    // An override's own cream tint covers the profile's surface colour.
    const auto whiteThenCream = resolveText(
        profile(R"("appearance":{"tokens":{"light":{"surface":"#ffffff"}}},)"
                R"("platformOverrides":{"ios":{"appearance":{"lightSurfaceStyle":"cream"}}})"));
    // Both surface and raisedSurface take the cream colour, covering the profile's explicit
    // #ffffff.
    EXPECT_EQ(whiteThenCream.appearance.light.surface, "#fffdf6");
    EXPECT_EQ(whiteThenCream.appearance.light.raisedSurface, "#fffdf6");
    EXPECT_EQ(whiteThenCream.sources.at("platform"), "platform");

    // An accent set by the ios override lands on top of the profile's values.
    const std::string appearance = R"("appearance":{"tokens":{"fontSize":"18px"}})";
    const std::string accent = R"({"appearance":{"tokens":{"light":{"accent":"#1d4ed8"}}}})";
    // The override is merged one field at a time. Its accent joins the profile's fontSize, and
    // untouched fields such as link keep their defaults.
    const auto iosAccent =
        resolveText(profile(appearance + R"(,"platformOverrides":{"ios":)" + accent + "}"));
    VelmoraWidgetRawAppearanceV2 expected = defaults::appearance();
    expected.tokens->fontSize = "18px";
    expected.tokens->light->accent = "#1d4ed8";
    EXPECT_EQ(iosAccent.rawAppearanceV2, expected);
    // The "18px" text is parsed into the numeric typography size 18.
    EXPECT_EQ(iosAccent.appearance.typography.fontSizePx, 18);
    EXPECT_EQ(iosAccent.appearance.light.accent, "#1d4ed8");
    EXPECT_EQ(iosAccent.appearance.light.link, defaultLight.link);

    // The same override for web leaves the ios result as the profile alone gives it.
    const auto profileOnly = resolveText(profile(appearance));
    const auto webAccent =
        resolveText(profile(appearance + R"(,"platformOverrides":{"web":)" + accent + "}"));
    // An override for another platform changes neither the raw nor the resolved appearance, and
    // platformOverride stays empty.
    EXPECT_EQ(webAccent.rawAppearanceV2, profileOnly.rawAppearanceV2);
    EXPECT_EQ(webAccent.appearance, profileOnly.appearance);
    EXPECT_EQ(webAccent.platformOverride, std::nullopt);
    // The same profile resolved for web does pick up that override's accent.
    const auto forWeb =
        resolveText(profile(appearance + R"(,"platformOverrides":{"web":)" + accent + "}"),
                    VelmoraWidgetPlatform::web);
    EXPECT_EQ(forWeb.appearance.light.accent, "#1d4ed8");
    EXPECT_EQ(forWeb.platform, VelmoraWidgetPlatform::web);
}

TEST(WidgetExperienceResolutionTest, ProfileCopyAndPresentationLayerOverTheirDefaults) {
    auto locale = fullLocaleCopy();
    // Profile copy is laid over the locale table key by key. The result differs from the locale
    // only where the profile gave a text.
    const auto titled = resolveText(profile(R"("copy":{"panel.title":"Support"})"),
                                    VelmoraWidgetPlatform::ios, false, locale);
    locale["panel.title"] = "Support";
    EXPECT_EQ(titled.copy.values(), locale);

    auto withoutHelp = fullLocaleCopy();
    withoutHelp.erase("nav.help");
    // A profile text can fill a key the locale table lacks, so completeness is judged on the
    // merged table.
    EXPECT_EQ(resolveText(profile(R"("copy":{"nav.help":"Help"})"), VelmoraWidgetPlatform::ios,
                          false, withoutHelp)
                  .copy.values()
                  .at("nav.help"),
              "Help");
    // Without the profile text, the same gap fails. An extra locale key fails too, since the
    // merged table must hold exactly the required keys.
    EXPECT_EQ(
        failure([&] { resolveText(profile(), VelmoraWidgetPlatform::ios, false, withoutHelp); }),
        "field-invalid: Widget locale copy is incomplete.");
    auto extra = fullLocaleCopy();
    extra["nav.settings"] = "Settings";
    EXPECT_EQ(failure([&] { resolveText(profile(), VelmoraWidgetPlatform::ios, false, extra); }),
              "field-invalid: Widget locale copy is incomplete.");

    EXPECT_EQ(resolveText(profile(R"("presentation":{})")).presentation, defaults::presentation());
    // Presentation merges field by field: each member not given keeps its default, true or
    // "floating".
    EXPECT_EQ(resolveText(profile(R"("presentation":{"launcherVisible":false})")).presentation,
              (VelmoraWidgetPresentation{false, true, "floating"}));
    EXPECT_EQ(resolveText(profile(R"("presentation":{"hideLauncherOnOpen":false,)"
                                  R"("panelPresentation":"embedded"})"))
                  .presentation,
              (VelmoraWidgetPresentation{true, false, "embedded"}));
}

TEST(WidgetExperienceResolutionTest, ReportsTheFirstFailureInCheckOrder) {
    const std::string unsupported = "unsupported: Unsupported widget design schema.";
    const std::string locale = "field-invalid: Unsupported widget locale.";
    const std::string safeArea = "field-invalid: Widget safeArea is out of bounds.";
    struct Case {
        std::string profile;
        std::string expected;
    };
    // The order of checks follows from pairs of faults. Schema comes before locale, and locale
    // before reduced motion. Reduced motion comes before presentation, and presentation before
    // copy. Copy comes before font size, and safeArea before keyboard mode. The unknown-field scan
    // runs before all of them. Safe-area values must lie from 0 to 100 inclusive, with fractions
    // allowed, so 100 passes while 100.5, 101 and -1 fail. Locales must match exactly: "uk"
    // passes, but "EN", "en-US" and " en" fail.
    const std::vector<Case> cases = {
        {R"({"schemaVersion":3,"locale":"xx"})", unsupported},
        {R"({"schemaVersion":1,"locale":"en","reducedMotion":"never"})", unsupported},
        {R"({"schemaVersion":2,"locale":"EN"})", locale},
        {R"({"schemaVersion":2,"locale":"en-US"})", locale},
        {R"({"schemaVersion":2,"locale":" en"})", locale},
        {R"({"schemaVersion":2,"locale":"uk"})", "no error"},
        {R"({"schemaVersion":2,"locale":"xx","reducedMotion":"never"})", locale},
        {profile(R"("reducedMotion":"Always")"),
         "field-invalid: Reduced motion must be system or always."},
        {profile(R"("reducedMotion":"never","presentation":{"panelPresentation":"modal"})"),
         "field-invalid: Reduced motion must be system or always."},
        // Every override's settings are checked, whichever platform is resolved...
        {profile(R"("platformOverrides":{"android":{"safeArea":{"leftPx":100.5}}})"), safeArea},
        {profile(R"("platformOverrides":{"web":{"safeArea":{"topPx":-1}}})"), safeArea},
        {profile(R"("platformOverrides":{"ios":{"safeArea":{"topPx":0,"rightPx":100,)"
                 R"("bottomPx":0,"leftPx":100}}})"),
         "no error"},
        {profile(R"("platformOverrides":{"ios":{"safeArea":{},"keyboard":{"dismissOnSubmit":)"
                 R"(true},"navigation":{"presentation":"push","closeBehavior":"pop"}}})"),
         "no error"},
        {profile(R"("platformOverrides":{"ios":{"keyboard":{"resizeMode":"bogus"},)"
                 R"("safeArea":{"rightPx":101}}})"),
         safeArea},
        {profile(R"("platformOverrides":{"ios":{"keyboard":{"resizeMode":"Pan"}}})"),
         "field-invalid: Widget keyboard resize mode is invalid."},
        {profile(R"("platformOverrides":{"ios":{"navigation":{"presentation":"sheet",)"
                 R"("closeBehavior":"close"}}})"),
         "field-invalid: Widget navigation presentation is invalid."},
        {profile(R"("platformOverrides":{"ios":{"navigation":{"closeBehavior":"close"}}})"),
         "field-invalid: Widget navigation close behavior is invalid."},
        // ...but only the running platform's appearance.
        {profile(R"("platformOverrides":{"android":{"appearance":{"tokens":{"light":)"
                 R"({"text":"#ffffff"}}}}})"),
         "no error"},
        {profile(R"("platformOverrides":{"ios":{"appearance":{"tokens":{"light":)"
                 R"({"text":"#ffffff"}}}}})"),
         "field-invalid: Widget palette contrast is insufficient."},
        {profile(R"("presentation":{"panelPresentation":"modal"},"copy":{"panel.title":""})"),
         "field-invalid: Unsupported widget panel presentation."},
        {profile(R"("copy":{"panel.title":""},"appearance":{"tokens":{"fontSize":"30px"}})"),
         "field-invalid: Widget locale copy is incomplete."},
        {profile(R"("appearance":{"tokens":{"fontSize":"30px"}})"),
         "field-invalid: Widget fontSize is out of bounds."},
        // A trailing line break never slips through a pattern.
        {profile(R"("appearance":{"tokens":{"light":{"surface":"#ffffff\n"}}})"),
         "field-invalid: Widget palette contains an invalid color."},
        {profile(R"("appearance":{"tokens":{"fontFamily":"Inter\n"}})"),
         "field-invalid: Widget font family is invalid."},
        {profile(R"("appearance":{"tokens":{"fontFamily":"Inter"}})"), "no error"},
        // The field check runs before anything else.
        {R"({"schemaVersion":3,"locale":"xx","theme":{}})",
         "field-invalid: Unsupported widget design field at experience.theme."},
        {profile(R"("platformOverrides":{"ios":{"appearance":{"tokens":{"light":{"shade":1}}}}})"),
         "field-invalid: Unsupported widget design field at "
         "experience.platformOverrides.ios.appearance.tokens.light.shade."},
        {profile(R"("platformOverrides":{"windows":{}})"),
         "field-invalid: Unsupported widget design field at experience.platformOverrides.windows."},
        {profile(R"("copy":{"panel.heading":"Hi"})"),
         "field-invalid: Unsupported widget design field at experience.copy.panel.heading."},
        {"[]", "field-invalid: Widget design profile must be an object."},
    };
    // The profile text is streamed after a failing expectation so the failing row can be
    // identified.
    for (const auto& c : cases) {
        EXPECT_EQ(resolveFailure(c.profile), c.expected) << c.profile;
    }
}

TEST(WidgetExperienceResolutionTest, JsonAndTypeFailuresComeThroughAsDecodingErrors) {
    using Kind = VelmoraDecodingError::Kind;
    struct Case {
        std::string profile;
        Kind kind;
    };
    // Bad syntax or a bare number is dataCorrupted, and a missing required member is keyNotFound.
    // A mistyped member is typeMismatch and a null required member is valueNotFound. These come
    // out as decoding errors before any validation message is produced.
    const std::vector<Case> cases = {
        {"not json", Kind::dataCorrupted},
        {"42", Kind::dataCorrupted},
        {"{}", Kind::keyNotFound},
        {R"({"schemaVersion":2})", Kind::keyNotFound},
        {R"({"schemaVersion":"2","locale":"en"})", Kind::typeMismatch},
        {R"({"schemaVersion":3,"locale":null})", Kind::valueNotFound},
        {profile(R"("appearance":{"tokens":{"fontSize":16}})"), Kind::typeMismatch},
        {profile(R"("appearance":{"mode":"auto"})"), Kind::dataCorrupted},
        {profile(R"("appearance":{"tokens":5})"), Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        try {
            resolveText(c.profile);
            // Reaching this line means resolution succeeded, which is itself a failure for these
            // cases.
            ADD_FAILURE() << "resolved " << c.profile;
        } catch (const VelmoraDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.profile;
        } catch (const std::exception& error) {
            // Any exception other than a decoding error is also a failure, for example a
            // validation error reported as a plain exception.
            ADD_FAILURE() << c.profile << " threw " << error.what();
        }
    }
}

// VelmoraWidgetExperience::resolve takes an already-decoded input, so it checks override names and
// copy keys itself.
TEST(WidgetExperienceResolutionTest, DirectResolutionChecksNamesItsCallerDidNot) {
    VelmoraWidgetExperienceInput input{.schemaVersion = 2, .locale = "en"};
    VelmoraWidgetPlatformOverride badSafeArea;
    badSafeArea.safeArea = VelmoraWidgetPlatformOverride::SafeArea{.topPx = 500};
    // Names are all checked before any override's contents ("android" sorts first).
    input.platformOverrides = {{"android", badSafeArea}, {"windows", {}}};
    // The lambda captures input by reference, so each later change to input is seen by the next
    // call.
    const auto resolve = [&] {
        VelmoraWidgetExperience::resolve(input, VelmoraWidgetPlatform::ios, false,
                                         fullLocaleCopy());
    };
    // "android" comes first in the sorted map and has an out-of-range safe area. The
    // unsupported-name error still wins, because every name is checked before any override's
    // contents.
    EXPECT_EQ(failure(resolve), "field-invalid: Unsupported widget platform override.");
    input.platformOverrides = {{"android", badSafeArea}};
    // With only a valid name left, the android override's safe area is checked and fails, even
    // though ios is being resolved.
    EXPECT_EQ(failure(resolve), "field-invalid: Widget safeArea is out of bounds.");
    input.platformOverrides.reset();
    input.copy = std::map<std::string, std::string>{{"panel.heading", "Hi"}};
    // The message here differs from the field-path message that decodeAndResolve gives for the
    // same unknown copy key.
    EXPECT_EQ(failure(resolve), "field-invalid: Widget copy contains an unknown key.");
    input.copy = std::map<std::string, std::string>{{"panel.title", "Hi"}};
    EXPECT_EQ(failure(resolve), "no error");
}

TEST(WidgetExperienceCodingTest, EncodingThenDecodingGivesAnEqualExperience) {
    const auto plain = resolveText(profile());
    const std::string plainJson = encodeJSON(plain);
    // An absent platformOverride is left out of the encoding entirely rather than written as null.
    EXPECT_EQ(plainJson.find("platformOverride\""), std::string::npos);
    EXPECT_EQ(decodeJSON<VelmoraWidgetExperience>(plainJson), plain);

    auto locale = fullLocaleCopy();
    locale["panel.title"] = "Hilfe \u2013 \U0001F44B / \"Support\"";
    // The rich profile uses fractional sizes, non-ASCII and escaped text, and an override for
    // react-native. It must survive encoding and decoding unchanged.
    const auto rich = resolveText(
        R"({"schemaVersion":2,"locale":"de","appearance":{"mode":"dark","lightSurfaceStyle":)"
        R"("cream","tokens":{"shadow":"soft","fontFamily":"Ното, sans-serif","lineHeight":1.25},)"
        R"("layout":{"panelWidth":400.75}},"platformOverrides":{"react-native":{"safeArea":)"
        R"({"topPx":12.5},"navigation":{"presentation":"modal","closeBehavior":"dismiss"}}},)"
        R"("presentation":{"panelPresentation":"fullscreen"},"reducedMotion":"always"})",
        VelmoraWidgetPlatform::reactNative, true, locale);
    // The CSS-style width drops the fraction, giving "400px" rather than 401, while the numeric
    // metric keeps 400.75.
    EXPECT_EQ(rich.appearance.layout.panelWidth, "400px");
    EXPECT_EQ(rich.appearance.metrics.panelWidthPx, 400.75);
    const std::string richJson = encodeJSON(rich);
    EXPECT_NE(richJson.find(R"("platform":"react-native")"), std::string::npos);
    EXPECT_EQ(decodeJSON<VelmoraWidgetExperience>(richJson), rich);

    // Equality covers the copy table: restoring the plain locale texts makes the experiences
    // differ.
    auto changed = rich;
    changed.copy = VelmoraWidgetCopy(fullLocaleCopy());
    EXPECT_NE(changed, rich);
}

TEST(WidgetExperienceCodingTest, DecodingChecksShapeAndEnumerationsOnly) {
    using Kind = VelmoraDecodingError::Kind;
    const std::string json = encodeJSON(resolveText(profile()));
    // Only the first occurrence of from is replaced. from must be present, or find returns npos
    // and replace throws std::out_of_range.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = json;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Decoding a resolved experience re-runs no resolution checks. An explicit null override, an
    // unsupported schema version and a different platform are all accepted as written.
    EXPECT_EQ(decodeJSON<VelmoraWidgetExperience>(
                  replaced(R"("reducedMotion":false)",
                           R"("reducedMotion":false,"platformOverride":null)"))
                  .platformOverride,
              std::nullopt);
    EXPECT_EQ(decodeJSON<VelmoraWidgetExperience>(
                  replaced(R"("schemaVersion":2)", R"("schemaVersion":3)"))
                  .schemaVersion,
              3);
    EXPECT_EQ(decodeJSON<VelmoraWidgetExperience>(
                  replaced(R"("platform":"ios")", R"("platform":"react-native")"))
                  .platform,
              VelmoraWidgetPlatform::reactNative);

    const auto kindOf = [](const std::string& text) -> std::optional<Kind> {
        try {
            decodeJSON<VelmoraWidgetExperience>(text);
        } catch (const VelmoraDecodingError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    // Enumerations are still checked: the camel-case platform name and "never" are dataCorrupted.
    EXPECT_EQ(kindOf(replaced(R"("platform":"ios")", R"("platform":"reactNative")")),
              Kind::dataCorrupted);
    EXPECT_EQ(kindOf(replaced(R"("reducedMotionMode":"system")", R"("reducedMotionMode":"never")")),
              Kind::dataCorrupted);
    // Renaming the "sources" member leaves it missing, which is keyNotFound. A null reducedMotion
    // flag is valueNotFound.
    EXPECT_EQ(kindOf(replaced(R"(,"sources":)", R"(,"origins":)")), Kind::keyNotFound);
    EXPECT_EQ(kindOf(replaced(R"("reducedMotion":false)", R"("reducedMotion":null)")),
              Kind::valueNotFound);
}

} // namespace
} // namespace velmora
