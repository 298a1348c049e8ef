// The panel's pure view models: runtime policy, motion, error row, header, tab bar,
// availability, composer and transcript.
#include "controller/controller_errors.hpp"
#include "detail/rules/error_responses.hpp"
#include "views/panel/composer_model.hpp"
#include "views/panel/panel_header_model.hpp"
#include "views/panel/tab_bar_model.hpp"
#include "views/shared/widget_view_model.hpp"
#include "views/transcript/availability_model.hpp"
#include "views/transcript/error_row_model.hpp"
#include "views/transcript/transcript_model.hpp"

#include "fixtures.hpp"
#include "velmora/procedure_locale_catalog.hpp"
#include "velmora/ui/widget_runtime_policy.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace detail;
using fixtures::availability;
using Screen = VelmoraWidgetViewMode;
using Voice = VelmoraVoiceCapabilityState;

/// The experience with `keys` missing from its copy table (decoding keeps an incomplete table
/// as it is; the fixtures' texts need no escaping).
VelmoraWidgetExperience withoutCopy(VelmoraWidgetExperience experience,
                                    std::initializer_list<const char*> keys) {
    // Works on a copy of the copy table, so the experience passed in keeps its full table and only
    // the returned experience loses the keys.
    auto values = experience.copy.values();
    for (const char* key : keys)
        values.erase(key);
    // The table is rebuilt as JSON text and decoded again. The texts are pasted in raw, so a text
    // holding a quote or a backslash would make this JSON invalid.
    std::string json = "{\"values\":{";
    for (const auto& [key, text] : values)
        json += (json.back() == '{' ? "\"" : ",\"") + key + "\":\"" + text + "\"";
    // Both braces are closed here. If every key was removed, the decoded input is {"values":{}}.
    experience.copy = decodeJSON<VelmoraWidgetCopy>(json + "}}");
    return experience;
}

// Each row sets four platform settings plus the animations switch, and gives the policy's expected
// outputs. High thermal states, reduce motion and low power each limit motion. Cross-fade alone
// limits nothing. Turning animations off removes the navigation animation without counting as a
// limit.
TEST(RuntimePolicyTest, EachSettingLimitsMotionAsItsRowSays) {
    // The first five fields are inputs. The last two are expectations: whether non-essential
    // motion is limited, and whether a navigation animation is returned.
    struct Case {
        bool reduceMotion;
        bool crossFade;
        bool lowPower;
        VelmoraThermalState thermal;
        bool animationsEnabled;
        bool limits;
        bool animates;
    };
    using T = VelmoraThermalState;
    // Rows 1–4 walk the thermal states (only serious and critical limit), rows 5–7 switch one
    // preference each, row 8 turns animations off, and row 9 turns everything on at once.
    const Case cases[] = {
        {false, false, false, T::nominal, true, false, true},
        {false, false, false, T::fair, true, false, true},
        {false, false, false, T::serious, true, true, false},
        {false, false, false, T::critical, true, true, false},
        {true, false, false, T::nominal, true, true, false},
        {false, false, true, T::nominal, true, true, false},
        {false, true, false, T::nominal, true, false, true},
        {false, false, false, T::nominal, false, false, false},
        {true, true, true, T::critical, false, true, false},
    };
    for (const auto& c : cases) {
        // The trace prints the inputs back to back (bools as 0/1, the thermal state as its
        // integer), so a failing row can be found in the table.
        SCOPED_TRACE(::testing::Message() << c.reduceMotion << c.crossFade << c.lowPower
                                          << static_cast<int>(c.thermal) << c.animationsEnabled);
        VelmoraPlatformSettingsValues values;
        values.reduceMotion = c.reduceMotion;
        values.preferCrossFadeTransitions = c.crossFade;
        values.lowPowerMode = c.lowPower;
        values.thermalState = c.thermal;
        // start() is never called here, yet the mirrored values are expected to match the
        // settings, so the values present when the policy is built are read at construction.
        VelmoraWidgetRuntimePolicy policy(std::make_shared<VelmoraFixedPlatformSettings>(values));
        policy.setAnimationsEnabled(c.animationsEnabled);
        // Each mirrored getter must hand back its setting unchanged, whatever the derived answers
        // are.
        EXPECT_EQ(policy.reduceMotion(), c.reduceMotion);
        EXPECT_EQ(policy.prefersCrossFadeTransitions(), c.crossFade);
        EXPECT_EQ(policy.lowPowerMode(), c.lowPower);
        EXPECT_EQ(policy.thermalState(), c.thermal);
        EXPECT_EQ(policy.limitsNonEssentialMotion(), c.limits);
        // When motion is allowed, the navigation animation is one fixed value: easeInOut with a
        // duration of 0.22. Otherwise the result is empty, which EXPECT_FALSE checks through its
        // boolean test.
        if (c.animates)
            EXPECT_EQ(policy.navigationAnimation(),
                      (VelmoraWidgetAnimation{VelmoraWidgetAnimation::Curve::easeInOut, 0.22}));
        else
            EXPECT_FALSE(policy.navigationAnimation());
    }
}

