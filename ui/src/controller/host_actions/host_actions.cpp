#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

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

constexpr std::chrono::seconds kHostActionTimeout{30};

/// An answer the controller makes up itself.
VelmoraHostActionResult failedResult(std::string code, bool retryable) {
    return VelmoraHostActionResult{false, VelmoraHostActionStatus::failed, std::nullopt,
                                   std::move(code), retryable};
}

/// "har_" and 32 lower-case hexadecimal digits.
std::string newRequestId() {
    std::string id = "har_";
    for (const char c : detail::uuidString()) {
        if (c != '-') {
            id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return id;
}

} // namespace

JSONValue::Object
detail::ControllerHostActions::hostActionInput(const std::string& optionID) const {
    return JSONValue::Object{{"workflowId", help_.activeWorkflowID.value_or("")},
                             {"stepId", help_.activeWorkflowStepID.value_or("")},
                             {"optionId", optionID}};
}

void detail::ControllerHostActions::requestHostAction(
    const VelmoraWidgetContentWorkflowOption& option) {
    if (!option.hostActionId || !hostActionIds.contains(*option.hostActionId)) {
        return;
    }
    const std::string actionID = *option.hostActionId;
    if (!onHostActionEvent && !hostActionHandlers.contains(actionID)) {
        return;
    }
    if (!pendingHostActions.empty()) {
        return; // one request at a time
    }
    std::optional<VelmoraHostActionRequest> request;
    try {
        request.emplace(newRequestId(), actionID, configuredHostActionContext,
                        hostActionInput(option.id));
    } catch (const VelmoraError& e) {
        // The context and the option together exceed what may cross to the host: nothing is
        // sent, and the reason is shown.
        core_.setError(e);
        return;
    }
    const std::string requestId = request->requestId();
    pendingHostActions.emplace(
        requestId, detail::ControllerHostActions::Pending{actionID, std::nullopt, std::nullopt});
    core_.publish(VelmoraWidgetProperty::activeHostActionRequestId, activeHostActionRequestId,
                  std::optional(requestId));
    actions_.publishActionInFlight();
    core_.publish(VelmoraWidgetProperty::hostActionResult, hostActionResult,
                  std::optional<VelmoraHostActionResult>());
    core_.publish(VelmoraWidgetProperty::hostActionResultActionID, hostActionResultActionID,
                  std::optional<std::string>());
    core_.publish(VelmoraWidgetProperty::loadingState, conversation_.loadingState,
                  VelmoraLoadingState::executingAction);

    if (const auto callback = onHostActionEvent) {
        // The host may answer (or cancel) from inside its callback. A callback that throws has
        // failed the action, as a failing handler does.
        try {
            callback(VelmoraEvent(event::hostActionRequested{*request}));
        } catch (...) {
            core_.owner().completeHostActionIfPending(VelmoraHostActionCompletion{
                requestId, actionID, failedResult("host_action_failed", false)});
        }
    } else if (const auto handler = hostActionHandlers.find(actionID);
               handler != hostActionHandlers.end()) {
        auto task = core_.startTask(
            [weak = core_.weakFor(*this), run = handler->second, request = *request] {
                return runHostActionHandler(weak, run, request);
            });
        if (const auto entry = pendingHostActions.find(requestId);
            entry != pendingHostActions.end()) {
            entry->second.handlerTask = std::move(task);
        }
    }
    if (const auto entry = pendingHostActions.find(requestId); entry != pendingHostActions.end()) {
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
    try {
        result = co_await handler(request);
    } catch (...) {
        if (isCancellation(std::current_exception())) {
            co_return;
        }
    }
    const auto self = weak.lock();
    const auto entry = self ? self->pendingHostActions.find(request.requestId())
                            : decltype(self->pendingHostActions.end()){};
    if (!self || entry == self->pendingHostActions.end()) {
        co_return;
    }
    // This task is ending by itself: completing the request has no need to cancel it.
    entry->second.handlerTask.reset();
    if (!result) {
        result = failedResult("host_action_failed", false);
    } else {
        try {
            VelmoraHostActionCodec::validateResult(*result);
        } catch (const VelmoraError&) {
            result = failedResult("host_action_invalid_result", false);
        }
    }
    self->core_.owner().completeHostActionIfPending(
        VelmoraHostActionCompletion{request.requestId(), request.actionId(), std::move(*result)});
}

asio::awaitable<void> detail::ControllerHostActions::runHostActionTimeout(
    std::weak_ptr<detail::ControllerHostActions> weak, std::shared_ptr<VelmoraWidgetClock> clock,
    std::string requestId) {
    try {
        co_await clock->sleep(kHostActionTimeout);
    } catch (...) {
        co_return; // the request ended first
    }
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    const auto it = self->pendingHostActions.find(requestId);
    if (it == self->pendingHostActions.end()) {
        co_return;
    }
    detail::ControllerHostActions::Pending entry = std::move(it->second);
    self->pendingHostActions.erase(it);
    if (entry.handlerTask) {
        entry.handlerTask->cancel();
    }
    self->core_.publish(VelmoraWidgetProperty::activeHostActionRequestId,
                        self->activeHostActionRequestId, std::optional<std::string>());
    self->actions_.publishActionInFlight();
    self->core_.publish(VelmoraWidgetProperty::hostActionResult, self->hostActionResult,
                        std::optional(failedResult("host_action_timeout", true)));
    self->core_.publish(VelmoraWidgetProperty::hostActionResultActionID,
                        self->hostActionResultActionID, std::optional(entry.actionID));
    if (self->conversation_.loadingState == VelmoraLoadingState::executingAction) {
        self->core_.publish(VelmoraWidgetProperty::loadingState, self->conversation_.loadingState,
                            VelmoraLoadingState::idle);
    }
    if (const auto callback = self->onHostActionEvent) {
        try {
            callback(VelmoraEvent(event::hostActionCancelled{requestId}));
        } catch (...) {
            // The request has ended either way.
        }
    }
}

void VelmoraWidgetController::setHostActionHandler(VelmoraHostActionHandler handler,
                                                   const std::string& actionId) {
    if (!core_->hostActions().hostActionIds.contains(actionId)) {
        return;
    }
    if (handler) {
        core_->hostActions().hostActionHandlers.insert_or_assign(actionId, std::move(handler));
    } else {
        core_->hostActions().hostActionHandlers.erase(actionId);
    }
}

bool VelmoraWidgetController::isHostActionAvailable(
    const std::optional<std::string>& actionId) const {
    return actionId && core_->hostActions().hostActionIds.contains(*actionId) &&
           (core_->hostActions().onHostActionEvent ||
            core_->hostActions().hostActionHandlers.contains(*actionId));
}

VelmoraHostActionResult
VelmoraWidgetController::completeHostAction(const VelmoraHostActionCompletion& completion) {
    const auto self = core_->shared_from_this();
    const auto it = core_->hostActions().pendingHostActions.find(completion.requestId);
    if (it == core_->hostActions().pendingHostActions.end()) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                           "Host action request is no longer pending.");
    }
    if (it->second.actionID != completion.actionId) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                           "Host action ID does not match the pending request.");
    }
    VelmoraHostActionCodec::validateResult(completion.result);
    detail::ControllerHostActions::Pending entry = std::move(it->second);
    core_->hostActions().pendingHostActions.erase(it);
    detail::cancelAndClear({&entry.timeoutTask, &entry.handlerTask});
    core_->publish(VelmoraWidgetProperty::hostActionResult, core_->hostActions().hostActionResult,
                   std::optional(completion.result));
    core_->publish(VelmoraWidgetProperty::hostActionResultActionID,
                   core_->hostActions().hostActionResultActionID,
                   std::optional(completion.actionId));
    core_->hostActions().updateHostActionLoadingState();
    return completion.result;
}

