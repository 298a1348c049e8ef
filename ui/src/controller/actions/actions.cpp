#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

#include <utility>

// Whether a conversation action (or a host action) runs.

namespace velmora {

bool VelmoraWidgetController::isActionInFlight() const {
    return core_->actions().isActionInFlight();
}

detail::ControllerActions::~ControllerActions() {
    detail::cancelAndClear({&actionTask_});
}

} // namespace velmora