// Checks three rules. Settings changes are followed only between start() and stop(). Each start()
// re-reads the settings. Observers hear only of properties whose values really changed.
TEST(RuntimePolicyTest, FollowsChangesOnlyWhileStartedAndPublishesOnlyRealChanges) {
    // The settings object stays shared with the test, so the test can push new values through
    // set() after the policy is built.
    auto settings = std::make_shared<VelmoraFixedPlatformSettings>();
    VelmoraWidgetRuntimePolicy policy(settings);
    // Records every published property in the order it arrives, so both the count and the order of
    // notifications can be checked.
    std::vector<VelmoraWidgetRuntimePolicyProperty> published;
    // The observation handle is kept in a local until the test ends, so the callback stays
    // registered for every step below.
    auto observation =
        policy.observe([&](VelmoraWidgetRuntimePolicyProperty p) { published.push_back(p); });

    // Not started: a change is not followed.
    VelmoraPlatformSettingsValues values;
    values.lowPowerMode = true;
    settings->set(values);
    // The new low-power value has been pushed but not picked up, so the policy still reports the
    // default it read at construction.
    EXPECT_FALSE(policy.lowPowerMode());

    // start() reads the current values at once; a second start() only reads again.
    policy.start();
    // The second start() finds nothing new. The published list therefore holds a single
    // lowPowerMode entry, not two.
    policy.start();
    EXPECT_TRUE(policy.isStarted());
    EXPECT_TRUE(policy.lowPowerMode());
    EXPECT_EQ(published, std::vector{VelmoraWidgetRuntimePolicyProperty::lowPowerMode});

    // A change of a setting the policy does not mirror publishes nothing.
    published.clear();
    // Color scheme is a platform setting the policy does not mirror, so changing only this value
    // must leave the published list empty.
    values.colorScheme = VelmoraColorScheme::dark;
    settings->set(values);
    EXPECT_TRUE(published.empty());

    // Thermal state is assigned before reduce motion, yet reduceMotion is expected to be published
    // first. The publishing order follows the policy, not the order of assignment.
    values.thermalState = VelmoraThermalState::serious;
    values.reduceMotion = true;
    settings->set(values);
    EXPECT_EQ(published, (std::vector{VelmoraWidgetRuntimePolicyProperty::reduceMotion,
                                      VelmoraWidgetRuntimePolicyProperty::thermalState}));

    // Stopped (twice is harmless): changes are no longer followed; start() follows again.
    policy.stop();
    // A second stop() must neither fail nor change the stopped state.
    policy.stop();
    EXPECT_FALSE(policy.isStarted());
    // Resets every setting to its default while the policy is stopped. The policy keeps
    // reduceMotion true from before, which shows the reset went unseen.
    values = {};
    settings->set(values);
    EXPECT_TRUE(policy.reduceMotion());
    // Restarting reads the defaults at once, so reduce motion and low power both drop back to
    // false without any further set().
    policy.start();
    EXPECT_FALSE(policy.reduceMotion());
    EXPECT_FALSE(policy.lowPowerMode());
    // After the restart, changes are followed again without another start().
    values.preferCrossFadeTransitions = true;
    settings->set(values);
    EXPECT_TRUE(policy.prefersCrossFadeTransitions());
}

// Panel motion combines scene phase, open state, accessibility, a forced flag, the policy's limit
// and cross-fade. Motion is reduced unless the panel is active and open and every other flag is
// off. Disabling animations removes the navigation animation but does not count as reducing
// motion.
TEST(PanelMotionTest, ReduceMotionAndNavigationAnimationFollowEveryInput) {
    using P = PanelScenePhase;
    // The first seven fields are passed to PanelMotionInputs in this order. reduce and animates
    // are the expected results.
    struct Case {
        P phase;
        bool open;
        bool accessibility;
        bool forced;
        bool limits;
        bool crossFade;
        bool animationsEnabled;
        bool reduce;
        bool animates;
    };
    // Row 1 is the only row that animates. Each of rows 2–8 changes one input from row 1 and turns
    // reduction on. Row 9 turns animations off, which gives neither reduction nor animation.
    const Case cases[] = {
        {P::active, true, false, false, false, false, true, false, true},
        {P::inactive, true, false, false, false, false, true, true, false},
        {P::background, true, false, false, false, false, true, true, false},
        {P::active, false, false, false, false, false, true, true, false},
        {P::active, true, true, false, false, false, true, true, false},
        {P::active, true, false, true, false, false, true, true, false},
        {P::active, true, false, false, true, false, true, true, false},
        {P::active, true, false, false, false, true, true, true, false},
        {P::active, true, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.phase) << c.open << c.accessibility
                                          << c.forced << c.limits << c.crossFade);
        // Brace initialisation fills the fields by position, so this order must match the field
        // order of PanelMotionInputs.
        const PanelMotionInputs inputs{c.phase,  c.open,      c.accessibility,    c.forced,
                                       c.limits, c.crossFade, c.animationsEnabled};
        EXPECT_EQ(panelReduceMotion(inputs), c.reduce);
        EXPECT_EQ(panelNavigationAnimation(inputs).has_value(), c.animates);
        // The transcript scroll animation depends only on the reduce flag: present exactly when
        // motion is not reduced.
        EXPECT_EQ(transcriptScrollAnimation(c.reduce).has_value(), !c.reduce);
    }
    // When scrolling is animated, it uses easeOut with a duration of 0.18, shorter than the 0.22
    // used for navigation.
    EXPECT_EQ(transcriptScrollAnimation(false)->duration, 0.18);
    EXPECT_EQ(transcriptScrollAnimation(false)->curve, VelmoraWidgetAnimation::Curve::easeOut);
}

// The system color mode follows the surrounding scheme. An explicit light or dark mode wins over
// the scheme in both directions.
TEST(PanelMotionTest, PaletteFollowsTheModeAndTheSurroundings) {
    using M = VelmoraWidgetColorMode;
    using S = VelmoraColorScheme;
    EXPECT_FALSE(usesDarkPalette(M::system, S::light));
    EXPECT_TRUE(usesDarkPalette(M::system, S::dark));
    EXPECT_FALSE(usesDarkPalette(M::light, S::dark));
    EXPECT_TRUE(usesDarkPalette(M::dark, S::light));
}

// If the leading flag is set, the composer is locked in every listed state. With the flag clear,
// only sendingMessage and startingSession lock it.
TEST(PanelMotionTest, TheComposerIsEditableUnlessAFirstSendOrASendIsUnderWay) {
    using L = VelmoraLoadingState;
    // These six states leave the composer editable on their own, including reconnecting and
    // flushingOutbox.
    for (const L state : {L::idle, L::loadingMessages, L::waitingForAssistant, L::executingAction,
                          L::reconnecting, L::flushingOutbox}) {
        EXPECT_TRUE(composerIsEditable(false, state));
        EXPECT_FALSE(composerIsEditable(true, state));
    }
    EXPECT_FALSE(composerIsEditable(false, L::sendingMessage));
    EXPECT_FALSE(composerIsEditable(false, L::startingSession));
}

