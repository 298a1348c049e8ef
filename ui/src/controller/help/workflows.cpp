/*
 * Drives guided workflows. The public controller dispatches a chosen option by its action text: it
 * moves between steps, hands over to messages, or passes a host action to the host actions part,
 * and it reports any other action as an error. Starting a workflow and moving a step both look ids
 * up canonically in the loaded content, apply the prefill before publishing, and publish the
 * content's own spelling of the ids. Starting needs enabled content; moving needs an active
 * workflow.
 */
#include "controller/widget_controller_core.hpp"
#include "detail/text/text.hpp"

#include <algorithm>

// Guided workflows of the help content: one step at a time, each option moving to another
// step, handing over to the conversation or asking the host to act. The content was validated
// when it was loaded; an option that still leads nowhere is reported, not followed.

namespace velmora {

namespace {

// Returns a pointer into the content's workflow list, which stays valid only while that snapshot
// stays published. The first canonically equal id wins, and none gives null.
const VelmoraWidgetContentWorkflow* findWorkflow(const VelmoraWidgetContentSnapshot& content,
                                                 const std::string& workflowID) {
    const auto& workflows = content.behavior.workflows;
    const auto found = std::find_if(workflows.begin(), workflows.end(),
                                    [&](const VelmoraWidgetContentWorkflow& w) {
                                        return detail::text::canonicallyEqual(w.id, workflowID);
                                    });
    return found == workflows.end() ? nullptr : &*found;
}

} // namespace

void VelmoraWidgetController::startWorkflow(const std::string& workflowID,
                                            std::optional<VelmoraWidgetContentPrefill> prefill) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->help().startWorkflow(workflowID, prefill);
}

void VelmoraWidgetController::selectWorkflowOption(
    const VelmoraWidgetContentWorkflowOption& option) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    // Action texts are matched exactly. "show-answer" is handled like "next-step" and so also
    // needs a next step id.
    if (option.action == "next-step" || option.action == "show-answer") {
        core_->help().moveToStep(option);
        return;
    }
    if (option.action == "handoff") {
        // Checked here as openContact checks it, so a handoff without messages leaves the drafts
        // untouched. openContact is then given no prefill, so the one applied here is not
        // replaced.
        if (!core_->navigation().published().messagesAvailable) {
            return;
        }
        core_->help().applyContentPrefill(option.prefill);
        openContact(std::nullopt);
        return;
    }
    // An action the host does not offer or cannot serve is dropped by the host actions part
    // without an error.
    if (option.action == "host-action") {
        core_->hostActions().requestHostAction(option);
        return;
    }
    core_->setError(
        VelmoraError(VelmoraErrorCode::fieldInvalid, "Published workflow action is invalid."));
}

void detail::ControllerHelp::startWorkflow(
    const std::string& workflowID, const std::optional<VelmoraWidgetContentPrefill>& prefill) {
    const auto& content = published_.content.snapshot;
    // Missing or disabled content, or an unknown workflow id, makes the call do nothing, with no
    // error.
    if (!content || !content->behavior.enabled) {
        return;
    }
    const auto* workflow = findWorkflow(*content, workflowID);
    if (!workflow) {
        return;
    }
    // Copied: applying the prefill does not touch the content, but observers may.
    const std::string id = workflow->id;
    const std::string initialStep = workflow->initialStepId;
    // The prefill is applied before any id is published, so observers of the workflow already find
    // the drafts filled. The open answer is closed because the workflow takes its place.
    applyContentPrefill(prefill);
    core_.publish(VelmoraWidgetProperty::activeFAQID, published_.activeFAQID,
                  std::optional<std::string>());
    core_.publish(VelmoraWidgetProperty::activeWorkflowID, published_.activeWorkflowID,
                  std::optional(id));
    core_.publish(VelmoraWidgetProperty::activeWorkflowStepID, published_.activeWorkflowStepID,
                  std::optional(initialStep));
    navigation_.showScreen(VelmoraWidgetViewMode::help);
}

void detail::ControllerHelp::moveToStep(const VelmoraWidgetContentWorkflowOption& option) {
    const auto& content = published_.content.snapshot;
    // A transition needs a next step id, content and an active workflow. When any of them is
    // missing, it is reported like an unknown step, and the step is searched only within the
    // active workflow.
    const VelmoraWidgetContentWorkflow* workflow =
        option.nextStepId && content && published_.activeWorkflowID
            ? findWorkflow(*content, *published_.activeWorkflowID)
            : nullptr;
    const VelmoraWidgetContentWorkflowStep* step = nullptr;
    if (workflow) {
        const auto found = std::find_if(workflow->steps.begin(), workflow->steps.end(),
                                        [&](const VelmoraWidgetContentWorkflowStep& candidate) {
                                            return detail::text::canonicallyEqual(
                                                candidate.id, *option.nextStepId);
                                        });
        step = found == workflow->steps.end() ? nullptr : &*found;
    }
    if (!step) {
        core_.setError(VelmoraError(VelmoraErrorCode::fieldInvalid,
                                    "Published workflow transition is invalid."));
        return;
    }
    // The step as the content spells it. Copied before the prefill reaches observers, who may
    // replace the option's owner.
    const std::string nextStep = step->id;
    // An option without a prefill leaves any earlier prefill in the drafts.
    applyContentPrefill(option.prefill);
    // Only the step changes; the workflow stays active and no answer is opened.
    core_.publish(VelmoraWidgetProperty::activeWorkflowStepID, published_.activeWorkflowStepID,
                  std::optional(nextStep));
}

} // namespace velmora
