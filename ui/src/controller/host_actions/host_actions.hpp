#pragma once

#include "velmora/events.hpp"
#include "velmora/host_actions.hpp"
#include "velmora/json_value.hpp"
#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller_types.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace velmora::detail {

/// Actions the host carries out for the widget: those it offers, their handlers, the requests
/// still waiting for an answer (each with its time limit) and the last answer.
struct ControllerHostActions {
    struct Pending {
        std::string actionID;
        std::optional<VelmoraMainTask> timeoutTask;
        std::optional<VelmoraMainTask> handlerTask;
    };

    /// Published.
    std::optional<VelmoraHostActionResult> hostActionResult;
    std::optional<std::string> hostActionResultActionID;
    std::optional<std::string> activeHostActionRequestId;

    std::set<std::string> hostActionIds;
    JSONValue::Object configuredHostActionContext;
    std::map<std::string, VelmoraHostActionHandler> hostActionHandlers;
    std::map<std::string, Pending> pendingHostActions;
    std::function<void(const VelmoraEvent&)> onHostActionEvent;
};

} // namespace velmora::detail