// Retry rules. A network error and rate limiting retry even without a status. An http code retries
// only for 408, 425, 429, 500 and 502–504, so 501 does not. Any code carrying one of those
// statuses retries.
TEST(ErrorRowTest, RetryIsOfferedForTransientCodesAndTryLaterStatusesOnly) {
    using C = VelmoraErrorCode;
    struct Case {
        C code;
        std::optional<std::int64_t> status;
        bool retryable;
    };
    // An http error with no status is not retryable. Only the listed statuses make an http code
    // retryable.
    const Case cases[] = {
        {C::network, std::nullopt, true},
        {C::rateLimited, 429, true},
        {C::rateLimited, std::nullopt, true},
        {C::requestInProgress, 409, true},
        {C::http, 408, true},
        {C::http, 425, true},
        {C::http, 429, true},
        {C::http, 500, true},
        {C::http, 501, false},
        {C::http, 502, true},
        {C::http, 503, true},
        {C::http, 504, true},
        {C::http, 400, false},
        {C::http, 401, false},
        {C::http, 404, false},
        {C::http, std::nullopt, false},
        {C::invalidConfig, std::nullopt, false},
        {C::sessionExpired, 401, false},
        {C::sessionExpired, std::nullopt, false},
        {C::payloadTooLarge, 413, false},
        // A status decides whatever the code: the service's own code may ride on a 503.
        {C::integrationPaused, 503, true},
    };
    // With the "en" fixture copy, the row's label is expected to read exactly as its key
    // "status.failed".
    const auto experience = fixtures::experience("en");
    const PanelContext context{experience};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << rawValue(c.code) << " " << c.status.value_or(-1));
        // The error's own message is "Anything". The check below shows that this text never
        // reaches the row's label.
        const VelmoraError error(c.code, c.status, std::nullopt, "Anything");
        EXPECT_EQ(widgetMayRetry(error), c.retryable);
        // The client's outbox keeps an expired session's send as well; otherwise they agree.
        EXPECT_EQ(isRetryableMutationError(error), c.retryable || c.code == C::sessionExpired);
        // Whether a send is in flight changes only retryEnabled. The retry button stays visible
        // while a send runs but cannot be pressed.
        for (const bool inFlight : {false, true}) {
            const auto model = errorRowModel(error, inFlight, context);
            EXPECT_EQ(model.showsRetry, c.retryable);
            EXPECT_EQ(model.retryEnabled, c.retryable && !inFlight);
            EXPECT_EQ(model.label, "status.failed");
            EXPECT_EQ(model.label.find("Anything"), std::string::npos);
        }
    }
}

// Removing the label and retry texts leaves both empty instead of hiding the row. Colours still
// come from the dark palette of the appearance.
TEST(ErrorRowTest, MissingCopyGivesEmptyTextsAndTheRowStillShows) {
    // The experience is built in dark color mode before its copy table loses the two keys.
    const auto experience = withoutCopy(fixtures::experience("en", VelmoraWidgetColorMode::dark),
                                        {"status.failed", "action.retry"});
    // The second context argument is true here, and the foreground is expected to be
    // systemRed(true).
    const PanelContext context{experience, true};
    const auto model =
        errorRowModel(VelmoraError(VelmoraErrorCode::network, std::nullopt, std::nullopt, "Lost"),
                      false, context);
    EXPECT_EQ(model.label, "");
    EXPECT_EQ(model.retryTitle, "");
    // A network error stays retryable, so the retry button still shows even though its title is
    // empty.
    EXPECT_TRUE(model.showsRetry);
    EXPECT_EQ(model.foreground, systemRed(true));
    const auto& palette = experience.appearance.dark;
    EXPECT_EQ(model.background, colorFromHex(palette.raisedSurface));
    // The retry border uses the palette border colour at 0.65 opacity. Its foreground uses the
    // plain text colour.
    EXPECT_EQ(model.retryStyle.border, colorFromHex(palette.border).withOpacity(0.65));
    EXPECT_EQ(model.retryStyle.foreground, colorFromHex(palette.text));
}

// The title follows the screen. Home uses the greeting and question. Other screens use nav keys
// with a subtitle. Help shows the workspace public name when one is given and falls back to
// "panel.title" when it is absent.
TEST(PanelHeaderTest, FormTitleAndSubtitleFollowTheScreenAndTheNavigation) {
    struct Case {
        bool resolved;
        Screen screen;
        std::optional<std::string> workspace;
        bool homeForm;
        std::string title;
        std::string subtitle;
    };
    // Before navigation resolves, the home screen keeps the home texts but not the home form. An
    // empty workspace name yields an empty, hidden subtitle instead of the fallback.
    const Case cases[] = {
        {false, Screen::home, std::nullopt, false, "home.greeting", "home.question"},
        {false, Screen::messages, std::nullopt, false, "nav.messages", "panel.subtitle"},
        {true, Screen::home, "Acme", true, "home.greeting", "home.question"},
        {true, Screen::messages, "Acme", false, "nav.messages", "panel.subtitle"},
        {true, Screen::help, std::nullopt, false, "nav.help", "panel.title"},
        {true, Screen::help, "Acme Support", false, "nav.help", "Acme Support"},
        {true, Screen::help, "", false, "nav.help", ""},
    };
    const auto experience = fixtures::experience("en");
    // The base font size from the fixture typography; every font size below is checked against it.
    const double base = experience.appearance.typography.fontSizePx;
    const PanelContext context{experience};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.resolved << rawValue(c.screen));
        PanelHeaderInputs inputs;
        inputs.isInitialNavigationResolved = c.resolved;
        inputs.screen = c.screen;
        inputs.workspacePublicName = c.workspace;
        const auto model = panelHeaderModel(inputs, context);
        EXPECT_EQ(model.homeForm, c.homeForm);
        EXPECT_EQ(model.title, c.title);
        EXPECT_EQ(model.subtitle, c.subtitle);
        // The subtitle shows only when its text is not empty.
        EXPECT_EQ(model.showsSubtitle, !c.subtitle.empty());
        // Home form: title at 1.25 × base, subtitle at 1.75 × base in bold. Other forms: title at
        // base in bold, subtitle at base − 3 but never under 12.
        if (c.homeForm) {
            EXPECT_DOUBLE_EQ(model.titleFont.pointSize, 1.25 * base);
            EXPECT_DOUBLE_EQ(model.subtitleFont.pointSize, 1.75 * base);
            EXPECT_EQ(model.subtitleFont.weight, VelmoraFontWeight::bold);
        } else {
            EXPECT_DOUBLE_EQ(model.titleFont.pointSize, base);
            EXPECT_EQ(model.titleFont.weight, VelmoraFontWeight::bold);
            EXPECT_DOUBLE_EQ(model.subtitleFont.pointSize, std::max(base - 3, 12.0));
        }
        // voiceAvailable is left at its default here, so neither a voice button nor a voice status
        // appears.
        EXPECT_FALSE(model.voiceButton);
        EXPECT_FALSE(model.voiceStatus);
    }
}