bool VelmoraWidgetController::completeHostActionIfPending(
    const VelmoraHostActionCompletion& completion) {
    const auto it = core_->hostActions().pendingHostActions.find(completion.requestId);
    if (it == core_->hostActions().pendingHostActions.end() ||
        it->second.actionID != completion.actionId) {
        return false;
    }
    try {
        completeHostAction(completion);
        return true;
    } catch (const VelmoraError&) {
        return false;
    }
}

void VelmoraWidgetController::cancelHostActionsForIdentityChange() {
    const auto self = core_->shared_from_this();
    core_->hostActions().cancelHostActions();
}

void detail::ControllerHostActions::updateHostActionLoadingState() {
    core_.publish(VelmoraWidgetProperty::activeHostActionRequestId, activeHostActionRequestId,
                  pendingHostActions.empty() ? std::optional<std::string>()
                                             : std::optional(pendingHostActions.begin()->first));
    actions_.publishActionInFlight();
    if (pendingHostActions.empty() &&
        conversation_.loadingState == VelmoraLoadingState::executingAction) {
        core_.publish(VelmoraWidgetProperty::loadingState, conversation_.loadingState,
                      VelmoraLoadingState::idle);
    }
}

void detail::ControllerHostActions::cancelHostActions() {
    std::vector<std::string> requestIds;
    // Taken out first, so a callback below that re-enters finds nothing pending.
    auto pending = std::move(pendingHostActions);
    pendingHostActions.clear();
    for (auto& [requestId, entry] : pending) {
        requestIds.push_back(requestId);
        detail::cancelAndClear({&entry.timeoutTask, &entry.handlerTask});
    }
    core_.publish(VelmoraWidgetProperty::activeHostActionRequestId, activeHostActionRequestId,
                  std::optional<std::string>());
    actions_.publishActionInFlight();
    core_.publish(VelmoraWidgetProperty::hostActionResult, hostActionResult,
                  std::optional<VelmoraHostActionResult>());
    core_.publish(VelmoraWidgetProperty::hostActionResultActionID, hostActionResultActionID,
                  std::optional<std::string>());
    if (conversation_.loadingState == VelmoraLoadingState::executingAction) {
        core_.publish(VelmoraWidgetProperty::loadingState, conversation_.loadingState,
                      VelmoraLoadingState::idle);
    }
    for (const auto& requestId : requestIds) {
        // Read again for each: the host may change its callback from inside it.
        if (const auto callback = onHostActionEvent) {
            try {
                callback(VelmoraEvent(event::hostActionCancelled{requestId}));
            } catch (...) {
                // The request has ended either way; closing or resetting goes on.
            }
        }
    }
}

} // namespace velmora
