/*
 * Runs host-action requests from workflow options. requestHostAction checks the option, records
 * one pending entry under a fresh request id, publishes the in-flight properties and hands the
 * request to the host callback or to a handler coroutine, then starts a timeout coroutine.
 * Whichever of completeHostAction, the handler, the timeout or cancelHostActions reaches the
 * pending entry first removes it, cancels the other tasks and publishes the outcome; the others
 * then find nothing pending and stop. The pending map, the published result and its action id, and
 * the loading state are shared by all these paths.
 */
#include "controller/widget_controller_core.hpp"

#include "detail/encoding/uuid.hpp"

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

// Counted from when the request is recorded; a completion that arrives later finds nothing pending
// and is refused.
constexpr std::chrono::seconds kHostActionTimeout{30};

VelmoraError fieldInvalid(std::string message) {
    return VelmoraError(VelmoraErrorCode::fieldInvalid, std::move(message));
}

/// An answer the controller makes up itself.
VelmoraHostActionResult failedResult(std::string code, bool retryable) {
    // Never successful and carries no output; only the code and the retryable flag differ, e.g. a
    // timeout is retryable while a failing handler is not.
    return VelmoraHostActionResult{false, VelmoraHostActionStatus::failed, std::nullopt,
                                   std::move(code), retryable};
}