// The voice button toggles between start (waveform) and end (phone down). Transitional states show
// a spinning "connecting" status. Only connected and muted get a mute button. A failed call shows
// an error status and offers start again.
TEST(PanelHeaderTest, VoiceControlsAndStatusFollowTheVoiceState) {
    using A = HeaderButtonModel::Action;
    using G = HeaderGlyph;
    struct Case {
        std::optional<Voice> state;
        std::optional<std::string> statusKey;
        bool spinning;
        std::optional<G> mute;
        G voice;
        std::string voiceIdentifier;
    };
    // No state and idle look the same: a start button and no status. Requesting permission,
    // starting, connecting and stopping all spin.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, std::nullopt, G::waveform,
         "velmora.widget.voice.start"},
        {Voice::idle, std::nullopt, false, std::nullopt, G::waveform, "velmora.widget.voice.start"},
        {Voice::requestingPermission, "voice.connecting", true, std::nullopt, G::phoneDown,
         "velmora.widget.voice.end"},
        {Voice::starting, "voice.connecting", true, std::nullopt, G::phoneDown,
         "velmora.widget.voice.end"},
        {Voice::connecting, "voice.connecting", true, std::nullopt, G::phoneDown,
         "velmora.widget.voice.end"},
        {Voice::connected, "voice.connected", false, G::microphone, G::phoneDown,
         "velmora.widget.voice.end"},
        {Voice::muted, "voice.connected", false, G::microphoneSlash, G::phoneDown,
         "velmora.widget.voice.end"},
        {Voice::stopping, "voice.connecting", true, std::nullopt, G::phoneDown,
         "velmora.widget.voice.end"},
        {Voice::failed, "voice.error", false, std::nullopt, G::waveform,
         "velmora.widget.voice.start"},
    };
    // The expected texts come from the locale catalog for each fixture locale, so labels are
    // checked in every language rather than as keys.
    for (const std::string& locale : fixtures::locales) {
        const auto experience = fixtures::experience(locale);
        const auto text = [&](const std::string& key) {
            return WidgetProcedureLocaleCatalog::message(locale, key, {}, std::nullopt).value();
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(locale + " " + c.statusKey.value_or("-"));
            PanelHeaderInputs inputs;
            inputs.screen = Screen::messages;
            inputs.voiceAvailable = true;
            inputs.voiceState = c.state;
            const auto model = panelHeaderModel(inputs, PanelContext{experience});
            ASSERT_TRUE(model.voiceButton);
            EXPECT_EQ(model.voiceButton->glyph, c.voice);
            EXPECT_EQ(model.voiceButton->identifier, c.voiceIdentifier);
            EXPECT_EQ(model.voiceButton->action, A::toggleVoice);
            // The accessible name is chosen by the glyph: phone down is read as "voice.end", the
            // waveform as "voice.start".
            EXPECT_EQ(model.voiceButton->accessibleName,
                      text(c.voice == G::phoneDown ? "voice.end" : "voice.start"));
            ASSERT_EQ(model.muteButton.has_value(), c.mute.has_value());
            if (c.mute) {
                const bool muted = *c.mute == G::microphoneSlash;
                EXPECT_EQ(model.muteButton->glyph, *c.mute);
                // The mute button offers the opposite of the current state. A muted call shows the
                // slashed microphone with the unmute action.
                EXPECT_EQ(model.muteButton->action, muted ? A::unmute : A::mute);
                EXPECT_EQ(model.muteButton->accessibleName,
                          text(muted ? "voice.unmute" : "voice.mute"));
                EXPECT_EQ(model.muteButton->identifier, "velmora.widget.voice.mute");
            }
            ASSERT_EQ(model.voiceStatus.has_value(), c.statusKey.has_value());
            if (c.statusKey) {
                EXPECT_EQ(model.voiceStatus->text, text(*c.statusKey));
                EXPECT_EQ(model.voiceStatus->spinning, c.spinning);
                // Under reduced motion nothing spins; the text stays.
                const auto calm = panelHeaderModel(inputs, PanelContext{experience, false, true});
                EXPECT_FALSE(calm.voiceStatus->spinning);
                EXPECT_EQ(calm.voiceStatus->text, model.voiceStatus->text);
            }
        }
    }
}

// On the home form the voice buttons disappear, but the status stays. Here the status is expected
// to be disabled while the composer is not editable.
TEST(PanelHeaderTest, HomeFormHasNoVoiceButtonsButTheStatusAndCloseFollowTheHost) {
    const auto experience = fixtures::experience("en");
    PanelHeaderInputs inputs;
    inputs.screen = Screen::home;
    inputs.voiceAvailable = true;
    inputs.voiceState = Voice::connecting;
    inputs.composerIsEditable = false;
    auto model = panelHeaderModel(inputs, PanelContext{experience});
    EXPECT_TRUE(model.homeForm);
    EXPECT_FALSE(model.voiceButton);
    EXPECT_FALSE(model.muteButton);
    ASSERT_TRUE(model.voiceStatus);
    EXPECT_FALSE(model.voiceStatus->enabled);
    // isOpen and hasHostClose are left at their defaults, and the close button is expected to be
    // hidden.
    EXPECT_FALSE(model.showsClose);

    // The close button needs the panel open and a host close both present. Losing either one hides
    // it.
    for (const auto& [open, hostClose, shows] :
         {std::tuple{true, true, true}, {true, false, false}, {false, true, false}}) {
        inputs.isOpen = open;
        inputs.hasHostClose = hostClose;
        EXPECT_EQ(panelHeaderModel(inputs, PanelContext{experience}).showsClose, shows);
    }
    // Voice unavailable: nothing of voice, whatever its state.
    inputs.voiceAvailable = false;
    // Switching to the messages screen rules out the home form, so the missing voice controls come
    // from voiceAvailable being false alone.
    inputs.screen = Screen::messages;
    model = panelHeaderModel(inputs, PanelContext{experience});
    EXPECT_FALSE(model.voiceButton);
    EXPECT_FALSE(model.voiceStatus);
}

