/*
 * Tests the widget controller's host actions. When a workflow option names a host action, the
 * controller builds a request and either reports it through the host's event callback, which
 * answers with completeHostAction, or runs a coroutine handler registered for that action. The
 * fixture's prepare opens a controller, starts the "orders" workflow and wires one side, recording
 * each request and callback event in shared vectors. The table-driven test crosses each handling
 * with each way a request can end, then checks the stored result, pending and loading state,
 * leftover time-out sleeps and the refusal of late answers. Further tests cover request contents,
 * wrong answers, precedence, availability, an unbuildable request, identity change and lifetime.
 */
#include "controller_open_widget_fixture.hpp"

#include "detail/text/pattern.hpp"

#include <chrono>

namespace velmora::testing {
namespace {

using Controller = VelmoraWidgetController;

// callback wires setOnHostActionEvent, handler wires setHostActionHandler for "open-orders", and
// none wires neither side.
enum class Handling { callback, handler, none };
// How the single request of a case ends; prepare uses it to shape the host's side, and the test
// loop uses it to choose what to do after the request starts.
enum class Outcome { result, invalidResult, thrownError, timeout, closed, reset, newerAction };

// Gives the label for SCOPED_TRACE; the trailing return is reached only for a value outside the
// enum.
const char* nameOf(Handling h) {
    switch (h) {
    case Handling::callback:
        return "callback";
    case Handling::handler:
        return "handler";
    case Handling::none:
        return "none";
    }
    return "";
}

const char* nameOf(Outcome o) {
    switch (o) {
    case Outcome::result:
        return "result";
    case Outcome::invalidResult:
        return "invalid result";
    case Outcome::thrownError:
        return "thrown error";
    case Outcome::timeout:
        return "time-out";
    case Outcome::closed:
        return "close";
    case Outcome::reset:
        return "reset";
    case Outcome::newerAction:
        return "newer action";
    }
    return "";
}

// A consistent answer: ok is true, the status is completed, the payload is {"orders":2}, and
// "done" is what the tests read back as the result's code.
const VelmoraHostActionResult kDone{true, VelmoraHostActionStatus::completed,
                                    JSONValue::Object{{"orders", 2}}, "done", std::nullopt};
// `ok` disagrees with the status: the codec refuses it.
const VelmoraHostActionResult kInvalid{true, VelmoraHostActionStatus::failed, std::nullopt,
                                       std::nullopt, std::nullopt};

// What one table case must leave once its request has ended or settled.
struct Expected {
    std::vector<std::string> events; // what the host's callback heard, "requested"/"cancelled"
    std::optional<std::string> resultCode;
    std::optional<bool> retryable;
    // When true, the request id is still active, the action is in flight, loading shows
    // executingAction and exactly one time-out sleep is pending; when false, all of these are
    // cleared.
    bool stillPending;
};

// The two vectors are written from the host's side and read by the tests, so each case clears them
// before calling prepare.
class ControllerHostActionsTest : public OpenWidgetFixture {
protected:
    /// An open widget running the "orders" workflow, with the host's side set up by `handling`.
    std::shared_ptr<Controller> prepare(Handling handling, Outcome outcome) {
        auto controller = openController();
        controller->startWorkflow("orders", std::nullopt);
        if (handling == Handling::callback) {
            // A throw from this callback ends the request while selectWorkflowOption is still
            // running, so the table expects host_action_failed, not retryable, and the loop skips
            // its in-flight checks.
            controller->setOnHostActionEvent([this, outcome](const VelmoraEvent& event) {
                if (const auto* requested = std::get_if<event::hostActionRequested>(&event)) {
                    events.push_back("requested");
                    requests.push_back(requested->value);
                    if (outcome == Outcome::thrownError) {
                        throw std::runtime_error("the host failed");
                    }
                } else if (std::holds_alternative<event::hostActionCancelled>(event)) {
                    events.push_back("cancelled");
                }
            });
        } else if (handling == Handling::handler) {
            // Registered only for "open-orders"; a handler never produces callback events, which
            // is why every handler row expects an empty events list.
            controller->setHostActionHandler(
                [this, outcome](
                    VelmoraHostActionRequest request) -> asio::awaitable<VelmoraHostActionResult> {
                    requests.push_back(request);
                    switch (outcome) {
                    case Outcome::result:
                        co_return kDone;
                    case Outcome::invalidResult:
                        co_return kInvalid;
                    case Outcome::thrownError:
                        throw std::runtime_error("the host failed");
                    default:
                        // For time-out, close, reset and newer action, the gate below is never
                        // opened, so the handler waits and the controller alone must end the
                        // request.
                        co_await never.wait(); // answers only when cancelled
                        co_return kDone;
                    }
                },
                "open-orders");
        }
        return controller;
    }

