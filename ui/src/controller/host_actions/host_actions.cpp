/*
 * Handles requests from workflow options to the host application. A request is built only for an
 * offered, well-formed action id that the host can serve. It is entered into `pending_`, published
 * as the active request, and handed to the event callback or, lacking one, to a registered handler
 * run as a task, with a timeout task running beside it. Whichever ends it first (complete, the
 * handler's result, the timeout or cancelHostActions) erases the entry and cancels the other
 * tasks, so the entry is removed only once. Observers follow through published properties and the
 * conversation's executing state.
 */
#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/text/pattern.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

// A workflow option may ask the host application to act. The request goes to the host's event
// callback (which answers later through `completeHostAction`) or, without a callback, to the
// handler registered for the action; the answer is checked, and one that does not come within
// 30 seconds fails the request. One request is pending at a time.

namespace velmora {

namespace asio = boost::asio;

namespace {

// Failures from this timeout are marked retryable, unlike the failures made up for throwing
// callbacks and handlers.
constexpr std::chrono::seconds kHostActionTimeout{30};

/// An answer the controller makes up itself.
VelmoraHostActionResult failedResult(std::string code, bool retryable) {
    return VelmoraHostActionResult{false, VelmoraHostActionStatus::failed, std::nullopt,
                                   std::move(code), retryable};
}

/// "har_" and 32 lower-case hexadecimal digits.
std::string newRequestId() {
    // Built from a fresh UUID with its hyphens dropped and its letters lowered: a hyphenated UUID
    // of 36 characters loses its 4 hyphens, leaving 32 characters after the prefix.
    std::string id = "har_";
    for (const char c : detail::uuidString()) {
        if (c != '-') {
            id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return id;
}

} // namespace

bool detail::isHostActionId(std::string_view id) {
    // Compiled for the first id: a host without actions never loads the pattern engine.
    static const detail::Pattern pattern(R"(^[a-z0-9][a-z0-9:_-]{0,63}$)");
    return pattern.matches(id);
}

bool detail::ControllerHostActions::offers(const std::string& actionId) const {
    // An id must be well formed and also be among the ids last given to offer.
    return isHostActionId(actionId) && actionIds_.contains(actionId);
}

JSONValue::Object
detail::ControllerHostActions::hostActionInput(const std::string& optionID) const {
    // A missing workflow or step id is sent as an empty string.
    return JSONValue::Object{{"workflowId", help_.published().activeWorkflowID.value_or("")},
                             {"stepId", help_.published().activeWorkflowStepID.value_or("")},
                             {"optionId", optionID}};
}

void detail::ControllerHostActions::requestHostAction(
    const VelmoraWidgetContentWorkflowOption& option) {
    // Each refusal below returns without a trace; no error is published.
    if (!option.hostActionId || !offers(*option.hostActionId)) {
        return;
    }
    const std::string actionID = *option.hostActionId;
    // A request can be served only by a callback or by a handler for this action, and the callback
    // takes precedence below.
    if (!onEvent_ && !handlers_.contains(actionID)) {
        return;
    }
    // Choosing a second option while a request is pending does nothing.
    if (!pending_.empty()) {
        return; // one request at a time
    }
    std::optional<VelmoraHostActionRequest> request;
    try {
        request.emplace(VelmoraHostActionRequestOptions{.requestId = newRequestId(),
                                                        .actionId = actionID,
                                                        .context = context_,
                                                        .input = hostActionInput(option.id)});
    } catch (const VelmoraError&) {
        // The context and the option together exceed what may cross to the host: like any
        // action that cannot be requested, the option does nothing.
        return;
    }
    const std::string requestId = request->requestId();
    // The entry goes in before anything is published or sent, so an answer given from inside the
    // callback finds it.
    pending_.emplace(requestId, Pending{actionID, std::nullopt, std::nullopt});
    // Publishes the active id, clears the last result and shows the executing state, all before
    // the host is called.
    core_.publish(VelmoraWidgetProperty::activeHostActionRequestId,
                  published_.activeHostActionRequestId, std::optional(requestId));
    actions_.publishActionInFlight();
    core_.publish(VelmoraWidgetProperty::hostActionResult, published_.hostActionResult,
                  std::optional<VelmoraHostActionResult>());
    core_.publish(VelmoraWidgetProperty::hostActionResultActionID,
                  published_.hostActionResultActionID, std::optional<std::string>());
    conversation_.showExecutingAction();

    if (const auto callback = onEvent_) {
        // The host may answer (or cancel) from inside its callback. A callback that throws has
        // failed the action, as a failing handler does.
        try {
            callback(VelmoraEvent(event::hostActionRequested{*request}));
        } catch (...) {
            // completeIfPending is used because the callback may already have completed or
            // cancelled the request before it threw.
            completeIfPending(VelmoraHostActionCompletion{
                requestId, actionID, failedResult("host_action_failed", false)});
        }
    } else if (const auto handler = handlers_.find(actionID); handler != handlers_.end()) {
        // The handler and the request are copied into the task. Its slot is filled only if the
        // request is still pending once startTask returns.
        auto task = core_.startTask(
            [weak = core_.weakFor(*this), run = handler->second, request = *request] {
                return runHostActionHandler(weak, run, request);
            });
        if (const auto entry = pending_.find(requestId); entry != pending_.end()) {
            entry->second.handlerTask = std::move(task);
        }
    }
    // No timeout starts for a request that has already ended, such as one the callback answered at
    // once.
    if (const auto entry = pending_.find(requestId); entry != pending_.end()) {
        entry->second.timeoutTask =
            core_.startTask([weak = core_.weakFor(*this), clock = core_.clock(), requestId] {
                return runHostActionTimeout(weak, clock, requestId);
            });
    }
}

asio::awaitable<void> detail::ControllerHostActions::runHostActionHandler(
    std::weak_ptr<detail::ControllerHostActions> weak, VelmoraHostActionHandler handler,
    VelmoraHostActionRequest request) {
    // The controller is held weakly while the host's handler runs: a handler that never answers
    // must not keep a dropped widget alive.
    std::optional<VelmoraHostActionResult> result;
    // A handler error other than cancellation leaves `result` empty, which becomes
    // host_action_failed below; a cancellation ends the task with nothing published.
    try {
        result = co_await handler(request);
    } catch (...) {
        if (isCancellation(std::current_exception())) {
            co_return;
        }
    }
    // Drops the result when the part is gone or the request was already ended by a completion, the
    // timeout or a cancellation.
    const auto self = weak.lock();
    const auto entry =
        self ? self->pending_.find(request.requestId()) : decltype(self->pending_.end()){};
    if (!self || entry == self->pending_.end()) {
        co_return;
    }
    // This task is ending by itself: completing the request has no need to cancel it.
    entry->second.handlerTask.reset();
    // A result that fails validation becomes host_action_invalid_result instead of being thrown.
    if (!result) {
        result = failedResult("host_action_failed", false);
    } else {
        try {
            VelmoraHostActionCodec::validateResult(*result);
        } catch (const VelmoraError&) {
            result = failedResult("host_action_invalid_result", false);
        }
    }
    // completeIfPending repeats complete's checks, including validation, on the result built here.
    self->completeIfPending(
        VelmoraHostActionCompletion{request.requestId(), request.actionId(), std::move(*result)});
}

asio::awaitable<void> detail::ControllerHostActions::runHostActionTimeout(
    std::weak_ptr<detail::ControllerHostActions> weak, std::shared_ptr<VelmoraWidgetClock> clock,
    std::string requestId) {
    try {
        // Any exception during the sleep, cancellation included, ends the timeout quietly.
        co_await clock->sleep(kHostActionTimeout);
    } catch (...) {
        co_return; // the request ended first
    }
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    const auto it = self->pending_.find(requestId);
    if (it == self->pending_.end()) {
        co_return;
    }
    // The entry is moved out and erased before anything is published, so a re-entering call from
    // an observer or the callback no longer finds it.
    Pending entry = std::move(it->second);
    self->pending_.erase(it);
    // This timeout is the running task, so only the handler task is cancelled.
    if (entry.handlerTask) {
        entry.handlerTask->cancel();
    }
    auto& published = self->published_;
    self->core_.publish(VelmoraWidgetProperty::activeHostActionRequestId,
                        published.activeHostActionRequestId, std::optional<std::string>());
    self->actions_.publishActionInFlight();
    // The timeout is published as a retryable host_action_timeout failure, attributed to the
    // request's action.
    self->core_.publish(VelmoraWidgetProperty::hostActionResult, published.hostActionResult,
                        std::optional(failedResult("host_action_timeout", true)));
    self->core_.publish(VelmoraWidgetProperty::hostActionResultActionID,
                        published.hostActionResultActionID, std::optional(entry.actionID));
    self->conversation_.endExecutingAction();
    // The host is told the request was cancelled, and a throwing callback is ignored.
    if (const auto callback = self->onEvent_) {
        try {
            callback(VelmoraEvent(event::hostActionCancelled{requestId}));
        } catch (...) {
            // The request has ended either way.
        }
    }
}

void VelmoraWidgetController::setHostActionHandler(VelmoraHostActionHandler handler,
                                                   const std::string& actionId) {
    core_->hostActions().setHandler(actionId, std::move(handler));
}

bool VelmoraWidgetController::isHostActionAvailable(
    const std::optional<std::string>& actionId) const {
    return core_->hostActions().isAvailable(actionId);
}

VelmoraHostActionResult
VelmoraWidgetController::completeHostAction(const VelmoraHostActionCompletion& completion) {
    const auto self = core_->shared_from_this();
    return core_->hostActions().complete(completion);
}

bool VelmoraWidgetController::completeHostActionIfPending(
    const VelmoraHostActionCompletion& completion) {
    const auto self = core_->shared_from_this();
    return core_->hostActions().completeIfPending(completion);
}

void VelmoraWidgetController::cancelHostActionsForIdentityChange() {
    const auto self = core_->shared_from_this();
    core_->hostActions().cancelHostActions();
}

void detail::ControllerHostActions::offer(const std::vector<std::string>& actionIds,
                                          JSONValue::Object context) {
    // Replaces the offered set; registered handlers and pending requests are left as they are,
    // though offers now gates them.
    actionIds_ = {actionIds.begin(), actionIds.end()};
    context_ = std::move(context);
}

void detail::ControllerHostActions::setHandler(const std::string& actionId,
                                               VelmoraHostActionHandler handler) {
    // A handler for an id that is not offered is dropped, and an empty handler removes the
    // registration.
    if (!offers(actionId)) {
        return;
    }
    if (handler) {
        handlers_.insert_or_assign(actionId, std::move(handler));
    } else {
        handlers_.erase(actionId);
    }
}

bool detail::ControllerHostActions::isAvailable(const std::optional<std::string>& actionId) const {
    // True only for an offered id that the host can serve, through the callback for any such id or
    // through a handler for this one; no id gives false.
    return actionId && offers(*actionId) && (onEvent_ || handlers_.contains(*actionId));
}

VelmoraHostActionResult
detail::ControllerHostActions::complete(const VelmoraHostActionCompletion& completion) {
    // Throws and leaves the request pending when the id is unknown, the action does not match or
    // the result fails validation; only a valid completion ends it.
    const auto it = pending_.find(completion.requestId);
    if (it == pending_.end()) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                           "Host action request is no longer pending.");
    }
    if (it->second.actionID != completion.actionId) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                           "Host action ID does not match the pending request.");
    }
    VelmoraHostActionCodec::validateResult(completion.result);
    Pending entry = std::move(it->second);
    pending_.erase(it);
    // Cancels the timeout and any handler task; a handler that finished by itself has already
    // cleared its own slot, so it is not cancelled.
    detail::cancelAndClear({&entry.timeoutTask, &entry.handlerTask});
    core_.publish(VelmoraWidgetProperty::hostActionResult, published_.hostActionResult,
                  std::optional(completion.result));
    core_.publish(VelmoraWidgetProperty::hostActionResultActionID,
                  published_.hostActionResultActionID, std::optional(completion.actionId));
    // Recomputes the active request from what is still pending rather than just clearing it.
    updateHostActionLoadingState();
    return completion.result;
}