// Worked points for the subtitle: base 14 gives max(11, 12) = 12, base 20 gives 17, base 16 gives
// 13. The divider height is 1 for border widths 0 and 0.5, and 2 for width 2.
TEST(PanelHeaderTest, SubtitleFloorAndHairline) {
    for (const auto& [base, border, subtitle, line] :
         {std::tuple{14.0, 0.0, 12.0, 1.0}, {20.0, 0.5, 17.0, 1.0}, {16.0, 2.0, 13.0, 2.0}}) {
        auto experience = fixtures::experience("en");
        experience.appearance.typography.fontSizePx = base;
        experience.appearance.borderWidthPx = border;
        PanelHeaderInputs inputs;
        inputs.screen = Screen::messages;
        const auto model = panelHeaderModel(inputs, PanelContext{experience});
        EXPECT_DOUBLE_EQ(model.subtitleFont.pointSize, subtitle);
        EXPECT_DOUBLE_EQ(model.dividerHeight, line);
    }
}

// The home question's size and line height depend on the base size alone, whatever font family is
// named. For base 20: size 35, line height 1.12 × 35 = 39.2.
TEST(PanelHeaderTest, TheHomeQuestionFollowsTheBaseSizeWithAnyFamily) {
    for (const char* family : {"Velmora Noto Sans", "Inter, sans-serif"}) {
        for (const double base : {14.0, 20.0}) {
            SCOPED_TRACE(::testing::Message() << family << " " << base);
            auto experience = fixtures::experience("en", VelmoraWidgetColorMode::system, family);
            experience.appearance.typography.fontSizePx = base;
            PanelHeaderInputs inputs;
            inputs.screen = Screen::home;
            const auto model = panelHeaderModel(inputs, PanelContext{experience});
            ASSERT_TRUE(model.homeForm);
            EXPECT_DOUBLE_EQ(model.subtitleFont.pointSize, 1.75 * base);
            EXPECT_EQ(model.subtitleFont.weight, VelmoraFontWeight::bold);
            EXPECT_DOUBLE_EQ(model.subtitleLineHeight, 1.12 * 1.75 * base);
        }
    }
}

// Tabs wait for navigation to be ready. Home always comes first, followed by messages and help
// when enabled. The selected tab is the one whose mode matches the screen.
TEST(TabBarTest, TabsFollowTheNavigationAndTheSelectionTheScreen) {
    struct Case {
        bool ready;
        bool messages;
        bool help;
        Screen screen;
        std::vector<std::string> tabs;
        std::string selected;
        // Defaults to false, so only the row that sets it needs to write it out.
        bool configurationFailed = false;
    };
    // Row 1 is not ready, so it has no tabs yet and shows the working indicator. Row 2 has no
    // navigation coming because configuration failed.
    const Case cases[] = {
        {false, true, true, Screen::home, {}, ""},
        // No navigation is coming: the home tab alone, no working indicator.
        {false, false, false, Screen::home, {"home"}, "home", true},
        {true, false, false, Screen::home, {"home"}, "home"},
        {true, true, false, Screen::messages, {"home", "messages"}, "messages"},
        {true, false, true, Screen::help, {"home", "help"}, "help"},
        {true, true, true, Screen::messages, {"home", "messages", "help"}, "messages"},
        // A screen without its tab selects nothing.
        {true, false, false, Screen::help, {"home"}, ""},
    };
    // The "de" fixture is used so that the working text comes out in the German locale, while the
    // tab labels are expected as their keys.
    const auto experience = fixtures::experience("de");
    const auto& palette = experience.appearance.light;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.ready << c.messages << c.help << c.configurationFailed);
        const auto model =
            tabBarModel({c.ready, c.messages, c.help, c.screen, c.configurationFailed},
                        PanelContext{experience});
        // The working indicator shows only while navigation is not ready and configuration has not
        // failed.
        const bool working = !c.ready && !c.configurationFailed;
        EXPECT_EQ(model.showsWorking, working);
        EXPECT_EQ(model.workingText, working ? "Wird bearbeitet…" : "");
        std::vector<std::string> tabs;
        std::string selected;
        for (const auto& tab : model.tabs) {
            const std::string raw(rawValue(tab.mode));
            tabs.push_back(raw);
            EXPECT_EQ(tab.identifier, "velmora.widget.tab." + raw);
            EXPECT_EQ(tab.label, "nav." + raw);
            // A selected tab uses the palette text colour. Every other tab uses the muted text
            // colour.
            EXPECT_EQ(tab.color, colorFromHex(tab.selected ? palette.text : palette.mutedText));
            if (tab.selected)
                selected = raw;
        }
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_EQ(selected, c.selected);
    }
    // The label font here is base − 3: base 14 gives 11, base 18 gives 13.
    for (const auto& [base, label] : {std::pair{14.0, 11.0}, {18.0, 13.0}}) {
        auto experience = fixtures::experience("en");
        experience.appearance.typography.fontSizePx = base;
        // {true} fills only the first field. Every other input keeps its default.
        EXPECT_DOUBLE_EQ(tabBarModel({true}, PanelContext{experience}).labelFont.pointSize, label);
    }
}

// Each bucket includes its upper bound. No value, zero or a negative value gives no key. Then 1–5,
// 6–15, 16–30, 31–60, 61–240 and 241–1440 each have a bucket, and anything above 1440 means
// several business days.
TEST(AvailabilityTest, DurationBucketsIncludeTheirUpperBounds) {
    const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
        {std::nullopt, nullptr},
        {0, nullptr},
        {-5, nullptr},
        {1, "fewMinutes"},
        {5, "fewMinutes"},
        {6, "15Minutes"},
        {15, "15Minutes"},
        {16, "30Minutes"},
        {30, "30Minutes"},
        {31, "oneHour"},
        {60, "oneHour"},
        {61, "fewHours"},
        {240, "fewHours"},
        {241, "oneBusinessDay"},
        {1440, "oneBusinessDay"},
        {1441, "severalBusinessDays"},
    };
    for (const auto& [minutes, key] : cases) {
        SCOPED_TRACE(minutes.value_or(-999));
        const auto got = availabilityDurationKey(minutes);
        // ASSERT stops this case before *got is read when no key was produced.
        ASSERT_EQ(got.has_value(), key != nullptr);
        if (key)
            EXPECT_EQ(*got, std::string("availability.duration.") + key);
    }
}

