/*
 * Checks what VelmoraWidgetController::create does before anything is opened: the navigation and
 * published state it seeds from its options, the host action ids and context it accepts or
 * refuses, the stored draft it brings back, and how view modes are read from text. Each case
 * builds a controller on its own io_context and scripted client and inspects it at once. io.poll()
 * returning zero and an empty call list show that construction queued no work and asked the client
 * for nothing; test access reads whether an event subscription exists.
 */
#include "controller/controller_test_access.hpp"
#include "controller_test_support.hpp"

namespace velmora::testing {
namespace {

// One construction case: the options passed to create, then the availability flags, readiness and
// workspace name expected right after.
struct Seeding {
    const char* name;
    bool configurationLoaded;
    std::optional<VelmoraWidgetNavigation> navigation;
    std::optional<VelmoraWidgetPreparedState> prepared;
    bool messagesAvailable;
    bool helpAvailable;
    bool navigationReady;
    bool initialNavigationResolved;
    std::optional<std::string> workspace;
};

TEST(ControllerConstructionTest, SeedsNavigationAndPublishedStateFromWhatTheHostKnows) {
    const VelmoraWidgetNavigation messagesOnly{true, false};
    const VelmoraWidgetNavigation helpOnly{false, true};
    // With nothing known, nothing is ready or resolved. A prepared state overrides navigation:
    // with help-only navigation and a messages-only prepared state, messages are available and
    // help is not, and the workspace name comes from the prepared state.
    const Seeding cases[] = {
        {"neither", false, std::nullopt, std::nullopt, false, false, false, false, std::nullopt},
        {"navigation", false, helpOnly, std::nullopt, false, true, true, true, std::nullopt},
        {"prepared wins over navigation", false, helpOnly,
         VelmoraWidgetPreparedState(messagesOnly, std::nullopt, "Acme"), true, false, true, true,
         "Acme"},
        {"prepared alone", false, std::nullopt,
         VelmoraWidgetPreparedState(helpOnly, std::nullopt, std::nullopt), false, true, true, true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        auto controller = VelmoraWidgetController::create(
            io.get_executor(), {.client = std::make_shared<ScriptedWidgetClient>(),
                                .configurationLoaded = c.configurationLoaded,
                                .navigation = c.navigation,
                                .preparedState = c.prepared,
                                .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        EXPECT_EQ(controller->messagesAvailable(), c.messagesAvailable);
        EXPECT_EQ(controller->helpAvailable(), c.helpAvailable);
        EXPECT_EQ(controller->navigationReady(), c.navigationReady);
        EXPECT_EQ(controller->isInitialNavigationResolved(), c.initialNavigationResolved);
        EXPECT_EQ(controller->workspacePublicName(), c.workspace);
        EXPECT_FALSE(controller->availability());
        // A new controller is built, in the foreground, and has started nothing.
        EXPECT_TRUE(controller->isForeground());
        EXPECT_FALSE(controller->isOpen());
        EXPECT_FALSE(controller->isMounted());
        EXPECT_EQ(controller->screen(), VelmoraWidgetViewMode::home);
        EXPECT_EQ(controller->loadingState(), VelmoraLoadingState::idle);
        EXPECT_FALSE(detail::WidgetControllerTestAccess::hasEventSubscription(*controller));
        // Zero handlers ran, so construction posted nothing to the executor.
        EXPECT_EQ(io.poll(), 0u);
    }
}

TEST(ControllerConstructionTest, AcceptsDeclaredHostActionsWithinTheLimits) {
    std::vector<std::string> thirtyTwo;
    for (int i = 0; i < 32; ++i) {
        thirtyTwo.push_back("action-" + std::to_string(i));
    }
    // Accepted: exactly 32 ids, one character, 64 characters, a leading digit with a colon, an
    // underscore and a hyphen, and a repeated id.
    const std::vector<std::vector<std::string>> accepted = {
        thirtyTwo,
        {"a"},
        {std::string(64, 'z')},
        {"9order:refund_v2-now"},
        {"open-orders", "open-orders"},
    };
    asio::io_context io;
    for (const auto& ids : accepted) {
        auto controller = VelmoraWidgetController::create(
            io.get_executor(), {.client = std::make_shared<ScriptedWidgetClient>(),
                                .hostActionIds = ids,
                                .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        // Declared actions become available once a handler is registered for them.
        controller->setHostActionHandler(
            [](VelmoraHostActionRequest) -> asio::awaitable<VelmoraHostActionResult> {
                VelmoraHostActionResult result;
                result.ok = true;
                result.status = VelmoraHostActionStatus::completed;
                co_return result;
            },
            ids.front());
        // Registering the handler for the first id makes that id available; an id never declared
        // stays unavailable.
        EXPECT_TRUE(controller->isHostActionAvailable(ids.front())) << ids.front();
        EXPECT_FALSE(controller->isHostActionAvailable("undeclared"));
    }
}

TEST(ControllerConstructionTest, RefusesInvalidHostActionsWithoutBuildingAnything) {
    // Thirty-three copies of one id: duplicates are counted, so this is over the limit of 32.
    std::vector<std::string> thirtyThree(33, "a");
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        JSONValue::Object context;
        const char* messageStart;
    };
    // Each refusal is an invalidConfig error whose message begins with the given prefix; an id
    // error names the index of the bad id, as the empty one at index 1 shows. The context cases
    // refuse a 2049-character string and the __proto__ key.
    const Case cases[] = {
        {"33 ids, duplicates counted",
         thirtyThree,
         {},
         "Widget host action ids must be at most 32."},
        {"upper case", {"Open"}, {}, "Widget host action id at index 0 is invalid"},
        {"empty", {"ok", ""}, {}, "Widget host action id at index 1 is invalid"},
        {"65 characters", {std::string(65, 'a')}, {}, "Widget host action id at index 0"},
        {"leading hyphen", {"-open"}, {}, "Widget host action id at index 0"},
        {"trailing newline", {"open\n"}, {}, "Widget host action id at index 0"},
        {"context string too long",
         {"open"},
         {{"note", JSONValue(std::string(2049, 'x'))}},
         "Widget host action context is invalid: "},
        {"context reserved key",
         {"open"},
         {{"__proto__", JSONValue("x")}},
         "Widget host action context is invalid: "},
    };
    asio::io_context io;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<VelmoraWidgetDraftStore>();
        auto client = std::make_shared<ScriptedWidgetClient>();
        try {
            (void)VelmoraWidgetController::create(io.get_executor(),
                                                  {.client = client,
                                                   .hostActionIds = c.ids,
                                                   .hostActionContext = c.context,
                                                   .draftStore = store});
            ADD_FAILURE() << "accepted";
        } catch (const VelmoraError& e) {
            EXPECT_EQ(e.code(), VelmoraErrorCode::invalidConfig);
            // rfind from position 0 is a prefix test: it returns 0 only when the message starts
            // with messageStart.
            EXPECT_EQ(e.message().rfind(c.messageStart, 0), 0u) << e.message();
        }
        // Nothing was read or started: the client was never asked for anything.
        EXPECT_TRUE(client->calls.empty());
        EXPECT_EQ(io.poll(), 0u);
    }
}

TEST(ControllerConstructionTest, BringsBackTheStoredDraftOfTheSameIdentity) {
    struct Case {
        const char* name;
        std::optional<std::string> key;
        bool pending;
    };
    // A two-byte text file stored with the draft.
    const VelmoraAttachmentDraft file({.id = "F-1",
                                       .fileName = "note.txt",
                                       .mimeType = "text/plain",
                                       .kind = "text",
                                       .data = Data{'h', 'i'}});
    for (const Case& c :
         {Case{"typed draft", std::nullopt, false}, Case{"started message", "KEY-1", true}}) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        auto store = std::make_shared<VelmoraWidgetDraftStore>();
        auto client = std::make_shared<ScriptedWidgetClient>();
        // Holds the text, an optional key, a timestamp, the file, the message operation and a
        // session id; only the key differs between the two cases.
        VelmoraWidgetDraftState stored{
            "Hello", c.key, "2026-01-01T00:00:00Z", {file}, VelmoraWidgetDraftOperation::message,
            "s-9"};
        // save reports no failure for this state.
        ASSERT_FALSE(store->save(stored, *client));
        auto controller = VelmoraWidgetController::create(io.get_executor(),
                                                          {.client = client, .draftStore = store});
        EXPECT_EQ(controller->draft(), "Hello");
        EXPECT_EQ(controller->pendingAttachments(), std::vector{file});
        // Only with the stored key does the text also come back as the pending first message.
        EXPECT_EQ(controller->pendingFirstDraftText(),
                  c.pending ? std::optional<std::string>("Hello") : std::nullopt);
        EXPECT_FALSE(controller->error());

        // Another locale is another identity: its composer starts empty.
        auto other = VelmoraWidgetController::create(
            io.get_executor(),
            {.client = std::make_shared<ScriptedWidgetClient>("https://service\x1fint\x1f"
                                                              "acct\x1f"
                                                              "de"),
             .draftStore = store});
        // The same store is used, so the empty composer comes from the different identity string,
        // not from an empty store.
        EXPECT_EQ(other->draft(), "");
        EXPECT_TRUE(other->pendingAttachments().empty());
    }
}

TEST(ControllerConstructionTest, ViewModesAreReadFromTheirExactText) {
    EXPECT_EQ(velmoraWidgetViewModeFromRawValue("help"), VelmoraWidgetViewMode::help);
    EXPECT_EQ(velmoraWidgetViewModeFromRawValue("messages"), VelmoraWidgetViewMode::messages);
    // Reading is exact: a change of case, a surrounding space and the empty string all give no
    // mode.
    for (const char* text : {"Help", " help", "help ", "HOME", ""}) {
        EXPECT_FALSE(velmoraWidgetViewModeFromRawValue(text)) << text;
    }
    // Two content states that differ only in their boolean compare unequal.
    EXPECT_NE(VelmoraWidgetContentState(std::nullopt, true, std::nullopt),
              VelmoraWidgetContentState(std::nullopt, false, std::nullopt));
}

} // namespace
} // namespace velmora::testing