bool detail::ControllerHostActions::completeIfPending(
    const VelmoraHostActionCompletion& completion) {
    const auto it = pending_.find(completion.requestId);
    // Checked here first so these mismatches return false without a throw; only a validation
    // failure goes through the catch.
    if (it == pending_.end() || it->second.actionID != completion.actionId) {
        return false;
    }
    try {
        complete(completion);
        return true;
    } catch (const VelmoraError&) {
        return false;
    }
}

void detail::ControllerHostActions::updateHostActionLoadingState() {
    // The active id becomes the first entry left in `pending_`, or none when nothing is pending.
    core_.publish(
        VelmoraWidgetProperty::activeHostActionRequestId, published_.activeHostActionRequestId,
        pending_.empty() ? std::optional<std::string>() : std::optional(pending_.begin()->first));
    actions_.publishActionInFlight();
    // The executing state ends only once nothing is pending.
    if (pending_.empty()) {
        conversation_.endExecutingAction();
    }
}

void detail::ControllerHostActions::cancelHostActions() {
    std::vector<std::string> requestIds;
    // Taken out first, so a callback below that re-enters finds nothing pending.
    auto pending = std::move(pending_);
    // A moved-from container is left valid but unspecified, so it is cleared to be sure it is
    // empty.
    pending_.clear();
    for (auto& [requestId, entry] : pending) {
        requestIds.push_back(requestId);
        // Every request's timeout and handler tasks are cancelled before anything is published.
        detail::cancelAndClear({&entry.timeoutTask, &entry.handlerTask});
    }
    // The published state is reset, last result included, even when nothing was pending.
    core_.publish(VelmoraWidgetProperty::activeHostActionRequestId,
                  published_.activeHostActionRequestId, std::optional<std::string>());
    actions_.publishActionInFlight();
    core_.publish(VelmoraWidgetProperty::hostActionResult, published_.hostActionResult,
                  std::optional<VelmoraHostActionResult>());
    core_.publish(VelmoraWidgetProperty::hostActionResultActionID,
                  published_.hostActionResultActionID, std::optional<std::string>());
    conversation_.endExecutingAction();
    // The host hears of each cancellation, one event per request, only after all state has been
    // reset, and a throwing callback does not stop the remaining events.
    for (const auto& requestId : requestIds) {
        // Read again for each: the host may change its callback from inside it.
        if (const auto callback = onEvent_) {
            try {
                callback(VelmoraEvent(event::hostActionCancelled{requestId}));
            } catch (...) {
                // The request has ended either way; closing or resetting goes on.
            }
        }
    }
}

} // namespace velmora