// The reply wording follows the state and the source. A team-configured or recent-performance
// source says "usually replies". An sla source says "aim to reply". A busy state adds a busy
// preamble. A missing or non-positive time falls back to "as soon as possible".
TEST(AvailabilityTest, TextsPerStatusSourceAndReplyTimeInTheFourLocales) {
    using St = VelmoraWidgetAvailabilityState;
    using Src = VelmoraWidgetReplyExpectationSource;
    struct Case {
        std::string locale;
        St state;
        std::optional<std::int64_t> minutes;
        Src source;
        std::string status;
        std::string reply;
    };
    // The "es" teamOnline row uses the unavailable source and still gets the usual-reply wording.
    // The "uk" offline row with 0 minutes and the "de" offline row with −5 minutes both fall back
    // to as soon as possible.
    const Case cases[] = {
        {"en", St::teamOnline, 3, Src::teamConfigured, "Our team is online",
         "The team usually replies in a few minutes"},
        {"en", St::teamOnline, 3, Src::sla, "Our team is online",
         "We aim to reply within a few minutes"},
        {"en", St::busy, 1000, Src::sla, "Our team is busy right now",
         "We are busy, but we aim to reply within one business day"},
        {"en", St::busy, std::nullopt, Src::sla, "Our team is busy right now",
         "We will reply as soon as we can"},
        {"en", St::aiOnline, 45, Src::recentPerformance, "Our AI assistant is ready to help",
         "The assistant answers right away; the team usually replies in an hour"},
        {"en", St::offline, 2000, Src::unavailable, "We are offline right now",
         "We will reply when we are back, usually in a few business days"},
        {"uk", St::teamOnline, 5, Src::recentPerformance, "Наша команда на зв’язку",
         "Команда зазвичай відповідає протягом кількох хвилин"},
        {"uk", St::busy, 1440, Src::sla, "Наша команда зараз дуже зайнята",
         "Ми зайняті, але прагнемо відповісти протягом одного робочого дня"},
        {"uk", St::offline, 0, Src::sla, "Зараз ми не на зв’язку", "Ми відповімо якнайшвидше"},
        {"de", St::teamOnline, 2, Src::teamConfigured, "Unser Team ist online",
         "Das Team antwortet in der Regel innerhalb von wenigen Minuten"},
        {"de", St::busy, 300, Src::sla, "Unser Team ist gerade stark ausgelastet",
         "Wir sind ausgelastet, möchten aber innerhalb von einem Werktag antworten"},
        {"de", St::offline, -5, Src::teamConfigured, "Wir sind gerade nicht erreichbar",
         "Wir antworten so bald wie möglich"},
        {"es", St::teamOnline, 4, Src::unavailable, "Nuestro equipo está en línea",
         "El equipo suele responder en unos minutos"},
        {"es", St::busy, 900, Src::sla,
         WidgetProcedureLocaleCatalog::message("es", "availability.status.busy", {}, std::nullopt)
             .value(),
         "Estamos ocupados, pero intentamos responder en un día hábil"},
        {"es", St::offline, std::nullopt, Src::unavailable, "Ahora mismo no estamos disponibles",
         "Responderemos lo antes posible"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale + " " + std::string(rawValue(c.state)) + " " +
                     std::to_string(c.minutes.value_or(-1)));
        const auto a = availability(c.state, c.minutes, c.source);
        EXPECT_EQ(availabilityMessage(a, c.locale), c.status);
        EXPECT_EQ(availabilityReply(a, c.locale), c.reply);
        const auto experience = fixtures::experience(c.locale);
        const auto card = availabilityCardModel(a, PanelContext{experience});
        ASSERT_TRUE(card);
        EXPECT_EQ(card->status, c.status);
        EXPECT_EQ(card->reply, c.reply);
        // The accessible name joins status and reply with a single space.
        EXPECT_EQ(card->accessibleName, c.status + " " + c.reply);
        EXPECT_EQ(card->identifier, "velmora.widget.home.availability");
    }
}

// Checks when the availability card is hidden, how it behaves with message keys the catalog lacks,
// and the colour of the status dot for each state.
TEST(AvailabilityTest, HiddenUnknownKeysAndDotColours) {
    using St = VelmoraWidgetAvailabilityState;
    using Src = VelmoraWidgetReplyExpectationSource;
    const auto experience = fixtures::experience("en");
    const PanelContext context{experience};
    EXPECT_FALSE(availabilityCardModel(std::nullopt, context));
    auto hidden = availability(St::teamOnline, 3, Src::sla);
    // A present availability with showAgentAvailability turned off hides the card just as a
    // missing availability does.
    hidden.showAgentAvailability = false;
    EXPECT_FALSE(availabilityCardModel(hidden, context));

    // Keys the catalogue lacks: both lines stay, empty.
    auto unknown = availability(St::busy, 10, Src::sla);
    // Only the two keys that busy with an sla source reads are pointed at names the catalog lacks.
    unknown.messageKeys.busy = "availability.status.nope";
    unknown.messageKeys.replyBusySla = "availability.reply.nope";
    const auto card = availabilityCardModel(unknown, context);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->status, "");
    EXPECT_EQ(card->reply, "");
    // Both lines are empty, but the joining space remains, so the accessible name is a single
    // space.
    EXPECT_EQ(card->accessibleName, " ");

    const auto& palette = experience.appearance.light;
    // teamOnline and busy use system colours. aiOnline and offline take their colours from the
    // light palette, since this context has no dark flag set.
    EXPECT_EQ(availabilityColor(St::teamOnline, context), systemGreen(false));
    EXPECT_EQ(availabilityColor(St::aiOnline, context), colorFromHex(palette.accent));
    EXPECT_EQ(availabilityColor(St::busy, context), systemOrange(false));
    EXPECT_EQ(availabilityColor(St::offline, context), colorFromHex(palette.mutedText));
}

// Builds a plain-text file draft with the given id and name. The id and the name can repeat
// independently, which the chip test relies on.
VelmoraAttachmentDraft draftFile(std::string id, std::string name) {
    return VelmoraAttachmentDraft({.id = std::move(id),
                                   .fileName = std::move(name),
                                   .mimeType = "text/plain",
                                   .kind = "file"});
}

