/*
 * Checks how the widget controller chooses among the home, messages and help screens. Each case
 * builds a fresh controller over a scripted client, with or without a loaded configuration and a
 * navigation that says which screens are offered. The case then calls applyInitialNavigation or
 * setScreen and reads back the screen, whether the initial request counts as resolved, and any
 * help error. Once a navigation is prepared it stays fixed: a different one is ignored and the
 * same one re-announces help and readiness. After destroy the controller neither moves nor
 * notifies.
 */
#include "controller_test_support.hpp"

namespace velmora::testing {
namespace {

using Mode = VelmoraWidgetViewMode;

// Each fixture owns its own io_context and scripted client, so tests that need a second controller
// build a second fixture instead of sharing one.
struct ScreensFixture {
    asio::io_context io;
    std::shared_ptr<ScriptedWidgetClient> client = std::make_shared<ScriptedWidgetClient>();

    std::shared_ptr<VelmoraWidgetController>
    make(bool configurationLoaded, std::optional<VelmoraWidgetNavigation> navigation) {
        return VelmoraWidgetController::create(
            io.get_executor(), {.client = client,
                                .configurationLoaded = configurationLoaded,
                                .navigation = navigation,
                                .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    }
};

// screen, resolved and helpRefused are the expected outcomes; the other fields are the inputs
// passed to make and applyInitialNavigation.
struct InitialCase {
    const char* name;
    bool configurationLoaded;
    std::optional<VelmoraWidgetNavigation> navigation;
    std::optional<Mode> view;
    std::optional<std::string> article;
    Mode screen;
    bool resolved;
    bool helpRefused;
};

TEST(ControllerScreensTest, InitialNavigationSettlesOnlyWhenItsFactsAreKnown) {
    // The first flag offers messages and the second help, as the cases bear out: noMessages turns
    // a messages request into home, and noHelp refuses help.
    const VelmoraWidgetNavigation both{true, true};
    const VelmoraWidgetNavigation noHelp{true, false};
    const VelmoraWidgetNavigation noMessages{false, true};
    const std::vector<InitialCase> cases = {
        {"nothing asked", false, std::nullopt, std::nullopt, std::nullopt, Mode::home, true, false},
        {"home asked", false, std::nullopt, Mode::home, std::nullopt, Mode::home, true, false},
        {"messages before the configuration", false, both, Mode::messages, std::nullopt, Mode::home,
         false, false},
        {"messages offered", true, both, Mode::messages, std::nullopt, Mode::messages, true, false},
        {"messages not offered", true, noMessages, Mode::messages, std::nullopt, Mode::home, true,
         false},
        {"help before any navigation", false, std::nullopt, Mode::help, std::nullopt, Mode::home,
         false, false},
        {"help offered", false, both, Mode::help, std::nullopt, Mode::help, true, false},
        {"help not offered", true, noHelp, Mode::help, std::nullopt, Mode::home, true, true},
        {"an article wins over the view", true, both, Mode::messages, "faq-1", Mode::help, true,
         false},
        {"an article without help", true, noHelp, std::nullopt, "faq-1", Mode::home, true, true},
    };
    // Rules the table traces: messages settles only once the configuration is loaded, while help
    // settles as soon as any navigation is known. Without these facts the screen stays home and
    // the request stays unresolved. An article asks for help and beats the view. Where help is not
    // offered, the request resolves to home with an unsupported help error, and that same error is
    // also the general error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreensFixture f;
        auto controller = f.make(c.configurationLoaded, c.navigation);
        controller->applyInitialNavigation(c.view, c.article);
        EXPECT_EQ(controller->screen(), c.screen);
        EXPECT_EQ(controller->isInitialNavigationResolved(), c.resolved);
        if (c.helpRefused) {
            ASSERT_TRUE(controller->helpError());
            EXPECT_EQ(controller->helpError()->code(), VelmoraErrorCode::unsupported);
            EXPECT_EQ(controller->helpError()->message(), "Help is not enabled for this widget.");
            EXPECT_EQ(controller->error(), controller->helpError());
        } else {
            EXPECT_FALSE(controller->helpError());
            EXPECT_FALSE(controller->error());
        }
    }
}

TEST(ControllerScreensTest, TheUsersChoiceOfScreen) {
    ScreensFixture f;
    // Messages is not offered here but help is, so the first choice is ignored and the second is
    // taken.
    auto controller = f.make(true, VelmoraWidgetNavigation{false, true});

    controller->setScreen(Mode::messages); // not offered: nothing changes, nothing is shown
    EXPECT_EQ(controller->screen(), Mode::home);
    EXPECT_FALSE(controller->error());

    controller->setScreen(Mode::help);
    EXPECT_EQ(controller->screen(), Mode::help);

    // Choosing a screen ends a pending request; the views' flag is left to the request.
    ScreensFixture p;
    auto pending = p.make(false, VelmoraWidgetNavigation{true, true});
    pending->applyInitialNavigation(Mode::messages, std::nullopt);
    EXPECT_FALSE(pending->isInitialNavigationResolved());
    // A user's choice replaces the screen while the messages request is still waiting on the
    // configuration.
    pending->setScreen(Mode::home);
    EXPECT_EQ(pending->screen(), Mode::home);
    EXPECT_FALSE(pending->isInitialNavigationResolved());

    // Help asked for before any navigation is known waits for the configuration.
    ScreensFixture g;
    auto unknown = g.make(false, std::nullopt);
    unknown->setScreen(Mode::help);
    EXPECT_EQ(unknown->screen(), Mode::home);
    EXPECT_FALSE(unknown->helpError());
    // A navigation without help then refuses it when the user asks again.
    unknown->prepareNavigation(VelmoraWidgetNavigation{true, false});
    unknown->setScreen(Mode::help);
    EXPECT_EQ(unknown->helpError()->code(), VelmoraErrorCode::unsupported);
    EXPECT_EQ(unknown->screen(), Mode::home);
}

TEST(ControllerScreensTest, LeavingHelpForgetsTheHelpSelectionAndHelpKeepsIt) {
    ScreensFixture f;
    auto controller = f.make(true, VelmoraWidgetNavigation{true, true});
    NotificationLog log(*controller);
    controller->setScreen(Mode::help);
    EXPECT_EQ(log.names, std::vector<std::string>{"screen"});
    log.names.clear();
    // Leaving help for messages announces screen first and then clears the three help selections,
    // each with its own notification; entering help had announced screen alone.
    controller->setScreen(Mode::messages);
    EXPECT_EQ(log.names, (std::vector<std::string>{"screen", "activeFAQID", "activeWorkflowID",
                                                   "activeWorkflowStepID"}));
}

TEST(ControllerScreensTest, TheNavigationInForceNeverChanges) {
    ScreensFixture f;
    auto controller = f.make(false, std::nullopt);
    EXPECT_FALSE(controller->navigationReady());

    // The first navigation prepared on a controller created without one becomes the one in force
    // and makes navigationReady true.
    controller->prepareNavigation(VelmoraWidgetNavigation{true, false});
    EXPECT_TRUE(controller->messagesAvailable());
    EXPECT_FALSE(controller->helpAvailable());
    EXPECT_TRUE(controller->navigationReady());

    // A different one is ignored entirely, even its notifications.
    NotificationLog log(*controller);
    controller->prepareNavigation(VelmoraWidgetNavigation{true, true});
    EXPECT_FALSE(controller->helpAvailable());
    EXPECT_TRUE(log.names.empty());

    // The same one again re-publishes help and readiness, but not messages.
    controller->prepareNavigation(VelmoraWidgetNavigation{true, false});
    EXPECT_EQ(log.names, (std::vector<std::string>{"helpAvailable", "navigationReady"}));

    // After destroy, neither an initial navigation nor a user's choice of screen announces
    // anything.
    controller->destroy();
    log.names.clear();
    controller->applyInitialNavigation(Mode::help, std::nullopt);
    controller->setScreen(Mode::messages);
    EXPECT_TRUE(log.names.empty());
}

} // namespace
} // namespace velmora::testing