    std::vector<std::string> events;
    std::vector<VelmoraHostActionRequest> requests;
    // Never opened; it only parks the handler coroutine.
    Gate never;
};

TEST_F(ControllerHostActionsTest, EachHandlingByEachOutcome) {
    // The reset row calls resetSession, which reaches the client; this stub finishes at once so
    // the reset completes during the drain.
    client->onResetSession = []() -> asio::awaitable<void> { co_return; };
    const auto option = workflowOption("call", "host-action", std::nullopt, "open-orders");
    const std::vector<std::string> requested{"requested"};
    const std::vector<std::string> cancelled{"requested", "cancelled"};
    const std::vector<std::string> nothing;

    struct Case {
        Handling handling;
        Outcome outcome;
        Expected expected;
    };
    // Ending with a time-out, close or reset sends a callback host a "cancelled" event after
    // "requested". Close and reset store no result. A newer action leaves the first request
    // pending. With a callback, an invalid answer is only refused, while a handler's invalid
    // answer ends the request with host_action_invalid_result.
    const Case cases[] = {
        {Handling::callback, Outcome::result, {requested, "done", std::nullopt, false}},
        // A bridged host's invalid answer is refused; the request waits for a valid one.
        {Handling::callback, Outcome::invalidResult, {requested, std::nullopt, std::nullopt, true}},
        {Handling::callback, Outcome::thrownError, {requested, "host_action_failed", false, false}},
        {Handling::callback, Outcome::timeout, {cancelled, "host_action_timeout", true, false}},
        {Handling::callback, Outcome::closed, {cancelled, std::nullopt, std::nullopt, false}},
        {Handling::callback, Outcome::reset, {cancelled, std::nullopt, std::nullopt, false}},
        {Handling::callback, Outcome::newerAction, {requested, std::nullopt, std::nullopt, true}},
        {Handling::handler, Outcome::result, {nothing, "done", std::nullopt, false}},
        {Handling::handler,
         Outcome::invalidResult,
         {nothing, "host_action_invalid_result", false, false}},
        {Handling::handler, Outcome::thrownError, {nothing, "host_action_failed", false, false}},
        {Handling::handler, Outcome::timeout, {nothing, "host_action_timeout", true, false}},
        {Handling::handler, Outcome::closed, {nothing, std::nullopt, std::nullopt, false}},
        {Handling::handler, Outcome::reset, {nothing, std::nullopt, std::nullopt, false}},
        {Handling::handler, Outcome::newerAction, {nothing, std::nullopt, std::nullopt, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.handling)) + " / " + nameOf(c.outcome));
        events.clear();
        requests.clear();
        auto controller = prepare(c.handling, c.outcome);
        EXPECT_TRUE(controller->isHostActionAvailable("open-orders"));
        controller->selectWorkflowOption(option);
        const auto requestId = controller->activeHostActionRequestId();
        // Every case except a throwing callback is still in flight right after selection; the
        // throwing callback has already ended its request, so there is no id to assert.
        if (c.outcome != Outcome::thrownError || c.handling == Handling::handler) {
            ASSERT_TRUE(requestId);
            EXPECT_TRUE(controller->isActionInFlight());
            EXPECT_EQ(controller->loadingState(), VelmoraLoadingState::executingAction);
        }
        // Runs the posted work, which starts the handler coroutine and delivers callback events.
        drain(io);

        switch (c.outcome) {
        case Outcome::result:
            if (c.handling == Handling::callback) {
                // A callback host answers here, and completeHostAction returns the result it
                // stored.
                EXPECT_EQ(controller->completeHostAction({*requestId, "open-orders", kDone}),
                          kDone);
            }
            break;
        case Outcome::invalidResult:
            if (c.handling == Handling::callback) {
                // The IfPending form reports the refusal as false instead of throwing, and the
                // request stays pending, matching stillPending true in the table.
                EXPECT_FALSE(
                    controller->completeHostActionIfPending({*requestId, "open-orders", kInvalid}));
            }
            break;
        case Outcome::timeout:
            // The time-out is 30 seconds on the fake clock: at 29 seconds the request is still
            // active, and the second added below ends it as host_action_timeout, retryable.
            clock->advance(std::chrono::seconds(29));
            drain(io);
            EXPECT_TRUE(controller->activeHostActionRequestId()) << "not yet";
            clock->advance(std::chrono::seconds(1));
            break;
        case Outcome::closed:
            controller->close();
            break;
        case Outcome::reset:
            controller->resetSession();
            break;
        case Outcome::newerAction:
            // A second host-action selection while one is pending asks the host nothing; the table
            // expects the first id to stay active and only one request to be recorded.
            controller->selectWorkflowOption(
                workflowOption("again", "host-action", std::nullopt, "open-orders"));
            break;
        case Outcome::thrownError:
            break;
        }
        // Lets the cancellation, time-out or handler result take effect before the checks.
        drain(io);

        const Expected& want = c.expected;
        EXPECT_EQ(events, want.events);
        EXPECT_EQ(requests.size(), 1u) << "the host is asked once";
        const auto& result = controller->hostActionResult();
        // An absent result compares as nullopt, so rows that store no result expect no code.
        EXPECT_EQ(result ? result->code : std::nullopt, want.resultCode);
        if (result) {
            EXPECT_EQ(result->retryable, want.retryable);
            // The stored result remembers which action produced it.
            EXPECT_EQ(controller->hostActionResultActionID(), "open-orders");
        }
        EXPECT_EQ(controller->activeHostActionRequestId().has_value(), want.stillPending);
        EXPECT_EQ(controller->isActionInFlight(), want.stillPending);
        EXPECT_EQ(controller->loadingState(), want.stillPending
                                                  ? VelmoraLoadingState::executingAction
                                                  : VelmoraLoadingState::idle);
        if (want.stillPending) {
            EXPECT_EQ(controller->activeHostActionRequestId(), requestId) << "the first one";
        } else if (!requests.empty()) {
            // An answer that comes after the end is refused.
            try {
                // Answers the ended request by its id; the controller must throw instead of
                // replacing the outcome.
                controller->completeHostAction(
                    {requests.front().requestId(), "open-orders", kDone});
                ADD_FAILURE() << "a finished request took an answer";
            } catch (const VelmoraError& e) {
                EXPECT_EQ(e.message(), "Host action request is no longer pending.");
            }
        }
        // The time-out timer is a fake-clock sleep, so a count of zero shows that ending the
        // request cancelled it.
        EXPECT_EQ(clock->pendingSleeps(), want.stillPending ? 1u : 0u)
            << "an ended request leaves no time-out behind";
        EXPECT_FALSE(controller->error()) << "host action outcomes are not conversation errors";
        // Each case builds its own controller; destroying and draining keeps one case's work out
        // of the next.
        controller->destroy();
        drain(io);
    }
}

// With no callback and no handler the action is unavailable: selecting it starts nothing, and even
// 30 seconds later there is no request, result, error or sleep.
TEST_F(ControllerHostActionsTest, WithNeitherCallbackNorHandlerNothingIsAsked) {
    for (const Outcome outcome : {Outcome::result, Outcome::timeout, Outcome::closed}) {
        SCOPED_TRACE(nameOf(outcome));
        auto controller = prepare(Handling::none, outcome);
        EXPECT_FALSE(controller->isHostActionAvailable("open-orders"));
        controller->selectWorkflowOption(
            workflowOption("call", "host-action", std::nullopt, "open-orders"));
        clock->advance(std::chrono::seconds(30));
        drain(io);
        EXPECT_FALSE(controller->activeHostActionRequestId());
        EXPECT_FALSE(controller->isActionInFlight());
        EXPECT_EQ(controller->loadingState(), VelmoraLoadingState::idle);
        EXPECT_FALSE(controller->hostActionResult());
        EXPECT_FALSE(controller->error());
        EXPECT_EQ(clock->pendingSleeps(), 0u);
    }
}

// The request carries the action id, the fixture's context and an input holding the workflow id,
// the step id and the option id.
TEST_F(ControllerHostActionsTest, TheRequestCarriesItsIdTheContextAndTheWorkflowPosition) {
    auto controller = prepare(Handling::callback, Outcome::result);
    // Moves the workflow to step "answer", so the request's stepId is "answer".
    controller->selectWorkflowOption(workflowOption("next", "next-step", "answer"));
    controller->selectWorkflowOption(
        workflowOption("call", "host-action", std::nullopt, "open-orders"));
    ASSERT_EQ(requests.size(), 1u);
    const auto request = requests.front();
    EXPECT_EQ(request.actionId(), "open-orders");
    EXPECT_EQ(request.context(), hostActionContext);
    EXPECT_EQ(
        request.input(),
        (JSONValue::Object{{"workflowId", "orders"}, {"stepId", "answer"}, {"optionId", "call"}}));
    // Ids are "har_" followed by 32 lowercase hex digits.
    const detail::Pattern shape("^har_[0-9a-f]{32}$");
    EXPECT_TRUE(shape.matches(request.requestId())) << request.requestId();
    controller->completeHostAction({request.requestId(), "open-orders", kDone});

    // Without a workflow the position is empty; every request has its own id.
    controller->clearHelpSelection();
    // After clearHelpSelection there is no workflow, so workflowId and stepId are sent as empty
    // strings while optionId still names the option.
    controller->selectWorkflowOption(
        workflowOption("call", "host-action", std::nullopt, "open-orders"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].input(),
              (JSONValue::Object{{"workflowId", ""}, {"stepId", ""}, {"optionId", "call"}}));
    EXPECT_NE(requests[1].requestId(), request.requestId());
}

// Each refused answer throws a VelmoraError with its own message and leaves the same request
// pending until a matching answer arrives.
TEST_F(ControllerHostActionsTest, WrongAnswersLeaveTheRequestPending) {
    auto controller = prepare(Handling::callback, Outcome::result);
    controller->selectWorkflowOption(
        workflowOption("call", "host-action", std::nullopt, "open-orders"));
    const auto requestId = *controller->activeHostActionRequestId();
    // Returns the thrown message, or "accepted" when the completion went through.
    const auto failure = [&](VelmoraHostActionCompletion completion) -> std::string {
        try {
            controller->completeHostAction(completion);
        } catch (const VelmoraError& e) {
            return e.message();
        }
        return "accepted";
    };
    // Right request id with the wrong action id is a mismatch; an unknown id reads as no longer
    // pending; a result whose ok disagrees with its status is refused by the codec.
    EXPECT_EQ(failure({requestId, "call-back", kDone}),
              "Host action ID does not match the pending request.");
    EXPECT_EQ(failure({"har_other", "open-orders", kDone}),
              "Host action request is no longer pending.");
    EXPECT_EQ(failure({requestId, "open-orders", kInvalid}),
              "Host action result status does not match ok.");
    // The IfPending form returns false on the mismatch without throwing, and the request id stays
    // the same.
    EXPECT_FALSE(controller->completeHostActionIfPending({requestId, "call-back", kDone}));
    EXPECT_EQ(controller->activeHostActionRequestId(), requestId);
    EXPECT_TRUE(controller->completeHostActionIfPending({requestId, "open-orders", kDone}));
    EXPECT_FALSE(controller->activeHostActionRequestId());
}

// With both sides set, only the callback is used, and an answer given from inside the callback
// ends the request with no time-out left waiting.
TEST_F(ControllerHostActionsTest, TheCallbackWinsOverAHandlerAndMayAnswerAtOnce) {
    auto controller = openController();
    int handlerCalls = 0;
    controller->setHostActionHandler(
        [&](VelmoraHostActionRequest) -> asio::awaitable<VelmoraHostActionResult> {
            ++handlerCalls;
            co_return kDone;
        },
        "open-orders");
    controller->setOnHostActionEvent([&](const VelmoraEvent& event) {
        if (const auto* requested = std::get_if<event::hostActionRequested>(&event)) {
            // Answered from inside the callback.
            controller->completeHostAction({requested->value.requestId(), "open-orders", kDone});
        }
    });
    controller->selectWorkflowOption(
        workflowOption("call", "host-action", std::nullopt, "open-orders"));
    drain(io);
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_EQ(controller->hostActionResult(), kDone);
    EXPECT_FALSE(controller->isActionInFlight());
    EXPECT_EQ(clock->pendingSleeps(), 0u);
}

// A handler does not make an action available if the widget does not declare it; a missing action
// id is never available; "call-back" becomes available once an event callback is set.
TEST_F(ControllerHostActionsTest, HandlersOnlyForDeclaredActions) {
    auto controller = openController();
    controller->setHostActionHandler(
        [](VelmoraHostActionRequest) -> asio::awaitable<VelmoraHostActionResult> {
            co_return kDone;
        },
        "not-declared");
    EXPECT_FALSE(controller->isHostActionAvailable("not-declared"));
    EXPECT_FALSE(controller->isHostActionAvailable(std::nullopt));
    EXPECT_FALSE(controller->isHostActionAvailable("call-back"));
    controller->setOnHostActionEvent([](const VelmoraEvent&) {});
    EXPECT_TRUE(controller->isHostActionAvailable("call-back"));
}

// The context passes validation alone, but the request built from it would exceed the codec's
// payload limit. The selection is then dropped quietly: no events, no pending request, no error
// and no result.
TEST_F(ControllerHostActionsTest,
       ARequestThatCannotBeBuiltIsIgnoredLikeAnyActionThatCannotBeRequested) {
    // A context within its own limits that leaves no room for the request's input.
    hostActionContext.clear();
    for (int i = 0; i < 8; ++i) {
        hostActionContext.emplace("k" + std::to_string(i), std::string(2000, 'x'));
    }
    const auto size = encodeJSON(JSONValue(hostActionContext)).size();
    // Pads the context so its encoding ends 40 bytes below the limit: for an encoded size S, the
    // pad has maxPayloadBytes - 40 - S - 9 characters, where 9 is the length of ,"pad":"" that the
    // new entry adds.
    hostActionContext.emplace("pad", std::string(VelmoraHostActionCodec::maxPayloadBytes - 40 -
                                                     size - std::string(R"(,"pad":"")").size(),
                                                 'x'));
    VelmoraHostActionCodec::validateContext(hostActionContext); // accepted on its own
    auto controller = prepare(Handling::callback, Outcome::result);
    controller->selectWorkflowOption(
        workflowOption("call", "host-action", std::nullopt, "open-orders"));
    drain(io);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(controller->activeHostActionRequestId());
    EXPECT_FALSE(controller->isActionInFlight());
    EXPECT_EQ(controller->loadingState(), VelmoraLoadingState::idle);
    EXPECT_EQ(clock->pendingSleeps(), 0u);
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->hostActionResult());
}