/// "har_" and 32 lower-case hexadecimal digits.
std::string newRequestId() {
    std::string id = "har_";
    // Hyphens are dropped and letters lower-cased, so the id has the same shape whatever case the
    // uuid string uses.
    for (const char c : detail::uuidString()) {
        if (c != '-') {
            id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return id;
}

} // namespace

// With no active workflow or step those keys hold an empty string, so the input always carries all
// three keys.
JSONValue::Object detail::WidgetControllerCore::hostActionInput(const std::string& optionID) const {
    return JSONValue::Object{{"workflowId", activeWorkflowID_.value_or("")},
                             {"stepId", activeWorkflowStepID_.value_or("")},
                             {"optionId", optionID}};
}

void detail::WidgetControllerCore::requestHostAction(
    const VelmoraWidgetContentWorkflowOption& option) {
    // An option with no host action id, or with one the widget was not configured with, does
    // nothing and publishes nothing.
    if (!option.hostActionId || !hostActionIds_.contains(*option.hostActionId)) {
        return;
    }
    const std::string actionID = *option.hostActionId;
    // There must be somewhere to send the request; this is the same test isHostActionAvailable
    // makes.
    if (!onHostActionEvent_ && !hostActionHandlers_.contains(actionID)) {
        return;
    }
    // A second request while one is pending is dropped, not queued.
    if (!pendingHostActions_.empty()) {
        return; // one request at a time
    }
    std::optional<VelmoraHostActionRequest> request;
    try {
        request.emplace(newRequestId(), actionID, configuredHostActionContext_,
                        hostActionInput(option.id));
    } catch (const VelmoraError& e) {
        // The context and the option together exceed what may cross to the host: nothing is
        // sent, and the reason is shown.
        setError(e);
        return;
    }
    const std::string requestId = request->requestId();
    // Recorded before the callback runs, so an answer given from inside the callback finds the
    // request pending.
    pendingHostActions_.emplace(requestId, PendingHostAction{actionID, std::nullopt, std::nullopt});
    // Observers learn of the request before the host does.
    publish(VelmoraWidgetProperty::activeHostActionRequestId, activeHostActionRequestId_,
            std::optional(requestId));
    publishActionInFlight();
    // Clearing the earlier result and its action id means observers never see an old answer next
    // to a new request.
    publish(VelmoraWidgetProperty::hostActionResult, hostActionResult_,
            std::optional<VelmoraHostActionResult>());
    publish(VelmoraWidgetProperty::hostActionResultActionID, hostActionResultActionID_,
            std::optional<std::string>());
    publish(VelmoraWidgetProperty::loadingState, loadingState_,
            VelmoraLoadingState::executingAction);

    if (const auto callback = onHostActionEvent_) {
        // The host may answer (or cancel) from inside its callback. A callback that throws has
        // failed the action, as a failing handler does.
        try {
            callback(VelmoraEvent(event::hostActionRequested{*request}));
        } catch (...) {
            // The if-pending form is used because the callback may already have completed or
            // cancelled the request before throwing; then this does nothing.
            completeHostActionIfPending(VelmoraHostActionCompletion{
                requestId, actionID, failedResult("host_action_failed", false)});
        }
    } else if (const auto handler = hostActionHandlers_.find(actionID);
               handler != hostActionHandlers_.end()) {
        // The handler and a copy of the request are captured by value, so the task does not rely
        // on the option or this local request after the call returns.
        auto task = startTask([weak = weak_from_this(), run = handler->second, request = *request] {
            return runHostActionHandler(weak, run, request);
        });
        // The entry is found again instead of reused, so no task is stored into a request that has
        // already ended.
        if (const auto entry = pendingHostActions_.find(requestId);
            entry != pendingHostActions_.end()) {
            entry->second.handlerTask = std::move(task);
        }
    }
    // No timeout is started when the request already ended inside the callback, e.g. a host that
    // answered at once.
    if (const auto entry = pendingHostActions_.find(requestId);
        entry != pendingHostActions_.end()) {
        entry->second.timeoutTask = startTask([weak = weak_from_this(), clock = clock_, requestId] {
            return runHostActionTimeout(weak, clock, requestId);
        });
    }
}

asio::awaitable<void>
detail::WidgetControllerCore::runHostActionHandler(std::weak_ptr<detail::WidgetControllerCore> weak,
                                                   VelmoraHostActionHandler handler,
                                                   VelmoraHostActionRequest request) {
    // The controller is held weakly while the host's handler runs: a handler that never answers
    // must not keep a dropped widget alive.
    std::optional<VelmoraHostActionResult> result;
    try {
        // A handler that throws anything but cancellation leaves result empty, which becomes a
        // non-retryable failure below.
        result = co_await handler(request);
    } catch (...) {
        if (isCancellation(std::current_exception())) {
            // Cancellation means completion, timeout or cancelHostActions already removed the
            // request, so there is nothing to report.
            co_return;
        }
    }
    const auto self = weak.lock();
    // The default iterator is only taken when the controller is gone, and the check below tests
    // self before comparing it.
    const auto entry = self ? self->pendingHostActions_.find(request.requestId())
                            : decltype(self->pendingHostActions_.end()){};
    // The request may have ended by timeout or cancellation while the handler ran.
    if (!self || entry == self->pendingHostActions_.end()) {
        co_return;
    }
    // This task is ending by itself: completing the request has no need to cancel it.
    entry->second.handlerTask.reset();
    if (!result) {
        result = failedResult("host_action_failed", false);
    } else {
        try {
            // A result the codec rejects is replaced, so observers see only valid results or one
            // the controller built.
            VelmoraHostActionCodec::validateResult(*result);
        } catch (const VelmoraError&) {
            result = failedResult("host_action_invalid_result", false);
        }
    }
    // completeHostAction then cancels the timeout task and publishes the result.
    self->completeHostActionIfPending(
        VelmoraHostActionCompletion{request.requestId(), request.actionId(), std::move(*result)});
}

asio::awaitable<void>
detail::WidgetControllerCore::runHostActionTimeout(std::weak_ptr<detail::WidgetControllerCore> weak,
                                                   std::shared_ptr<VelmoraWidgetClock> clock,
                                                   std::string requestId) {
    try {
        // The sleep ends by throwing when completeHostAction or cancelHostActions cancels this
        // task.
        co_await clock->sleep(kHostActionTimeout);
    } catch (...) {
        co_return; // the request ended first
    }
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    const auto it = self->pendingHostActions_.find(requestId);
    if (it == self->pendingHostActions_.end()) {
        co_return;
    }
    // Moved out and erased before publishing, so observers and the host callback see nothing
    // pending and a late handler answer is refused.
    PendingHostAction entry = std::move(it->second);
    self->pendingHostActions_.erase(it);
    if (entry.handlerTask) {
        // The handler may still be awaiting the host; cancelling it makes runHostActionHandler
        // return without reporting.
        entry.handlerTask->cancel();
    }
    self->publish(VelmoraWidgetProperty::activeHostActionRequestId,
                  self->activeHostActionRequestId_, std::optional<std::string>());
    self->publishActionInFlight();
    self->publish(VelmoraWidgetProperty::hostActionResult, self->hostActionResult_,
                  std::optional(failedResult("host_action_timeout", true)));
    self->publish(VelmoraWidgetProperty::hostActionResultActionID, self->hostActionResultActionID_,
                  std::optional(entry.actionID));
    // Another operation may have changed the loading state meanwhile; only the state a request
    // sets is reset.
    if (self->loadingState_ == VelmoraLoadingState::executingAction) {
        self->publish(VelmoraWidgetProperty::loadingState, self->loadingState_,
                      VelmoraLoadingState::idle);
    }
    if (const auto callback = self->onHostActionEvent_) {
        try {
            // The host is told the request was cancelled rather than answered, so it can drop any
            // work for it.
            callback(VelmoraEvent(event::hostActionCancelled{requestId}));
        } catch (...) {
            // The request has ended either way.
        }
    }
}

void detail::WidgetControllerCore::setHostActionHandler(VelmoraHostActionHandler handler,
                                                        const std::string& actionId) {
    // Only ids given at construction can get a handler; others are ignored.
    if (!hostActionIds_.contains(actionId)) {
        return;
    }
    // An empty handler removes the registration, leaving the action reachable only through the
    // host callback.
    if (handler) {
        hostActionHandlers_.insert_or_assign(actionId, std::move(handler));
    } else {
        hostActionHandlers_.erase(actionId);
    }
}

bool detail::WidgetControllerCore::isHostActionAvailable(
    const std::optional<std::string>& actionId) const {
    // Mirrors the first two checks of requestHostAction; a pending request does not make this
    // false.
    return actionId && hostActionIds_.contains(*actionId) &&
           (onHostActionEvent_ || hostActionHandlers_.contains(*actionId));
}

VelmoraHostActionResult
detail::WidgetControllerCore::completeHostAction(const VelmoraHostActionCompletion& completion) {
    // Held because publish notifies observers, which may drop the host's last reference.
    const auto self = shared_from_this();
    const auto it = pendingHostActions_.find(completion.requestId);
    if (it == pendingHostActions_.end()) {
        // Thrown for a late, repeated or unknown completion; the request and published state are
        // untouched.
        throw fieldInvalid("Host action request is no longer pending.");
    }
    if (it->second.actionID != completion.actionId) {
        throw fieldInvalid("Host action ID does not match the pending request.");
    }
    // Validated before the entry is removed, so an invalid result throws and leaves the request
    // pending until a valid answer, cancellation or timeout.
    VelmoraHostActionCodec::validateResult(completion.result);
    PendingHostAction entry = std::move(it->second);
    pendingHostActions_.erase(it);
    // runHostActionHandler clears its own task before calling here, so it is not cancelled while
    // finishing.
    if (entry.timeoutTask) {
        entry.timeoutTask->cancel();
    }
    if (entry.handlerTask) {
        entry.handlerTask->cancel();
    }
    publish(VelmoraWidgetProperty::hostActionResult, hostActionResult_,
            std::optional(completion.result));
    publish(VelmoraWidgetProperty::hostActionResultActionID, hostActionResultActionID_,
            std::optional(completion.actionId));
    // With the map now empty this clears the active request id and resets executingAction.
    updateHostActionLoadingState();
    return completion.result;
}

bool detail::WidgetControllerCore::completeHostActionIfPending(
    const VelmoraHostActionCompletion& completion) {
    const auto it = pendingHostActions_.find(completion.requestId);
    // Checked here so the common stale cases return false without building and catching an
    // exception.
    if (it == pendingHostActions_.end() || it->second.actionID != completion.actionId) {
        return false;
    }
    try {
        completeHostAction(completion);
        return true;
    } catch (const VelmoraError&) {
        // Also false when the result fails validation; the request then stays pending.
        return false;
    }
}

void detail::WidgetControllerCore::cancelHostActionsForIdentityChange() {
    // Kept alive through cancelHostActions, whose publishes and callbacks may drop the last
    // outside reference.
    const auto self = shared_from_this();
    cancelHostActions();
}

void detail::WidgetControllerCore::updateHostActionLoadingState() {
    publish(VelmoraWidgetProperty::activeHostActionRequestId, activeHostActionRequestId_,
            pendingHostActions_.empty() ? std::optional<std::string>()
                                        : std::optional(pendingHostActions_.begin()->first));
    publishActionInFlight();
    // Only executingAction is undone; another loading state is left as it is.
    if (pendingHostActions_.empty() && loadingState_ == VelmoraLoadingState::executingAction) {
        publish(VelmoraWidgetProperty::loadingState, loadingState_, VelmoraLoadingState::idle);
    }
}

void detail::WidgetControllerCore::cancelHostActions() {
    std::vector<std::string> requestIds;
    // Taken out first, so a callback below that re-enters finds nothing pending.
    auto pending = std::move(pendingHostActions_);
    // A moved-from container is valid but unspecified, so clear makes sure it is empty.
    pendingHostActions_.clear();
    for (auto& [requestId, entry] : pending) {
        requestIds.push_back(requestId);
        if (entry.timeoutTask) {
            entry.timeoutTask->cancel();
        }
        if (entry.handlerTask) {
            entry.handlerTask->cancel();
        }
    }
    // Cancelling leaves no result, unlike a timeout, which publishes a failed one.
    publish(VelmoraWidgetProperty::activeHostActionRequestId, activeHostActionRequestId_,
            std::optional<std::string>());
    publishActionInFlight();
    publish(VelmoraWidgetProperty::hostActionResult, hostActionResult_,
            std::optional<VelmoraHostActionResult>());
    publish(VelmoraWidgetProperty::hostActionResultActionID, hostActionResultActionID_,
            std::optional<std::string>());
    if (loadingState_ == VelmoraLoadingState::executingAction) {
        publish(VelmoraWidgetProperty::loadingState, loadingState_, VelmoraLoadingState::idle);
    }
    // Callbacks run last, after all state is published, so one that reads the controller sees it
    // already reset.
    for (const auto& requestId : requestIds) {
        // Read again for each: the host may change its callback from inside it.
        if (const auto callback = onHostActionEvent_) {
            try {
                callback(VelmoraEvent(event::hostActionCancelled{requestId}));
            } catch (...) {
                // The request has ended either way; closing or resetting goes on.
            }
        }
    }
}

} // namespace velmora
