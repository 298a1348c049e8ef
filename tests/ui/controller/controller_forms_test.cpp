/*
 * Tests how the widget controller turns form submissions and procedure actions into client
 * requests, and when it refuses them. The fixture replaces three client hooks with coroutines that
 * record what they receive. The submit and procedure hooks then wait on one shared gate, so a test
 * decides when an action finishes by opening that gate and draining the io context. Between
 * drains, the controller's isActionInFlight flag can be checked while a request is still parked in
 * a hook. Failures are injected through exception pointers that the hooks rethrow. Later tests
 * swap the submit hook to reorder completions around close, send and host actions.
 */
#include "controller_open_widget_fixture.hpp"

#include "detail/text/pattern.hpp"
#include "detail/time/time_zone.hpp"

namespace velmora::testing {
namespace {

using Controller = VelmoraWidgetController;

// Builds a pending form with the given request id. Only requestId varies between the forms in
// these tests, and it is the value the submit hook records.
VelmoraConversationForm form(std::string requestId) {
    VelmoraConversationForm f;
    f.requestId = std::move(requestId);
    f.name = "Contact details";
    f.submitLabel = "Send";
    f.status = "pending";
    return f;
}

// A procedure card with every id filled in, so that cardInput can copy each field into the
// expected action input. It has neither calendar mode nor a commerce provider; callers set those
// on copies.
VelmoraProcedureCard card() {
    VelmoraProcedureCard c;
    c.procedureId = "book-visit";
    c.runId = "wr_1";
    c.runUpdatedAt = "2026-03-01T10:00:00Z";
    c.locale = "de";
    c.stepId = "pick-date";
    c.parameterId = "visitDate";
    return c;
}

class ControllerFormsTest : public OpenWidgetFixture {
protected:
    ControllerFormsTest() {
        // Each hook records its argument before awaiting the gate, so submitted and inputs show a
        // request as soon as the controller issues it, even while it is held.
        client->onSubmitConversationForm =
            [this](std::string requestId,
                   JSONValue::Object values) -> asio::awaitable<VelmoraFormSubmission> {
            submitted.emplace_back(requestId, values);
            co_await actionGate.wait();
            // Checked after the gate, so a failing submission still counts as sent and keeps the
            // in-flight flag until the gate opens.
            if (formFailure) {
                std::rethrow_exception(formFailure);
            }
            co_return VelmoraFormSubmission{true, requestId, "submitted"};
        };
        client->onPerformProcedureAction = [this](VelmoraProcedureActionInput input)
            -> asio::awaitable<VelmoraProcedureActionResult> {
            inputs.push_back(input);
            co_await actionGate.wait();
            co_return VelmoraProcedureActionResult{true, "s-1"};
        };
        // The refresh hook never waits. It counts calls so that tests can tell whether the
        // controller re-reads the conversation after an action.
        client->onRefresh = [this]() -> asio::awaitable<VelmoraSnapshot> {
            ++refreshes;
            if (refreshFailure) {
                std::rethrow_exception(refreshFailure);
            }
            co_return VelmoraSnapshot{};
        };
    }

