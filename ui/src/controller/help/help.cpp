#include "controller/widget_controller_core.hpp"

#include <utility>

// The published state of the help screen.

namespace velmora {

const VelmoraWidgetContentState& VelmoraWidgetController::content() const {
    return core_->help().content;
}

const std::string& VelmoraWidgetController::helpQuery() const {
    return core_->help().helpQuery;
}

const std::optional<std::string>& VelmoraWidgetController::activeFAQID() const {
    return core_->help().activeFAQID;
}

const std::optional<std::string>& VelmoraWidgetController::activeWorkflowID() const {
    return core_->help().activeWorkflowID;
}

const std::optional<std::string>& VelmoraWidgetController::activeWorkflowStepID() const {
    return core_->help().activeWorkflowStepID;
}

const std::optional<VelmoraError>& VelmoraWidgetController::helpError() const {
    return core_->help().helpError;
}

} // namespace velmora
