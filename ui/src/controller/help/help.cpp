/*
 * Exposes the help part's published state to the controller's readers and holds the help steps
 * that only publish: setting the search text, clearing the selection, refusing help with an error,
 * and cancelling the content load on destruction. Each getter returns a reference into the help
 * part's `published()` record, so it stays valid only while that part lives.
 */
#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

#include <utility>

// The published state of the help screen, and the small steps on it.

namespace velmora {

const VelmoraWidgetContentState& VelmoraWidgetController::content() const {
    return core_->help().published().content;
}

const std::string& VelmoraWidgetController::helpQuery() const {
    return core_->help().published().helpQuery;
}

const std::optional<std::string>& VelmoraWidgetController::activeFAQID() const {
    return core_->help().published().activeFAQID;
}

const std::optional<std::string>& VelmoraWidgetController::activeWorkflowID() const {
    return core_->help().published().activeWorkflowID;
}

const std::optional<std::string>& VelmoraWidgetController::activeWorkflowStepID() const {
    return core_->help().published().activeWorkflowStepID;
}

const std::optional<VelmoraError>& VelmoraWidgetController::helpError() const {
    return core_->help().published().helpError;
}

// Cancels a content load that is still running and empties `contentTask_`.
detail::ControllerHelp::~ControllerHelp() {
    detail::cancelAndClear({&contentTask_});
}

// The error is reported twice, first as the help screen's own error and then through the core's
// general error.
void detail::ControllerHelp::refuse(const VelmoraError& error) {
    core_.publish(VelmoraWidgetProperty::helpError, published_.helpError, std::optional(error));
    core_.setError(error);
}

void detail::ControllerHelp::setQuery(std::string query) {
    core_.publish(VelmoraWidgetProperty::helpQuery, published_.helpQuery, std::move(query));
}

// Clears the open answer, the workflow and its step in that order, each as its own publish.
void detail::ControllerHelp::clearSelection() {
    core_.publish(VelmoraWidgetProperty::activeFAQID, published_.activeFAQID,
                  std::optional<std::string>());
    core_.publish(VelmoraWidgetProperty::activeWorkflowID, published_.activeWorkflowID,
                  std::optional<std::string>());
    core_.publish(VelmoraWidgetProperty::activeWorkflowStepID, published_.activeWorkflowStepID,
                  std::optional<std::string>());
}

} // namespace velmora
