#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"
#include "controller/work_stop.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/time/time_zone.hpp"

// Conversation forms and procedure steps. Each runs as the controller's one action task; its
// result arrives as the next conversation snapshot through the client's events, so nothing of
// a form or a procedure is kept here.
//
// `isActionInFlight` is shared with host actions. Each kind of action gives up only its own
// part of it: an action task releases the flag only while `actionTask_` still holds that
// very task, so neither a task that a close or a send left behind nor the end of a host action can
// clear the flag of an action that still runs.

namespace velmora {

namespace asio = boost::asio;

namespace {

/// A fresh key per call: a repeated tap after a failure is a new request.
std::string newIdempotencyKey() {
    std::string key = detail::uuidString();
    std::erase(key, '-');
    return key;
}

std::string cardTimeZone(const VelmoraProcedureCard& card) {
    return card.dateAvailability ? card.dateAvailability->timeZone
                                 : detail::deviceTimeZoneIdentifier();
}

/// Four ASCII digits, a hyphen and two ASCII digits; the month number itself is not checked.
bool isMonthText(const std::string& month) {
    if (month.size() != 7 || month[4] != '-') {
        return false;
    }
    for (const std::size_t i : {0, 1, 2, 3, 5, 6}) {
        if (month[i] < '0' || month[i] > '9') {
            return false;
        }
    }
    return true;
}

VelmoraProcedureActionInput cardInput(const VelmoraProcedureCard& card, std::string action,
                                      std::string value) {
    VelmoraProcedureActionInput input;
    input.action = std::move(action);
    input.value = std::move(value);
    input.idempotencyKey = newIdempotencyKey();
    input.procedureId = card.procedureId;
    input.locale = card.locale;
    input.runId = card.runId;
    input.expectedUpdatedAt = card.runUpdatedAt;
    input.stepId = card.stepId;
    input.parameterId = card.parameterId;
    input.timeZone = cardTimeZone(card);
    return input;
}

} // namespace

void detail::ControllerActions::publishActionInFlight() {
    core_.publish(VelmoraWidgetProperty::isActionInFlight, isActionInFlight_,
                  actionTask_.has_value() || hostActions_.hasPendingRequest());
}

void detail::ControllerActions::stopAction() {
    detail::cancelAndClear({&actionTask_});
    core_.publish(VelmoraWidgetProperty::isActionInFlight, isActionInFlight_, false);
}

void detail::ControllerActions::abandonAction() {
    detail::cancelAndClear({&actionTask_});
    publishActionInFlight();
}

bool detail::ControllerActions::mayStartAction() const {
    return !core_.destroyed() && core_.isOpen() && core_.isForeground() && !isActionInFlight_;
}

void detail::ControllerActions::startAction(std::string fallbackMessage, ActionCall call) {
    const std::int64_t lifecycle = core_.lifecycleGeneration();
    actionTask_ = core_.startOwnedTask([weak = core_.weakFor(*this), lifecycle,
                                        fallbackMessage = std::move(fallbackMessage),
                                        call = std::move(call)](VelmoraMainTask task) {
        return detail::whilePartLives(weak, &detail::ControllerActions::runAction, lifecycle,
                                      std::move(task), fallbackMessage, call);
    });
    publishActionInFlight();
}

asio::awaitable<void> detail::ControllerActions::runAction(std::int64_t lifecycle,
                                                           VelmoraMainTask task,
                                                           std::string fallbackMessage,
                                                           ActionCall call) {
    // `call` lives in this frame for as long as its coroutine runs.
    std::exception_ptr failure;
    try {
        co_await call(core_, lifecycle);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure) && core_.lifecycleGeneration() == lifecycle) {
        core_.setError(detail::publishedError(failure, std::move(fallbackMessage)));
    }
    if (actionTask_ == task) {
        actionTask_.reset();
        publishActionInFlight();
    }
}

void VelmoraWidgetController::submitForm(const VelmoraConversationForm& form,
                                         JSONValue::Object values) {
    const auto self = core_->shared_from_this();
    if (!core_->actions().mayStartAction()) {
        return;
    }
    core_->actions().startAction("Conversation form submission failed.",
                                 [requestId = form.requestId, values = std::move(values)](
                                     detail::ControllerFacilities& controller,
                                     std::int64_t lifecycle) -> asio::awaitable<void> {
                                     co_await controller.client()->submitConversationForm(requestId,
                                                                                          values);
                                     if (controller.lifecycleGeneration() == lifecycle &&
                                         controller.isOpen() && controller.isForeground()) {
                                         // The answer names the form only; the conversation shows
                                         // the result.
                                         co_await controller.client()->refresh();
                                     }
                                 });
}

void VelmoraWidgetController::performProcedureAction(const VelmoraProcedureCard& card,
                                                     std::string action, std::string value) {
    const auto self = core_->shared_from_this();
    if (!core_->actions().mayStartAction()) {
        return;
    }
    auto input = cardInput(card, std::move(action), std::move(value));
    if (card.commerceProvider) {
        input.nativeCommerceUi = true;
    }
    core_->actions().performProcedureInput(std::move(input));
}

void VelmoraWidgetController::requestProcedureAvailability(const VelmoraProcedureCard& card,
                                                           const std::string& month) {
    const auto self = core_->shared_from_this();
    if (!core_->actions().mayStartAction() || !card.calendarMode || !isMonthText(month)) {
        return;
    }
    core_->actions().performProcedureInput(cardInput(card, "availability", month));
}

void VelmoraWidgetController::performProcedureQuickAction(
    const VelmoraProcedureQuickAction& quickAction) {
    const auto self = core_->shared_from_this();
    if (!core_->actions().mayStartAction()) {
        return;
    }
    VelmoraProcedureActionInput input;
    input.action = "start";
    input.value = "start";
    input.idempotencyKey = newIdempotencyKey();
    input.procedureId = quickAction.procedureId;
    input.timeZone = detail::deviceTimeZoneIdentifier();
    core_->actions().performProcedureInput(std::move(input));
}

void detail::ControllerActions::performProcedureInput(VelmoraProcedureActionInput input) {
    if (!mayStartAction()) {
        return;
    }
    // No refresh afterwards: the client re-reads the conversation itself after an action.
    startAction("Procedure action failed.",
                [input = std::move(input)](detail::ControllerFacilities& controller,
                                           std::int64_t) -> asio::awaitable<void> {
                    co_await controller.client()->performProcedureAction(input);
                });
}

} // namespace velmora