// Send is possible when the draft holds visible text or files are attached. It is never possible
// while a message is being sent or a session is starting.
TEST(ComposerTest, SendIsEnabledByTextOrFilesAndNeverWhileSending) {
    using L = VelmoraLoadingState;
    struct Case {
        std::string draft;
        bool files;
        L state;
        bool canSend;
    };
    // Spaces, newlines, tabs, no-break space (U+00A0) and ideographic space (U+3000) all count as
    // blank. A zero-width space (U+200B) counts as text and enables send.
    const Case cases[] = {
        {"Hello", false, L::idle, true},
        {"", false, L::idle, false},
        {"  \n\t \u00a0\u3000", false, L::idle, false},
        {"\u200b", false, L::idle, true},
        {"", true, L::idle, true},
        {"  \n", true, L::idle, true},
        {"Hello", false, L::sendingMessage, false},
        {"Hello", false, L::startingSession, false},
        {"", true, L::sendingMessage, false},
        {"Hello", false, L::waitingForAssistant, true},
        {"Hello", false, L::loadingMessages, true},
        {"Hello", false, L::reconnecting, true},
        {"Hello", false, L::flushingOutbox, true},
        {"Hello", false, L::executingAction, true},
    };
    const auto experience = fixtures::experience("en");
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.draft << '"' << c.files << rawValue(c.state));
        EXPECT_EQ(canSendMessage(c.draft, c.files, c.state), c.canSend);
        // The model is checked against canSendMessage for the same inputs, so the two routes must
        // agree row by row.
        ComposerInputs inputs;
        inputs.draft = c.draft;
        if (c.files)
            inputs.pendingAttachments.push_back(draftFile("a1", "notes.txt"));
        inputs.loadingState = c.state;
        const auto model = composerModel(inputs, PanelContext{experience});
        EXPECT_EQ(model.canSend, c.canSend);
        // A disabled send button is dimmed to 0.62 opacity. An enabled one stays fully opaque.
        EXPECT_DOUBLE_EQ(model.sendOpacity, c.canSend ? 1.0 : 0.62);
    }
}

// Chips keep their order and their attachment ids. Their identifiers are built from the file name,
// so two files with the same name share an identifier.
TEST(ComposerTest, ChipsKeepTheirIdentityAndLabelsFallBack) {
    const auto experience = fixtures::experience("en");
    ComposerInputs inputs;
    inputs.pendingAttachments = {draftFile("a1", "same.txt"), draftFile("a2", "same.txt"),
                                 draftFile("a3", "other.pdf")};
    auto model = composerModel(inputs, PanelContext{experience});
    ASSERT_EQ(model.chips.size(), 3u);
    EXPECT_EQ(model.chips[0].attachmentId, "a1");
    EXPECT_EQ(model.chips[1].attachmentId, "a2");
    EXPECT_EQ(model.chips[0].identifier, model.chips[1].identifier);
    // Identifier pattern: "velmora.widget.pending-attachment." followed by the file name.
    EXPECT_EQ(model.chips[2].identifier, "velmora.widget.pending-attachment.other.pdf");
    EXPECT_EQ(model.chips[2].removeLabel, "attachment.remove");
    EXPECT_EQ(model.attachLabel, "attachment.add");

    // Without the remove text, the remove label falls back to the file name. Without the add text,
    // the attach label falls back to the "field.message" copy.
    const auto bare = withoutCopy(experience, {"attachment.remove", "attachment.add"});
    model = composerModel(inputs, PanelContext{bare});
    EXPECT_EQ(model.chips[2].removeLabel, "other.pdf");
    EXPECT_EQ(model.attachLabel, "field.message");
    // With both the add text and its fallback removed, the attach label ends up empty.
    const auto none = withoutCopy(experience, {"attachment.add", "field.message"});
    EXPECT_EQ(composerModel(inputs, PanelContext{none}).attachLabel, "");
}

// Collects the item keys in display order, so a whole transcript can be compared as one list.
std::vector<std::string> keys(const TranscriptModel& model) {
    std::vector<std::string> out;
    for (const auto& item : model.items)
        out.emplace_back(item.key);
    return out;
}