// Even with nothing pending, an identity change sends no "cancelled" event but still clears the
// stored result.
TEST_F(ControllerHostActionsTest, IdentityChangeCancelsAndAlwaysClearsTheResult) {
    auto controller = prepare(Handling::callback, Outcome::result);
    controller->selectWorkflowOption(
        workflowOption("call", "host-action", std::nullopt, "open-orders"));
    controller->completeHostAction(
        {*controller->activeHostActionRequestId(), "open-orders", kDone});
    events.clear();
    controller->cancelHostActionsForIdentityChange(); // nothing pending
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(controller->hostActionResult());
    EXPECT_FALSE(controller->isActionInFlight());
}

// A handler parked forever must not keep the controller alive: after close and release of the last
// strong reference, the weak pointer expires.
TEST_F(ControllerHostActionsTest, AHandlerThatNeverAnswersDoesNotKeepTheWidgetAlive) {
    auto controller = prepare(Handling::handler, Outcome::timeout);
    controller->selectWorkflowOption(
        workflowOption("call", "host-action", std::nullopt, "open-orders"));
    drain(io);
    std::weak_ptr<Controller> weak = controller;
    controller->close(); // ends the event subscription, which holds the controller
    drain(io);
    controller.reset();
    EXPECT_TRUE(weak.expired());
}

} // namespace
} // namespace velmora::testing
