/*
 * Checks how a widget controller built without configuration loads it from the client: when the
 * fetch starts, what it publishes, how failures are shown and retried, and what happens when other
 * work or close overtakes the load. UnconfiguredWidget wraps the scripted conversation with a gate
 * that holds loadWidgetAppearance open and a counter of fetches, so a test can watch the
 * controller while a load runs and then release it. The navigation and workspace name a load
 * brings are set on the scripted client before the gate opens, and callsAmong shows which client
 * requests followed.
 */
#include "controller_conversation_support.hpp"

namespace velmora::testing {
namespace {

/// A controller that knows nothing yet: opening it fetches the widget configuration.
struct UnconfiguredWidget : ScriptedConversation {
    // Closed until a test opens it; every fetch through the default hook waits here.
    Gate fetch;
    int fetches = 0;

    UnconfiguredWidget() {
        // The counter rises before the wait, so a fetch suspended on the gate already counts; the
        // hook accepts any arguments and yields an empty object.
        client->onLoadWidgetAppearance = [this](auto...) -> asio::awaitable<JSONValue::Object> {
            ++fetches;
            co_await fetch.wait();
            co_return JSONValue::Object{};
        };
    }
    VelmoraWidgetController& makeUnconfigured() {
        // Only the client and the store are given, with no configurationLoaded, navigation or
        // prepared state, so opening starts a fetch.
        controller = VelmoraWidgetController::create(io.get_executor(),
                                                     {.client = client, .draftStore = store});
        return *controller;
    }
};

TEST(ControllerConfigurationTest, ALoadPublishesTheNavigationSettlesTheScreenThenReconciles) {
    UnconfiguredWidget w;
    // Messages enabled and help disabled, as the later helpAvailable check shows.
    w.client->navigation = VelmoraWidgetNavigation{true, false};
    w.client->workspaceName = "Acme Support";
    auto& controller = w.makeUnconfigured();
    // The host asks for the messages screen before opening; that wish is not resolved until the
    // load ends.
    controller.applyInitialNavigation(VelmoraWidgetViewMode::messages, std::nullopt);
    controller.open();
    drain(w.io);
    controller.foreground(); // a second request while one runs: no second fetch
    drain(w.io);
    EXPECT_EQ(w.fetches, 1);
    EXPECT_TRUE(controller.isLoadingConfiguration());
    EXPECT_FALSE(controller.isInitialNavigationResolved()); // messages wait for the load
    // Neither refresh nor resumeSession runs while the configuration is unknown.
    EXPECT_EQ(w.callsAmong({"refresh", "resumeSession"}), std::vector<std::string>{});

    w.fetch.open();
    drain(w.io);
    EXPECT_FALSE(controller.isLoadingConfiguration());
    EXPECT_EQ(controller.screen(), VelmoraWidgetViewMode::messages);
    EXPECT_TRUE(controller.isInitialNavigationResolved());
    EXPECT_EQ(controller.workspacePublicName(), "Acme Support");
    EXPECT_FALSE(controller.helpAvailable());
    // Once loaded, the controller resumes the session and does not refresh.
    EXPECT_EQ(w.callsAmong({"refresh", "resumeSession"}),
              std::vector<std::string>{"resumeSession"});

    // Loaded once: later requests only re-read what the client holds.
    controller.background();
    controller.foreground();
    drain(w.io);
    EXPECT_EQ(w.fetches, 1);
    // Background then foreground adds one more refresh or resumeSession, and no fetch.
    EXPECT_EQ(w.callsAmong({"refresh", "resumeSession"}).size(), 2u);
}

// One way a load can fail: script prepares the widget before its controller is made, and message
// and code are the error expected after open.
struct FailureCase {
    const char* name;
    std::function<void(UnconfiguredWidget&)> script;
    std::string message;
    VelmoraErrorCode code;
};

TEST(ControllerConfigurationTest, AFailedLoadIsShownAndTheNextRequestFetchesAgain) {
    // Opening the gate with no navigation on the client fails with invalidConfig; a VelmoraError
    // from the client keeps its message and code; any other exception becomes a generic network
    // error.
    const std::vector<FailureCase> cases = {
        {"no navigation", [](UnconfiguredWidget& w) { w.fetch.open(); },
         "Widget navigation configuration is missing.", VelmoraErrorCode::invalidConfig},
        {"the client's failure",
         [](UnconfiguredWidget& w) {
             w.client->onLoadWidgetAppearance = failWith<JSONValue::Object>(
                 velmoraError(VelmoraErrorCode::http, "Widget configuration was rejected.", 500));
         },
         "Widget configuration was rejected.", VelmoraErrorCode::http},
        {"a failure that is not the client's own",
         [](UnconfiguredWidget& w) {
             w.client->onLoadWidgetAppearance =
                 failWith<JSONValue::Object>(std::runtime_error("parser"));
         },
         "Velmora widget configuration failed.", VelmoraErrorCode::network},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        UnconfiguredWidget w;
        // The script runs before makeUnconfigured so that a replaced hook is already in place for
        // the first fetch.
        row.script(w);
        auto& controller = w.makeUnconfigured();
        controller.open();
        drain(w.io);
        ASSERT_TRUE(controller.error());
        EXPECT_EQ(controller.error()->message(), row.message);
        EXPECT_EQ(controller.error()->code(), row.code);
        EXPECT_FALSE(controller.isLoadingConfiguration());
        // Cleared so callsAmong sees only what the foreground below asks for.
        w.client->calls.clear();
        controller.foreground();
        drain(w.io);
        // A failed load leaves the configuration unloaded, so the next foreground fetches again.
        EXPECT_EQ(w.callsAmong({"loadWidgetAppearance"}),
                  std::vector<std::string>{"loadWidgetAppearance"});
    }
}

TEST(ControllerConfigurationTest, RetryLoadsAFailedConfigurationAgainAndASuccessClearsTheFailure) {
    UnconfiguredWidget w;
    // The first two fetches throw at once; the third waits on the gate.
    int failures = 2;
    w.client->onLoadWidgetAppearance = [&](auto...) -> asio::awaitable<JSONValue::Object> {
        ++w.fetches;
        if (failures > 0) {
            --failures;
            throw velmoraError(VelmoraErrorCode::http, "Widget configuration was rejected.", 500);
        }
        co_await w.fetch.wait();
        co_return JSONValue::Object{};
    };
    auto& controller = w.makeUnconfigured();
    // The host asked for the conversation, which waits for the configuration.
    controller.applyInitialNavigation(VelmoraWidgetViewMode::messages, std::nullopt);
    controller.open();
    drain(w.io);
    // The failure is kept both as configurationError, with status 500, and as the controller's
    // error.
    ASSERT_TRUE(controller.configurationError());
    EXPECT_EQ(controller.configurationError()->status(), 500);
    EXPECT_EQ(controller.error(), controller.configurationError());
    EXPECT_FALSE(controller.isLoadingConfiguration());
    // Not stuck on the placeholder: the home screen tells what failed.
    EXPECT_TRUE(controller.isInitialNavigationResolved());
    EXPECT_EQ(controller.screen(), VelmoraWidgetViewMode::home);

    controller.close();
    controller.retryConfiguration(); // closed: nothing
    EXPECT_EQ(w.fetches, 1);
    controller.open(); // loads by itself, and fails again
    drain(w.io);
    EXPECT_EQ(w.fetches, 2);
    ASSERT_TRUE(controller.configurationError());

    controller.retryConfiguration();
    drain(w.io);
    EXPECT_EQ(w.fetches, 3);
    EXPECT_FALSE(controller.configurationError()); // the running load has not failed
    EXPECT_FALSE(controller.error());
    EXPECT_TRUE(controller.isLoadingConfiguration());
    controller.retryConfiguration(); // while one runs: no second request
    drain(w.io);
    EXPECT_EQ(w.fetches, 3);
    EXPECT_TRUE(controller.isLoadingConfiguration());

    // Both screens are enabled in what the third fetch brings, and the host's earlier wish for
    // messages is kept.
    w.client->navigation = VelmoraWidgetNavigation{true, true};
    w.fetch.open();
    drain(w.io);
    EXPECT_FALSE(controller.isLoadingConfiguration());
    EXPECT_FALSE(controller.configurationError());
    EXPECT_FALSE(controller.error());
    EXPECT_TRUE(controller.navigationReady());
    EXPECT_EQ(controller.screen(), VelmoraWidgetViewMode::messages); // the host's wish stood
    controller.retryConfiguration();                                 // loaded: nothing to retry
    drain(w.io);
    EXPECT_EQ(w.fetches, 3);
}

TEST(ControllerConfigurationTest, RetryFetchesAgainAndKeepsAFailureThatIsNotTheConfigurations) {
    UnconfiguredWidget w;
    w.client->onLoadWidgetAppearance = failWith<JSONValue::Object>(
        velmoraError(VelmoraErrorCode::network, "Velmora request failed."));
    auto& controller = w.makeUnconfigured();
    controller.open();
    drain(w.io);
    ASSERT_TRUE(controller.configurationError());
    // An unrelated error arriving through the client's event stream replaces the configuration
    // failure as error().
    const VelmoraError other(VelmoraErrorCode::unsupported, std::nullopt, std::nullopt, "other");
    w.client->emit(event::error{other});
    drain(w.io);
    ASSERT_EQ(controller.error(), other);
    w.client->calls.clear();
    w.client->navigation = VelmoraWidgetNavigation{true, false};
    // This fetch succeeds at once, without waiting on the gate.
    w.client->onLoadWidgetAppearance = [](auto...) -> asio::awaitable<JSONValue::Object> {
        co_return JSONValue::Object{};
    };
    controller.retryConfiguration();
    drain(w.io);
    EXPECT_EQ(w.callsAmong({"loadWidgetAppearance"}),
              std::vector<std::string>{"loadWidgetAppearance"});
    EXPECT_FALSE(controller.configurationError());
    EXPECT_EQ(controller.error(), other); // not the configuration's to clear
    EXPECT_TRUE(controller.navigationReady());
}

TEST(ControllerConfigurationTest, ALoadMadeStaleByOtherWorkAsksAgainWhenThatWorkEnds) {
    // The other work ends before the stale fetch does, or after it.
    for (const bool workOutlastsTheFetch : {false, true}) {
        SCOPED_TRACE(workOutlastsTheFetch ? "a send still running" : "a retry already over");
        UnconfiguredWidget w;
        Gate delivery;
        // Delivery stays closed until opened below, so a send that starts a session stays in
        // flight.
        w.client->onStartSession = [&](auto...) -> asio::awaitable<VelmoraSession> {
            co_await delivery.wait();
            co_return sessionNamed("s-1");
        };
        auto& controller = w.makeUnconfigured();
        controller.open();
        drain(w.io);
        w.client->navigation = VelmoraWidgetNavigation{true, true}; // what the fetch will bring
        w.client->workspaceName = "Acme Support";
        // Other work: the running fetch is stale from here on.
        if (workOutlastsTheFetch) {
            controller.updateDraft("Hello there");
            // The send waits on delivery and is still running when the fetch ends.
            controller.send();
        } else {
            // The retry finishes during the drain below, before the fetch is released.
            controller.retry();
        }
        drain(w.io);
        // The fetch gate stays open from here, so a second fetch completes in the same drain that
        // starts it.
        w.fetch.open();
        drain(w.io);
        // Work is still in flight only in the send case.
        EXPECT_EQ(controller.mutationInFlight(), workOutlastsTheFetch);
        if (workOutlastsTheFetch) {
            // A stale load publishes nothing, and hands its place back.
            EXPECT_FALSE(controller.navigationReady());
            EXPECT_FALSE(controller.isLoadingConfiguration());
            EXPECT_EQ(w.fetches, 1);
            // Ending the send is what lets the controller fetch again.
            delivery.open();
            drain(w.io);
        }
        // Asked again without the host having to foreground the widget.
        EXPECT_EQ(w.fetches, 2);
        EXPECT_TRUE(controller.navigationReady());
        EXPECT_EQ(controller.workspacePublicName(), "Acme Support");
        EXPECT_FALSE(controller.isLoadingConfiguration());
        controller.foreground(); // loaded: nothing is fetched again
        drain(w.io);
        EXPECT_EQ(w.fetches, 2);
    }
}

TEST(ControllerConfigurationTest, ClosingDuringTheFetchPublishesNothing) {
    UnconfiguredWidget w;
    auto& controller = w.makeUnconfigured();
    controller.open();
    drain(w.io);
    w.client->navigation = VelmoraWidgetNavigation{true, true}; // what the fetch will bring
    // The log is attached before close so it records anything the fetch publishes afterwards.
    NotificationLog log(controller);
    controller.close();
    w.fetch.open();
    drain(w.io);
    // Neither navigationReady nor error may fire after close, even though the fetch completes with
    // both screens enabled.
    for (const auto& name : log.names) {
        EXPECT_NE(name, "navigationReady");
        EXPECT_NE(name, "error");
    }
    EXPECT_FALSE(controller.navigationReady());
}

} // namespace
} // namespace velmora::testing