// Item order is messages, availability, procedure, support, a loading or working row, then the
// error row. Availability shows only while there are no messages. "working" replaces "loading" in
// an empty transcript.
TEST(TranscriptTest, ElementsAppearUnderTheirConditionsInOrder) {
    using L = VelmoraLoadingState;
    const auto experience = fixtures::experience("en");
    const PanelContext context{experience};
    const std::vector<VelmoraMessage> none;
    const std::vector<VelmoraMessage> two = {fixtures::message("m1", "outbound", "customer", "Hi"),
                                             fixtures::message("m2", "inbound", "ai", "Hello")};
    const std::optional<VelmoraWidgetAvailability> shown = availability(
        VelmoraWidgetAvailabilityState::aiOnline, 3, VelmoraWidgetReplyExpectationSource::sla);
    const std::optional<VelmoraWidgetAvailability> noAvailability;
    VelmoraSnapshot snapshot;
    snapshot.support = VelmoraSupport{};
    snapshot.support->state = "teammate-joined";
    // The quick actions are present but empty. Together with the teammate-joined state, this
    // snapshot yields both "procedure" and "support" rows, while the ai-active snapshot yields
    // neither.
    snapshot.procedureQuickActions = std::vector<JSONValue>{};
    const std::optional<VelmoraSnapshot> rich = snapshot;
    const std::optional<VelmoraSnapshot> noSnapshot;
    VelmoraSnapshot aiActive;
    aiActive.support = VelmoraSupport{};
    aiActive.support->state = "ai-active";
    const std::optional<VelmoraSnapshot> plain = aiActive;

    // The fields are references to the locals above. Those locals outlive the case array, so each
    // row reads them directly.
    struct Case {
        const std::vector<VelmoraMessage>& messages;
        const std::optional<VelmoraWidgetAvailability>& availability;
        bool configurationLoading;
        L state;
        const std::optional<VelmoraSnapshot>& snapshot;
        bool error;
        std::vector<std::string> keys;
    };
    // With messages present, neither loading configuration nor availability adds a row. Starting a
    // session with no messages gives "working". Waiting for the assistant or sending a message
    // after messages gives "loading".
    const Case cases[] = {
        {none, noAvailability, false, L::idle, noSnapshot, false, {}},
        {none, noAvailability, true, L::idle, noSnapshot, false, {"working"}},
        {none, shown, false, L::startingSession, noSnapshot, false, {"availability", "working"}},
        {none, shown, false, L::idle, noSnapshot, true, {"availability", "error"}},
        {two, shown, true, L::idle, noSnapshot, false, {"m1", "m2"}},
        {two, noAvailability, false, L::waitingForAssistant, plain, false, {"m1", "m2", "loading"}},
        {two,
         noAvailability,
         false,
         L::idle,
         rich,
         true,
         {"m1", "m2", "procedure", "support", "error"}},
        {two,
         noAvailability,
         false,
         L::sendingMessage,
         rich,
         true,
         {"m1", "m2", "procedure", "support", "loading", "error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        const auto model = transcriptModel(
            {c.messages, c.availability, c.configurationLoading, c.state, c.snapshot, c.error},
            context);
        EXPECT_EQ(keys(model), c.keys);
    }
}

// A retryable error that waits for the visitor, with no send in flight, hides the loading spinner
// and the working indicator. A final error, or a retry that is already running, keeps them.
TEST(TranscriptTest, NoSpinnerWhileTheErrorRowWaitsForTheVisitorsRetry) {
    using L = VelmoraLoadingState;
    const auto experience = fixtures::experience("en");
    const PanelContext context{experience};
    const std::vector<VelmoraMessage> none;
    const std::vector<VelmoraMessage> two = {fixtures::message("m1", "outbound", "customer", "Hi"),
                                             fixtures::message("m2", "inbound", "ai", "Hello")};
    const std::optional<VelmoraWidgetAvailability> noAvailability;
    const std::optional<VelmoraSnapshot> noSnapshot;
    const VelmoraError retryable(VelmoraErrorCode::http, 503, std::nullopt, "Unavailable");
    // The 501 status is not retryable, so this error never waits for a retry.
    const VelmoraError final(VelmoraErrorCode::http, 501, std::nullopt, "Not implemented");
    /// The error row shown, if any: `inFlight` while a send or retry still runs.
    struct Shown {
        const VelmoraError* error;
        bool inFlight;
    };
    const Shown noError{nullptr, false};
    const Shown retry{&retryable, false};
    const Shown retryWhileSending{&retryable, true};
    const Shown finalError{&final, false};

    struct Case {
        const std::vector<VelmoraMessage>& messages;
        L state;
        Shown shown;
        std::vector<std::string> keys;
    };
    // In idle no spinner shows in any case, so the error alone follows the messages there.
    const Case cases[] = {
        // A failed send leaves the client reconnecting until the visitor retries.
        {two, L::reconnecting, retry, {"m1", "m2", "error"}},
        {two, L::reconnecting, finalError, {"m1", "m2", "loading", "error"}},
        {two, L::reconnecting, noError, {"m1", "m2", "loading"}},
        {two, L::flushingOutbox, retry, {"m1", "m2", "error"}},
        {two, L::waitingForAssistant, retry, {"m1", "m2", "error"}},
        {two, L::waitingForAssistant, finalError, {"m1", "m2", "loading", "error"}},
        // Something really runs while the button waits for it: the spinner says so.
        {two, L::sendingMessage, retryWhileSending, {"m1", "m2", "loading", "error"}},
        {two, L::idle, retry, {"m1", "m2", "error"}},
        {two, L::idle, finalError, {"m1", "m2", "error"}},
        // An empty transcript's working indicator follows the same rule.
        {none, L::reconnecting, retry, {"error"}},
        {none, L::reconnecting, finalError, {"working", "error"}},
        {none, L::startingSession, retryWhileSending, {"working", "error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << rawValue(c.state) << ", "
                     << (c.shown.error ? c.shown.error->status().value_or(-1) : 0)
                     << (c.shown.inFlight ? " in flight" : ""));
        // Whether the row awaits a retry is read from the error row model and passed to the
        // transcript, so the two stay consistent.
        const bool awaitsRetry =
            c.shown.error && errorRowModel(*c.shown.error, c.shown.inFlight, context).awaitsRetry();
        // The sixth field says an error row shows. The seventh carries awaitsRetry.
        const auto model = transcriptModel({c.messages, noAvailability, false, c.state, noSnapshot,
                                            c.shown.error != nullptr, awaitsRetry},
                                           context);
        EXPECT_EQ(keys(model), c.keys);
    }
    // The configuration still loading is work under way, error or not.
    const auto loading = transcriptModel(
        {none, noAvailability, true, L::reconnecting, noSnapshot, true, true}, context);
    EXPECT_EQ(keys(loading), (std::vector<std::string>{"working", "error"}));
}

TEST(TranscriptTest, LabelsScreensAndTheScrollTarget) {
    using L = VelmoraLoadingState;
    // Each loading state maps to its own label key, and flushing the outbox falls under the
    // generic working label.
    EXPECT_STREQ(loadingLabelKey(L::sendingMessage), "action.sending");
    EXPECT_STREQ(loadingLabelKey(L::waitingForAssistant), "status.replyWaiting");
    EXPECT_STREQ(loadingLabelKey(L::flushingOutbox), "status.working");
    // Waiting for a teammate and a teammate having joined share the reply-waiting label. A human
    // request maps to the chat-only label.
    EXPECT_STREQ(supportLabelKey(VelmoraSupport{.state = "waiting-for-teammate"}),
                 "status.replyWaiting");
    EXPECT_STREQ(supportLabelKey(VelmoraSupport{.state = "teammate-joined"}),
                 "status.replyWaiting");
    EXPECT_STREQ(supportLabelKey(VelmoraSupport{.state = "human-requested"}), "status.chatOnly");

    // Until navigation resolves, the panel shows its loading content whatever the screen. After
    // that, each screen maps to its own content.
    EXPECT_EQ(panelContent(false, Screen::messages), PanelContent::navigationLoading);
    EXPECT_EQ(panelContent(true, Screen::home), PanelContent::home);
    EXPECT_EQ(panelContent(true, Screen::messages), PanelContent::messages);
    EXPECT_EQ(panelContent(true, Screen::help), PanelContent::help);

    // The newest message, also while the loading row sits below it; nothing without messages.
    EXPECT_FALSE(transcriptScrollTarget({}));
    // The target is the id of the last message in the list: "b" here.
    EXPECT_EQ(transcriptScrollTarget({fixtures::message("a", "outbound", "customer", "x"),
                                      fixtures::message("b", "inbound", "ai", "y")}),
              "b");
}

} // namespace
} // namespace velmora