    // One gate is shared by both action hooks, so opening it releases every parked submission and
    // procedure action at once. Tests that open it first let each action complete within a single
    // drain.
    Gate actionGate;
    std::vector<std::pair<std::string, JSONValue::Object>> submitted;
    std::vector<VelmoraProcedureActionInput> inputs;
    int refreshes = 0;
    // Null means the step succeeds; setting either pointer makes the matching hook rethrow it.
    std::exception_ptr formFailure;
    std::exception_ptr refreshFailure;
};

TEST_F(ControllerFormsTest, EachOperationBuildsItsProcedureInput) {
    // Opened up front so that every case finishes inside its own drain, which lets the loop check
    // the flag and the captured input per case.
    actionGate.open();
    // The zone expected for every case whose card has no date availability.
    const std::string device = detail::deviceTimeZoneIdentifier();
    VelmoraProcedureCard calendar = card();
    calendar.calendarMode = true;
    VelmoraProcedureCard withDates = calendar;
    // The availability carries its own zone, and actions on this card are expected to use that
    // zone instead of the device zone.
    withDates.dateAvailability = VelmoraProcedureDateAvailability{
        "2026-03", "2026-03-01", "2026-03-31", "2026-03-02", {"2026-03-04"}, "Pacific/Auckland", 3,
        7};
    VelmoraProcedureCard commerce = card();
    commerce.commerceProvider = "demo_store";

    struct Case {
        const char* name;
        std::function<void(Controller&)> run;
        std::optional<VelmoraProcedureActionInput> expected; // nothing: no request at all
    };
    // Builds the expected input by copying the card's ids, using the run's updatedAt as
    // expectedUpdatedAt, and adding the given action, value and zone. The idempotency key stays
    // empty because the loop clears the sent key before comparing.
    const auto cardInput = [&](const VelmoraProcedureCard& c, std::string action, std::string value,
                               std::string zone) {
        VelmoraProcedureActionInput input;
        input.action = std::move(action);
        input.value = std::move(value);
        input.procedureId = c.procedureId;
        input.locale = c.locale;
        input.runId = c.runId;
        input.expectedUpdatedAt = c.runUpdatedAt;
        input.stepId = c.stepId;
        input.parameterId = c.parameterId;
        input.timeZone = std::move(zone);
        return input;
    };
    VelmoraProcedureActionInput commerceInput = cardInput(commerce, "confirm", "yes", device);
    // Only the card with a commerce provider expects the action to be marked for native commerce
    // UI.
    commerceInput.nativeCommerceUi = true;
    // A quick action carries just the procedure id, the action and value "start", and the device
    // zone, with none of the run or step fields.
    VelmoraProcedureActionInput quick;
    quick.action = "start";
    quick.value = "start";
    quick.procedureId = "return-order";
    quick.timeZone = device;

    // The nullopt cases expect no request at all. An availability request is refused when the
    // month has one digit, when a day follows it, when its digits are not ASCII, or when the card
    // is not in calendar mode. Month 13 is still passed through as written.
    const Case cases[] = {
        {"card action", [&](Controller& c) { c.performProcedureAction(card(), "select", "a"); },
         cardInput(card(), "select", "a", device)},
        {"card action with dates uses their zone",
         [&](Controller& c) { c.performProcedureAction(withDates, "calendar_date", "2026-03-04"); },
         cardInput(withDates, "calendar_date", "2026-03-04", "Pacific/Auckland")},
        {"commerce card",
         [&](Controller& c) { c.performProcedureAction(commerce, "confirm", "yes"); },
         commerceInput},
        {"availability",
         [&](Controller& c) { c.requestProcedureAvailability(calendar, "2026-04"); },
         cardInput(calendar, "availability", "2026-04", device)},
        {"availability of month 13 goes as written",
         [&](Controller& c) { c.requestProcedureAvailability(withDates, "2026-13"); },
         cardInput(withDates, "availability", "2026-13", "Pacific/Auckland")},
        {"availability never sends the commerce flag",
         [&](Controller& c) {
             auto both = commerce;
             both.calendarMode = true;
             c.requestProcedureAvailability(both, "2026-04");
         },
         [&] {
             // Built with cardInput, which never sets nativeCommerceUi, so the equality check
             // fails if an availability request carries the commerce flag.
             auto both = commerce;
             both.calendarMode = true;
             return cardInput(both, "availability", "2026-04", device);
         }()},
        {"availability with a one-digit month",
         [&](Controller& c) { c.requestProcedureAvailability(calendar, "2026-4"); }, std::nullopt},
        {"availability with a day",
         [&](Controller& c) { c.requestProcedureAvailability(calendar, "2026-04-01"); },
         std::nullopt},
        {"availability with non-ASCII digits",
         [&](Controller& c) { c.requestProcedureAvailability(calendar, "٢٠٢٦-04"); }, std::nullopt},
        {"availability without calendar mode",
         [&](Controller& c) { c.requestProcedureAvailability(card(), "2026-04"); }, std::nullopt},
        {"quick action",
         [&](Controller& c) {
             c.performProcedureQuickAction({"return-order", "Return an order"});
         },
         quick},
    };
    // Each idempotency key must be exactly 32 uppercase hexadecimal digits.
    const detail::Pattern key("^[0-9A-F]{32}$");
    auto controller = openController();
    std::set<std::string> keys;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that the size check counts only this case's request.
        inputs.clear();
        c.run(*controller);
        drain(io);
        // The gate is open, so the flag must be down after the drain, including in cases where the
        // request was refused.
        EXPECT_FALSE(controller->isActionInFlight());
        if (!c.expected) {
            EXPECT_TRUE(inputs.empty());
            continue;
        }
        ASSERT_EQ(inputs.size(), 1u);
        auto sent = inputs.front();
        EXPECT_TRUE(key.matches(sent.idempotencyKey)) << sent.idempotencyKey;
        // insert returns false for a key already seen in an earlier case, so any reuse across
        // calls fails the test.
        EXPECT_TRUE(keys.insert(sent.idempotencyKey).second) << "a fresh key for every call";
        // The key is random and cannot appear in the expected input, so it is blanked before the
        // whole struct is compared.
        sent.idempotencyKey.clear();
        EXPECT_EQ(sent, *c.expected);
    }
    // A procedure action triggers no refresh from the controller, unlike a form submission, which
    // is followed by exactly one.
    EXPECT_EQ(refreshes, 0) << "the client re-reads the conversation after a procedure action";
}

TEST_F(ControllerFormsTest, OneActionAtATimeAndOnlyWhileOpenInTheForeground) {
    auto controller = openController();
    controller->submitForm(form("fr_1"), {{"email", "a@example.com"}});
    // The gate is still closed, so the first submission is parked in the hook with the flag set.
    EXPECT_TRUE(controller->isActionInFlight());
    // While that submission is parked, a repeat submit, a card action and a quick action are all
    // dropped rather than queued. After the drain, only one submission is recorded and there is no
    // procedure input.
    controller->submitForm(form("fr_1"), {{"email", "a@example.com"}});
    controller->performProcedureAction(card(), "select", "a");
    controller->performProcedureQuickAction({"return-order", "Return"});
    drain(io);
    EXPECT_EQ(submitted.size(), 1u);
    EXPECT_TRUE(inputs.empty());
    actionGate.open();
    drain(io);
    EXPECT_FALSE(controller->isActionInFlight());
    EXPECT_EQ(refreshes, 1) << "a submission is followed by one refresh";
    EXPECT_EQ(submitted.front(),
              (std::pair<std::string, JSONValue::Object>{"fr_1", {{"email", "a@example.com"}}}));

    // A submit made while backgrounded is dropped, and returning to the foreground does not replay
    // it. After close, procedure actions are dropped as well. The gate is open, so a request that
    // was issued would have been recorded.
    controller->background();
    controller->submitForm(form("fr_2"), {});
    controller->foreground();
    drain(io);
    controller->close();
    controller->performProcedureAction(card(), "select", "a");
    drain(io);
    EXPECT_EQ(submitted.size(), 1u);
    EXPECT_TRUE(inputs.empty());
}

TEST_F(ControllerFormsTest, FailuresArePublishedWithTheirOwnOrAFixedMessage) {
    actionGate.open();
    struct Case {
        const char* name;
        // form is rethrown by the submit hook and refresh by the refresh hook; null leaves that
        // step succeeding.
        std::exception_ptr form, refresh;
        std::string message;
        VelmoraErrorCode code;
    };
    // A velmoraError keeps its own message and code. Any other exception, whether from the
    // submission or from the refresh after a successful submission, becomes the fixed submission
    // message with the network code.
    const Case cases[] = {
        {"service refusal",
         std::make_exception_ptr(velmoraError(VelmoraErrorCode::fieldInvalid,
                                              "Conversation form values are invalid.", 400)),
         nullptr, "Conversation form values are invalid.", VelmoraErrorCode::fieldInvalid},
        {"unexpected failure", std::make_exception_ptr(std::runtime_error("x")), nullptr,
         "Conversation form submission failed.", VelmoraErrorCode::network},
        {"refresh failure after success", nullptr, std::make_exception_ptr(std::runtime_error("x")),
         "Conversation form submission failed.", VelmoraErrorCode::network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        formFailure = c.form;
        refreshFailure = c.refresh;
        // A fresh controller per case, so an error left by the previous case cannot satisfy these
        // checks.
        auto controller = openController();
        controller->submitForm(form("fr_1"), {});
        drain(io);
        ASSERT_TRUE(controller->error());
        EXPECT_EQ(controller->error()->message(), c.message);
        EXPECT_EQ(controller->error()->code(), c.code);
        EXPECT_FALSE(controller->isActionInFlight());
        controller->destroy();
    }
    // A procedure's unexpected failure gets its own fixed message.
    formFailure = refreshFailure = nullptr;
    // The replacement hook throws before recording anything, so only the published message is
    // checked.
    client->onPerformProcedureAction =
        [](VelmoraProcedureActionInput) -> asio::awaitable<VelmoraProcedureActionResult> {
        throw std::runtime_error("x");
        // Never reached, but the co_return makes the lambda a coroutine returning the awaitable
        // type.
        co_return VelmoraProcedureActionResult{};
    };
    auto controller = openController();
    controller->performProcedureAction(card(), "select", "a");
    drain(io);
    ASSERT_TRUE(controller->error());
    EXPECT_EQ(controller->error()->message(), "Procedure action failed.");
}

// Each kind of action gives up only its own part of `isActionInFlight`.

TEST_F(ControllerFormsTest, TheEndOfAHostActionLeavesARunningFormActionInFlight) {
    auto controller = openController();
    controller->setOnHostActionEvent([](const VelmoraEvent&) {});
    // The gate is closed, so this submission stays parked for the whole host action.
    controller->submitForm(form("fr_1"), {});
    drain(io);
    controller->selectWorkflowOption(
        workflowOption("call", "host-action", std::nullopt, "open-orders"));
    const auto requestId = controller->activeHostActionRequestId();
    ASSERT_TRUE(requestId);
    // Completing the host action releases only the host action's share of the in-flight flag, and
    // the parked form keeps the rest.
    controller->completeHostAction(
        {*requestId, "open-orders",
         VelmoraHostActionResult{true, VelmoraHostActionStatus::completed, std::nullopt,
                                 std::nullopt, std::nullopt}});
    EXPECT_TRUE(controller->isActionInFlight()) << "the form still runs";
    controller->submitForm(form("fr_1"), {});
    drain(io);
    EXPECT_EQ(submitted.size(), 1u) << "no double submit";
    actionGate.open();
    drain(io);
    EXPECT_FALSE(controller->isActionInFlight());
}

TEST_F(ControllerFormsTest, AnActionOutlivingASendStillReleasesItsFlag) {
    // Lets send start a session straight away, so that it completes while the form is still
    // parked.
    client->onStartSession =
        [](VelmoraSessionStartInput,
           std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraSession> {
        co_return VelmoraSession{"s-1", std::nullopt, "token"};
    };
    auto controller = openController();
    controller->submitForm(form("fr_1"), {});
    drain(io);
    controller->updateDraft("Hello there");
    controller->send(); // a new lifecycle generation while the form runs
    drain(io);
    actionGate.open();
    drain(io);
    EXPECT_FALSE(controller->isActionInFlight()) << "forms must not stay disabled";
    // A second submission reaches the hook, which proves nothing was left holding the flag.
    controller->submitForm(form("fr_2"), {});
    drain(io);
    EXPECT_EQ(submitted.size(), 2u);
}

TEST_F(ControllerFormsTest, ALateEndOfAClosedWidgetsActionLeavesTheNewOneAlone) {
    // The first submission ignores its cancellation and answers late, as a request that was
    // already on its way may.
    Gate late;
    int calls = 0;
    client->onSubmitConversationForm =
        [&](std::string requestId, JSONValue::Object) -> asio::awaitable<VelmoraFormSubmission> {
        ++calls;
        if (calls == 1) {
            // Disabling cancellation keeps this first call running after close cancels it, so it
            // ends only when late opens.
            co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
            co_await late.wait();
        } else {
            co_await actionGate.wait();
        }
        co_return VelmoraFormSubmission{true, requestId, "submitted"};
    };
    auto controller = openController();
    controller->submitForm(form("fr_1"), {});
    drain(io);
    // Close drops the first submission's flag at once, even though its coroutine is still waiting.
    controller->close();
    EXPECT_FALSE(controller->isActionInFlight());
    controller->open();
    drain(io);
    // Same request id as before. It is still sent because the earlier submission was already
    // released by close.
    controller->submitForm(form("fr_1"), {});
    drain(io);
    EXPECT_TRUE(controller->isActionInFlight());
    late.open(); // the first one ends now
    drain(io);
    EXPECT_TRUE(controller->isActionInFlight()) << "the second submission still runs";
    // A third attempt while the second is running must not reach the hook.
    controller->submitForm(form("fr_1"), {});
    drain(io);
    EXPECT_EQ(calls, 2) << "no double submit";
    actionGate.open();
    drain(io);
    EXPECT_FALSE(controller->isActionInFlight());
}

} // namespace
} // namespace velmora::testing
