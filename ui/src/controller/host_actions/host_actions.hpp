#pragma once

#include "velmora/events.hpp"
#include "velmora/host_actions.hpp"
#include "velmora/json_value.hpp"
#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller_types.hpp"

#include "velmora/ui/widget_clock.hpp"
#include "velmora/widget_content.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velmora::detail {

class ControllerFacilities;
class ControllerHelp;
class ControllerActions;
class ControllerConversation;

/// Actions the host carries out for the widget: those it offers, their handlers, the requests
/// still waiting for an answer (each with its time limit) and the last answer. Besides the
/// core's shared facilities it uses help (the workflow step a request comes from), the actions
/// (whose in-flight flag a pending request shares) and the conversation (whose loading state
/// shows a host action running).
class ControllerHostActions {
public:
    ControllerHostActions(ControllerFacilities& core, ControllerHelp& help,
                          ControllerActions& actions, ControllerConversation& conversation)
        : core_(core), help_(help), actions_(actions), conversation_(conversation) {}

    /// Hands a workflow option's host action to the host; an option that cannot be carried out
    /// is ignored.
    void requestHostAction(const VelmoraWidgetContentWorkflowOption& option);
    JSONValue::Object hostActionInput(const std::string& optionID) const;
    /// Fails every pending request and forgets it.
    void cancelHostActions();
    void updateHostActionLoadingState();
    static boost::asio::awaitable<void>
    runHostActionHandler(std::weak_ptr<ControllerHostActions> weak,
                         VelmoraHostActionHandler handler, VelmoraHostActionRequest request);
    static boost::asio::awaitable<void>
    runHostActionTimeout(std::weak_ptr<ControllerHostActions> weak,
                         std::shared_ptr<VelmoraWidgetClock> clock, std::string requestId);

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

private:
    ControllerFacilities& core_;
    ControllerHelp& help_;
    ControllerActions& actions_;
    ControllerConversation& conversation_;
};

} // namespace velmora::detail
