#include "controller/widget_controller_core.hpp"

#include <utility>

// The published state of the help screen.

namespace velmora {

const VelmoraWidgetContentState& VelmoraWidgetController::content() const {
    return core_->help_.content;
}

const std::string& VelmoraWidgetController::helpQuery() const {
    return core_->help_.helpQuery;
}

const std::optional<std::string>& VelmoraWidgetController::activeFAQID() const {
    return core_->help_.activeFAQID;
}

const std::optional<std::string>& VelmoraWidgetController::activeWorkflowID() const {
    return core_->help_.activeWorkflowID;
}

const std::optional<std::string>& VelmoraWidgetController::activeWorkflowStepID() const {
    return core_->help_.activeWorkflowStepID;
}

const std::optional<VelmoraError>& VelmoraWidgetController::helpError() const {
    return core_->help_.helpError;
}

} // namespace velmora
