#pragma once

#include "velmora/ui/main_task.hpp"

#include <optional>

namespace velmora::detail {

/// The one conversation action that may run at a time: a form submission or a procedure step.
/// Attachments belong to the composer's draft; their checks live beside these actions.
struct ControllerActions {
    /// Published: an action runs or a host action is pending.
    bool isActionInFlight = false;
    std::optional<VelmoraMainTask> actionTask;
};

} // namespace velmora::detail
