/*
 * Tests the widget controller's help side: loading the widget content, settling a requested
 * initial screen and article, and the intents that move between the home, help and messages
 * screens. Those intents are opening articles, toggling FAQ entries, stepping workflows, opening
 * contact and handing off to host actions. ControllerHelpContentTest drives the content load
 * through the client's load hook, sometimes held by a gate. ControllerHelpNavigationTest brings a
 * controller into a chosen starting state through reach, runs table-driven intents, and checks the
 * screen, selections, errors and composer draft after each. The remaining tests check that ids
 * match as text across Unicode spellings and that a help prefill travels with the next session
 * start.
 */
#include "controller_open_widget_fixture.hpp"

#include <algorithm>

namespace velmora::testing {
namespace {

using Controller = VelmoraWidgetController;
using Mode = VelmoraWidgetViewMode;

// Counts how often the scripted client logged a call with the given name. The content tests use it
// to tell whether a load actually started.
std::size_t callsOf(const ScriptedWidgetClient& client, const std::string& name) {
    return static_cast<std::size_t>(std::count(client.calls.begin(), client.calls.end(), name));
}

// Reduces an optional error to its message, so that tables can compare against nullopt or a plain
// string.
std::optional<std::string> messageOf(const std::optional<VelmoraError>& error) {
    return error ? std::optional(error->message()) : std::nullopt;
}

class ControllerHelpContentTest : public OpenWidgetFixture {};

TEST_F(ControllerHelpContentTest, LoadsOncePerControllerAndReloadsOnlyOnRetry) {
    auto controller = openController();
    // openController has already drained the first load, so the state is the fixture's snapshot,
    // not loading, and without an error.
    EXPECT_EQ(controller->content(), VelmoraWidgetContentState(content, false, std::nullopt));
    // Opening again, backgrounding and foregrounding start no new load, so the call count stays at
    // one.
    controller->open();
    controller->background();
    controller->foreground();
    drain(io);
    EXPECT_EQ(callsOf(*client, "loadWidgetContent"), 1u);

    // A failed reload keeps the earlier content beside its error.
    client->onLoadWidgetContent = []() -> asio::awaitable<VelmoraWidgetContentSnapshot> {
        throw velmoraError(VelmoraErrorCode::http, "Widget content was rejected.", 500);
        co_return VelmoraWidgetContentSnapshot{};
    };
    controller->retryContent();
    // retryContent sets isLoading synchronously, before any drain runs the load.
    EXPECT_TRUE(controller->content().isLoading);
    drain(io);
    EXPECT_EQ(controller->content().snapshot, content);
    ASSERT_TRUE(controller->content().error);
    EXPECT_EQ(controller->content().error->message(), "Widget content was rejected.");
    EXPECT_FALSE(controller->error()) << "a content failure is not the conversation's";

    // A failure that is not the client's own gets the fixed message.
    client->onLoadWidgetContent = []() -> asio::awaitable<VelmoraWidgetContentSnapshot> {
        throw std::runtime_error("boom");
        co_return VelmoraWidgetContentSnapshot{};
    };
    controller->retryContent();
    drain(io);
    ASSERT_TRUE(controller->content().error);
    EXPECT_EQ(controller->content().error->code(), VelmoraErrorCode::network);
    EXPECT_EQ(controller->content().error->message(), "Widget content could not be loaded.");
    // Three loads: the initial one plus one for each retry, whether it failed or not.
    EXPECT_EQ(callsOf(*client, "loadWidgetContent"), 3u);
}

TEST_F(ControllerHelpContentTest, RetryWhileClosedOrLoadingStartsNothing) {
    Gate gate;
    client->onLoadWidgetContent = [&]() -> asio::awaitable<VelmoraWidgetContentSnapshot> {
        co_await gate.wait();
        co_return content;
    };
    auto controller = openController();
    EXPECT_TRUE(controller->content().isLoading);
    controller->retryContent(); // clears isLoading, but the running load carries on
    drain(io);
    // Still one call after the drain, so the retry started no second load beside the running one.
    EXPECT_EQ(callsOf(*client, "loadWidgetContent"), 1u);
    gate.open();
    drain(io);
    EXPECT_EQ(controller->content().snapshot, content);

    controller->close();
    controller->retryContent();
    drain(io);
    // After close, the count still stays at one.
    EXPECT_EQ(callsOf(*client, "loadWidgetContent"), 1u);
}

TEST_F(ControllerHelpContentTest, ACloseDuringTheLoadPublishesNothingOfIt) {
    Gate gate;
    client->onLoadWidgetContent = [&]() -> asio::awaitable<VelmoraWidgetContentSnapshot> {
        co_await gate.wait();
        co_return content;
    };
    auto controller = openController();
    // Closed before the gated load returns. When it does return, its snapshot is discarded and the
    // state is empty rather than loaded.
    controller->close();
    gate.open();
    drain(io);
    EXPECT_EQ(controller->content(), VelmoraWidgetContentState(std::nullopt, false, std::nullopt));
}

TEST_F(ControllerHelpContentTest, ThePendingInitialScreenAndArticleSettleWithTheLoad) {
    // view and article are the requested initial navigation. screen through error describe what
    // the controller shows once the content load has settled.
    struct Case {
        const char* name;
        VelmoraWidgetNavigation navigation;
        std::optional<Mode> view;
        std::optional<std::string> article;
        bool loadFails;
        Mode screen;
        std::optional<std::string> activeFAQ;
        std::optional<std::string> helpError;
        std::optional<std::string> error;
    };
    const std::string notPublished = "The requested help article is not published.";
    // An unlisted article still lands on help, but sets both the help error and the conversation
    // error. A failed load on the help screen adds no error. When help is not offered, the
    // controller falls back to home with only the conversation error.
    const Case cases[] = {
        {"listed article",
         {true, true},
         Mode::messages,
         "billing",
         false,
         Mode::help,
         "billing",
         std::nullopt,
         std::nullopt},
        {"unlisted article",
         {true, true},
         std::nullopt,
         "nope",
         false,
         Mode::help,
         std::nullopt,
         notPublished,
         notPublished},
        {"help screen",
         {true, true},
         Mode::help,
         std::nullopt,
         false,
         Mode::help,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"help screen, load failed",
         {true, true},
         Mode::help,
         std::nullopt,
         true,
         Mode::help,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        // Refused at once; the help screen's own error then goes with the content that loaded.
        {"help not offered",
         {true, false},
         Mode::help,
         std::nullopt,
         false,
         Mode::home,
         std::nullopt,
         std::nullopt,
         "Help is not enabled for this widget."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before makeController, so the controller is created with this case's navigation.
        navigation = c.navigation;
        client->onLoadWidgetContent = [&]() -> asio::awaitable<VelmoraWidgetContentSnapshot> {
            if (c.loadFails) {
                throw velmoraError(VelmoraErrorCode::network, "Network failed.");
            }
            co_return content;
        };
        auto controller = makeController();
        // The initial navigation is applied before open, so the requested screen and article stay
        // pending until the load that follows.
        controller->applyInitialNavigation(c.view, c.article);
        controller->open();
        drain(io);
        EXPECT_EQ(controller->screen(), c.screen);
        EXPECT_EQ(controller->activeFAQID(), c.activeFAQ);
        // After one drain the initial navigation counts as resolved in every case, including the
        // one where the load failed.
        EXPECT_TRUE(controller->isInitialNavigationResolved());
        EXPECT_EQ(messageOf(controller->helpError()), c.helpError);
        EXPECT_EQ(messageOf(controller->error()), c.error);
    }
}

// Help navigation and workflows: each intent from each state it can meet.

enum class State {
    navigationUnknown, // the configuration is still loading
    // Navigation offers messages but not help.
    helpNotOffered,
    // Navigation offers help but not messages.
    messagesNotOffered,
    // The content is built by helpContent(false).
    contentDisabled,
    loaded, // content loaded, nothing selected
    articleOpen,
    workflowRunning, // "orders" at "start"
};

// The controller's visible state after an intent. faq, workflow and step are the active ids, error
// and helpError are compared as messages, and draft is the composer text.
struct Outcome {
    Mode screen;
    std::optional<std::string> faq;
    std::optional<std::string> workflow;
    std::optional<std::string> step;
    std::optional<std::string> error;
    std::optional<std::string> helpError;
    std::string draft;
};

// One row of the intent table: a starting state, the action to run on the controller, and the
// outcome expected after a drain.
struct Intent {
    const char* name;
    State from;
    std::function<void(Controller&)> run;
    Outcome expected;
};

class ControllerHelpNavigationTest : public OpenWidgetFixture {
protected:
    // Creates, opens and drains a controller in the given state. Only navigationUnknown holds back
    // the configuration: it clears the navigation, gates the appearance load on slowConfiguration
    // and passes configurationLoaded as false. The other setup states change the navigation or
    // content before creation, while articleOpen and workflowRunning act on the controller after
    // the first drain.
    std::shared_ptr<Controller> reach(State state) {
        Gate* configuration = nullptr;
        switch (state) {
        case State::navigationUnknown:
            navigation.reset();
            configuration = &slowConfiguration;
            client->onLoadWidgetAppearance = [this]() -> asio::awaitable<JSONValue::Object> {
                co_await slowConfiguration.wait();
                co_return JSONValue::Object{};
            };
            break;
        case State::helpNotOffered:
            navigation = VelmoraWidgetNavigation{true, false};
            break;
        case State::messagesNotOffered:
            navigation = VelmoraWidgetNavigation{false, true};
            break;
        case State::contentDisabled:
            content = helpContent(false);
            break;
        default:
            break;
        }
        // Created directly rather than through the fixture, so that configurationLoaded and the
        // navigation follow the chosen state.
        auto controller = VelmoraWidgetController::create(
            io.get_executor(), {.client = client,
                                .configurationLoaded = configuration == nullptr,
                                .navigation = navigation,
                                .hostActionIds = hostActionIds,
                                .hostActionContext = hostActionContext,
                                .draftStore = store,
                                .clock = clock});
        // Records host-action events, so that the table can count them for the host-action cases.
        controller->setOnHostActionEvent(
            [this](const VelmoraEvent& e) { hostEvents.push_back(e); });
        controller->open();
        drain(io);
        // These two states are reached by an intent after the load, so the article or workflow is
        // looked up in the loaded content.
        if (state == State::articleOpen) {
            controller->openArticle("billing");
        } else if (state == State::workflowRunning) {
            controller->startWorkflow("orders", std::nullopt);
        }
        return controller;
    }

    // Stays closed until a test opens it. reach hands it to the appearance hook only for
    // navigationUnknown.
    Gate slowConfiguration;
    std::vector<VelmoraEvent> hostEvents;
};

TEST_F(ControllerHelpNavigationTest, EachIntentFromEachState) {
    const std::string notPublished = "The requested help article is not published.";
    const std::string badTransition = "Published workflow transition is invalid.";
    const std::string badAction = "Published workflow action is invalid.";
    const std::string helpOff = "Help is not enabled for this widget.";
    // Prefills name content keys. The expected drafts show refund.message resolving to its text,
    // while missing.key resolves to none and leaves the draft empty.
    const VelmoraWidgetContentPrefill refund{"refund.subject", "refund.message", "billing"};
    const VelmoraWidgetContentPrefill noText{std::nullopt, "missing.key", std::nullopt};
    // Each helper returns a closure, so that the table can hold every intent as a uniform action.
    const auto open = [](std::string id) { return [id](Controller& c) { c.openArticle(id); }; };
    const auto toggle = [](std::string id) { return [id](Controller& c) { c.toggleFAQ(id); }; };
    const auto start = [](std::string id, std::optional<VelmoraWidgetContentPrefill> p = {}) {
        return [id, p](Controller& c) { c.startWorkflow(id, p); };
    };
    const auto pick = [](VelmoraWidgetContentWorkflowOption option) {
        return [option](Controller& c) { c.selectWorkflowOption(option); };
    };
    const auto contact = [](std::optional<VelmoraWidgetContentPrefill> p) {
        return [p](Controller& c) { c.openContact(p); };
    };
    const Mode help = Mode::help, home = Mode::home, messages = Mode::messages;
    const std::optional<std::string> none;

    // An unlisted article stays on home with only the conversation error, while with help not
    // offered both errors carry the help-off message. Toggling on home expands the entry without
    // moving to help. A bad transition, or an action spelled in another case, keeps the current
    // step and sets an error. A handoff ends the workflow and shows messages with the prefilled
    // draft.
    const Intent intents[] = {
        // Opening an article.
        {"open before the navigation is known",
         State::navigationUnknown,
         open("billing"),
         {home, none, none, none, none, none, ""}},
        {"open while help is not offered",
         State::helpNotOffered,
         open("billing"),
         {home, none, none, none, helpOff, helpOff, ""}},
        {"open with disabled content",
         State::contentDisabled,
         open("billing"),
         {help, none, none, none, none, none, ""}},
        {"open a listed article",
         State::loaded,
         open("billing"),
         {help, "billing", none, none, none, none, ""}},
        {"open an unlisted article",
         State::loaded,
         open("nope"),
         {home, none, none, none, notPublished, none, ""}},
        {"open an article during a workflow",
         State::workflowRunning,
         open("reset-password"),
         {help, "reset-password", none, none, none, none, ""}},
        // Expanding and collapsing a question.
        {"expand", State::loaded, toggle("billing"), {home, "billing", none, none, none, none, ""}},
        {"collapse the expanded one",
         State::articleOpen,
         toggle("billing"),
         {help, none, none, none, none, none, ""}},
        {"expand another",
         State::articleOpen,
         toggle("reset-password"),
         {help, "reset-password", none, none, none, none, ""}},
        {"expand an unlisted one",
         State::articleOpen,
         toggle("nope"),
         {help, "billing", none, none, none, none, ""}},
        {"expand with disabled content",
         State::contentDisabled,
         toggle("billing"),
         {home, "billing", none, none, none, none, ""}},
        // Starting and stepping a workflow.
        {"start while an article is open",
         State::articleOpen,
         start("orders"),
         {help, none, "orders", "start", none, none, ""}},
        {"start an unlisted workflow",
         State::articleOpen,
         start("nope"),
         {help, "billing", none, none, none, none, ""}},
        {"start with disabled content",
         State::contentDisabled,
         start("orders"),
         {home, none, none, none, none, none, ""}},
        {"start with a prefill",
         State::loaded,
         start("refunds", refund),
         {help, none, "refunds", "refund-start", none, none, "I would like a refund."}},
        {"next step",
         State::workflowRunning,
         pick(workflowOption("o", "next-step", "answer")),
         {help, none, "orders", "answer", none, none, ""}},
        {"show answer with a prefill",
         State::workflowRunning,
         pick(workflowOption("o", "show-answer", "done", none, refund)),
         {help, none, "orders", "done", none, none, "I would like a refund."}},
        {"next step into another workflow",
         State::workflowRunning,
         pick(workflowOption("o", "next-step", "refund-start")),
         {help, none, "orders", "start", badTransition, none, ""}},
        {"next step without a target",
         State::workflowRunning,
         pick(workflowOption("o", "next-step")),
         {help, none, "orders", "start", badTransition, none, ""}},
        {"next step with no workflow running",
         State::loaded,
         pick(workflowOption("o", "next-step", "answer")),
         {home, none, none, none, badTransition, none, ""}},
        {"an action in the wrong case",
         State::workflowRunning,
         pick(workflowOption("o", "Next-Step", "answer")),
         {help, none, "orders", "start", badAction, none, ""}},
        // Handing off to the conversation with prefilled details.
        {"handoff with a prefill",
         State::workflowRunning,
         pick(workflowOption("o", "handoff", none, none, refund)),
         {messages, none, none, none, none, none, "I would like a refund."}},
        {"handoff while messages are not offered",
         State::messagesNotOffered,
         [&](Controller& c) {
             // Messages are not offered, so the handoff changes nothing. The workflow stays at its
             // start step with no error and no draft.
             c.startWorkflow("orders", std::nullopt);
             c.selectWorkflowOption(workflowOption("o", "handoff", none, none, refund));
         },
         {help, none, "orders", "start", none, none, ""}},
        {"contact from an open article",
         State::articleOpen,
         contact(refund),
         {messages, none, none, none, none, none, "I would like a refund."}},
        {"contact with a message key without text",
         State::loaded,
         contact(noText),
         {messages, none, none, none, none, none, ""}},
        {"contact while messages are not offered",
         State::messagesNotOffered,
         contact(refund),
         {home, none, none, none, none, none, ""}},
        // Handing off to a host action: the workflow stays where it is.
        {"a declared host action",
         State::workflowRunning,
         pick(workflowOption("o", "host-action", none, "open-orders", refund)),
         {help, none, "orders", "start", none, none, ""}},
        {"an undeclared host action",
         State::workflowRunning,
         pick(workflowOption("o", "host-action", none, "not-declared")),
         {help, none, "orders", "start", none, none, ""}},
    };
    for (const auto& intent : intents) {
        SCOPED_TRACE(intent.name);
        hostEvents.clear();
        // Navigation and content are reset before each reach, because some starting states change
        // them.
        navigation = VelmoraWidgetNavigation{true, true};
        content = helpContent();
        auto controller = reach(intent.from);
        intent.run(*controller);
        drain(io);
        const Outcome& want = intent.expected;
        EXPECT_EQ(controller->screen(), want.screen);
        EXPECT_EQ(controller->activeFAQID(), want.faq);
        EXPECT_EQ(controller->activeWorkflowID(), want.workflow);
        EXPECT_EQ(controller->activeWorkflowStepID(), want.step);
        EXPECT_EQ(messageOf(controller->error()), want.error);
        EXPECT_EQ(messageOf(controller->helpError()), want.helpError);
        EXPECT_EQ(controller->draft(), want.draft);
        // Only the declared host action should emit an event and leave an active request id.
        // Neither host-action case moves the workflow.
        const bool declaredHostAction = std::string(intent.name) == "a declared host action";
        EXPECT_EQ(hostEvents.size(), declaredHostAction ? 1u : 0u);
        if (declaredHostAction) {
            EXPECT_TRUE(controller->activeHostActionRequestId());
        }
        // Destroyed and drained, so that no pending work from this controller spills into the next
        // intent.
        controller->destroy();
        drain(io);
    }
}

// Workflow and step ids are texts: one written in another spelling than the content's names the
// same workflow or step, which the controller then names as the content spells it.
TEST_F(ControllerHelpNavigationTest, WorkflowAndStepIdsAreFoundAsTexts) {
    // Each pair is the same text written twice, once with a precomposed accent and once with a
    // combining one.
    const std::string workflowId = "caf\u00E9", otherWorkflowId = "cafe\u0301";
    const std::string stepId = "r\u00E9ponse", otherStepId = "re\u0301ponse";
    struct Case {
        const char* name;
        std::string started;
        std::string next;
        std::optional<std::string> workflow, step, error;
    };
    const Case cases[] = {
        {"as the content spells them", workflowId, stepId, workflowId, stepId, std::nullopt},
        {"in other spellings", otherWorkflowId, otherStepId, workflowId, stepId, std::nullopt},
        {"a step that is not there", otherWorkflowId, "reponse", workflowId, "start",
         "Published workflow transition is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigation = VelmoraWidgetNavigation{true, true};
        content = helpContent();
        // Renames the first workflow and its second step, so that lookups must match across the
        // two spellings.
        content.behavior.workflows[0].id = workflowId;
        content.behavior.workflows[0].steps[1].id = stepId;
        auto controller = reach(State::loaded);
        // The third case asks for a step without the accent, which is different text. The
        // transition therefore fails and the step stays at start, while the workflow is still
        // named as the content spells it.
        controller->startWorkflow(c.started, std::nullopt);
        drain(io);
        controller->selectWorkflowOption(workflowOption("o", "next-step", c.next));
        drain(io);
        EXPECT_EQ(controller->activeWorkflowID(), c.workflow);
        EXPECT_EQ(controller->activeWorkflowStepID(), c.step);
        EXPECT_EQ(messageOf(controller->error()), c.error);
        controller->destroy();
        drain(io);
    }
}

// Article ids are texts: "Kiosk" names the entry "\u212Aiosk" (KELVIN SIGN), a precomposed accent
// the entry spelt with a combining one, whether the content is there or still to come. The
// controller names the entry as the content spells it.
TEST_F(ControllerHelpNavigationTest, ArticleIdsAreFoundAsTexts) {
    struct Case {
        const char* name;
        std::string listed; // the content's spelling
        std::string asked;
        State from;
    };
    const Case cases[] = {
        {"Kelvin sign listed, K asked", "\u212Aiosk", "Kiosk", State::loaded},
        {"K listed, Kelvin sign asked", "Kiosk", "\u212Aiosk", State::loaded},
        {"combining accent listed", "cafe\u0301", "caf\u00E9", State::loaded},
        {"asked before the navigation and the content", "cafe\u0301", "caf\u00E9",
         State::navigationUnknown},
        {"asked while the content is switched off", "\u212Aiosk", "Kiosk", State::contentDisabled},
    };
    // Saved so that each case can restore the ungated load hook after swapping it.
    const auto loadContent = client->onLoadWidgetContent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigation = VelmoraWidgetNavigation{true, true};
        content = helpContent();
        content.behavior.faq[0].id = c.listed;
        Gate slowContent;
        if (c.from == State::navigationUnknown) {
            // Only in the navigation-unknown case is the content load gated too, so the article is
            // asked for before either the navigation or the content exists.
            client->onLoadWidgetContent = [&]() -> asio::awaitable<VelmoraWidgetContentSnapshot> {
                co_await slowContent.wait();
                co_return content;
            };
        }
        auto controller = reach(c.from);
        content.behavior.faq[0].id = c.listed; // switched-off content is made anew
        controller->openArticle(c.asked);
        drain(io);
        if (c.from == State::navigationUnknown) {
            // The configuration is released and drained before the content, so the pending article
            // can resolve only once both have arrived.
            client->navigation = VelmoraWidgetNavigation{true, true};
            slowConfiguration.open();
            drain(io);
            slowContent.open();
        } else if (c.from == State::contentDisabled) {
            // The switched-off content is enabled and reloaded, and the earlier request must still
            // resolve against the new content.
            content.behavior.enabled = true;
            controller->retryContent();
        }
        drain(io);
        EXPECT_EQ(controller->screen(), Mode::help);
        EXPECT_EQ(controller->activeFAQID(), c.listed);
        EXPECT_EQ(messageOf(controller->error()), std::nullopt);
        // Toggling in the other spelling collapses the entry, and expands it again.
        controller->toggleFAQ(c.asked);
        EXPECT_EQ(controller->activeFAQID(), std::nullopt);
        controller->toggleFAQ(c.asked);
        EXPECT_EQ(controller->activeFAQID(), c.listed);
        controller->destroy();
        drain(io);
        client->onLoadWidgetContent = loadContent;
    }
}

TEST_F(ControllerHelpNavigationTest, APendingArticleOpensOnceTheNavigationAndContentArrive) {
    Gate slowContent;
    client->onLoadWidgetContent = [&]() -> asio::awaitable<VelmoraWidgetContentSnapshot> {
        co_await slowContent.wait();
        co_return content;
    };
    auto controller = reach(State::navigationUnknown);
    controller->openArticle("billing");
    // Still on home, because nothing opens before the navigation is known.
    EXPECT_EQ(controller->screen(), Mode::home);
    client->navigation = VelmoraWidgetNavigation{true, true};
    slowConfiguration.open();
    drain(io);
    // The navigation alone is not enough; no entry is active until the content arrives.
    EXPECT_FALSE(controller->activeFAQID());
    slowContent.open();
    drain(io);
    EXPECT_EQ(controller->screen(), Mode::help);
    EXPECT_EQ(controller->activeFAQID(), "billing");
}

TEST_F(ControllerHelpNavigationTest, TheHelpSearchTextIsKeptAsTyped) {
    auto controller = reach(State::loaded);
    controller->updateHelpQuery("  refund ");
    EXPECT_EQ(controller->helpQuery(), "  refund ");
}

TEST_F(ControllerHelpNavigationTest, TheContentPrefillGoesWithTheNextSessionStart) {
    std::optional<VelmoraPrefill> sent;
    client->onStartSession =
        [&](VelmoraSessionStartInput input,
            std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraSession> {
        sent = input.prefill;
        co_return VelmoraSession{"s-1", std::nullopt, "token"};
    };
    // Refresh returns an empty snapshot, so that it cannot fail the send.
    client->onRefresh = []() -> asio::awaitable<VelmoraSnapshot> { co_return VelmoraSnapshot{}; };
    auto controller = reach(State::loaded);
    // A later prefill replaces an earlier one whole: its subject does not survive.
    controller->openContact(VelmoraWidgetContentPrefill{"refund.subject", std::nullopt, "billing"});
    controller->openContact(VelmoraWidgetContentPrefill{std::nullopt, "refund.message", "orders"});
    controller->send();
    drain(io);
    ASSERT_TRUE(sent);
    // The surviving prefill arrives with its message key resolved to text and its product area
    // sent as the productArea field.
    EXPECT_EQ(*sent,
              (VelmoraPrefill{std::nullopt, std::nullopt, std::nullopt, "I would like a refund.",
                              std::map<std::string, JSONValue>{{"productArea", "orders"}}}));
}

TEST_F(ControllerHelpNavigationTest, ASessionResetKeepsTheContentPrefill) {
    std::vector<VelmoraSessionStartInput> starts;
    client->onStartSession =
        [&](VelmoraSessionStartInput input,
            std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraSession> {
        starts.push_back(input);
        co_return VelmoraSession{"s-1", std::nullopt, "token"};
    };
    client->onResetSession = []() -> asio::awaitable<void> { co_return; };
    auto controller = reach(State::loaded);
    controller->openContact(
        VelmoraWidgetContentPrefill{"refund.subject", "refund.message", "billing"});
    controller->resetSession();
    drain(io);
    // The draft is checked only after the client emits sessionCleared following the reset.
    client->emit(event::sessionCleared{});
    drain(io);
    // The composer starts over; the visitor's details picked in help go with the next start.
    EXPECT_EQ(controller->draft(), "");
    controller->updateDraft("A different question");
    controller->send();
    drain(io);
    ASSERT_EQ(starts.size(), 1u);
    // The visitor's own text replaces the prefilled message, while the product area picked in help
    // still goes with the start.
    EXPECT_EQ(starts[0].message, "A different question");
    ASSERT_TRUE(starts[0].prefill);
    EXPECT_EQ(starts[0].prefill->fields,
              (std::map<std::string, JSONValue>{{"productArea", "billing"}}));
}

} // namespace
} // namespace velmora::testing
