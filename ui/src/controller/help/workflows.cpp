#include "controller/widget_controller_core.hpp"

#include <algorithm>

// Guided workflows of the help content: one step at a time, each option moving to another
// step, handing over to the conversation or asking the host to act. The content was validated
// when it was loaded; an option that still leads nowhere is reported, not followed.

namespace velmora {

namespace {

const VelmoraWidgetContentWorkflow* findWorkflow(const VelmoraWidgetContentSnapshot& content,
                                                 const std::string& workflowID) {
    const auto& workflows = content.behavior.workflows;
    const auto found =
        std::find_if(workflows.begin(), workflows.end(),
                     [&](const VelmoraWidgetContentWorkflow& w) { return w.id == workflowID; });
    return found == workflows.end() ? nullptr : &*found;
}

} // namespace

void VelmoraWidgetController::startWorkflow(const std::string& workflowID,
                                            std::optional<VelmoraWidgetContentPrefill> prefill) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->help().content.snapshot ||
        !core_->help().content.snapshot->behavior.enabled) {
        return;
    }
    const auto* workflow = findWorkflow(*core_->help().content.snapshot, workflowID);
    if (!workflow) {
        return;
    }
    // Copied: applying the prefill does not touch the content, but observers may.
    const std::string id = workflow->id;
    const std::string initialStep = workflow->initialStepId;
    core_->help().applyContentPrefill(prefill);
    core_->publish(VelmoraWidgetProperty::activeFAQID, core_->help().activeFAQID,
                   std::optional<std::string>());
    core_->publish(VelmoraWidgetProperty::activeWorkflowID, core_->help().activeWorkflowID,
                   std::optional(id));
    core_->publish(VelmoraWidgetProperty::activeWorkflowStepID, core_->help().activeWorkflowStepID,
                   std::optional(initialStep));
    core_->publish(VelmoraWidgetProperty::screen, core_->navigation().screen,
                   VelmoraWidgetViewMode::help);
}

void VelmoraWidgetController::selectWorkflowOption(
    const VelmoraWidgetContentWorkflowOption& option) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    if (option.action == "next-step" || option.action == "show-answer") {
        const VelmoraWidgetContentWorkflow* workflow =
            option.nextStepId && core_->help().content.snapshot && core_->help().activeWorkflowID
                ? findWorkflow(*core_->help().content.snapshot, *core_->help().activeWorkflowID)
                : nullptr;
        const bool stepExists =
            workflow && std::any_of(workflow->steps.begin(), workflow->steps.end(),
                                    [&](const VelmoraWidgetContentWorkflowStep& step) {
                                        return step.id == *option.nextStepId;
                                    });
        if (!stepExists) {
            core_->setError(VelmoraError(VelmoraErrorCode::fieldInvalid,
                                         "Published workflow transition is invalid."));
            return;
        }
        // Copied before the prefill reaches observers, who may replace the option's owner.
        const std::string nextStep = *option.nextStepId;
        core_->help().applyContentPrefill(option.prefill);
        core_->publish(VelmoraWidgetProperty::activeWorkflowStepID,
                       core_->help().activeWorkflowStepID, std::optional(nextStep));
        return;
    }
    if (option.action == "handoff") {
        if (!core_->navigation().messagesAvailable) {
            return;
        }
        core_->help().applyContentPrefill(option.prefill);
        openContact(std::nullopt);
        return;
    }
    if (option.action == "host-action") {
        core_->hostActions().requestHostAction(option);
        return;
    }
    core_->setError(
        VelmoraError(VelmoraErrorCode::fieldInvalid, "Published workflow action is invalid."));
}

} // namespace velmora
