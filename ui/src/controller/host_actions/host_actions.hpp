#pragma once

#include "velmora/events.hpp"
#include "velmora/host_actions.hpp"
#include "velmora/json_value.hpp"
#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_clock.hpp"
#include "velmora/ui/widget_controller_types.hpp"
#include "velmora/widget_content.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::detail {

class ControllerFacilities;

/// Whether `id` has the form of a host action id: 1 to 64 of a-z, 0-9, ":", "_" and "-",
/// starting with a letter or digit. The ids a host offers are checked so; an id from the content
/// names an action only when it passes the same check, and is then compared as the plain
/// string it is, as every id of that form is.
bool isHostActionId(std::string_view id);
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

    struct Published {
        std::optional<VelmoraHostActionResult> hostActionResult;
        std::optional<std::string> hostActionResultActionID;
        std::optional<std::string> activeHostActionRequestId;
    };
    const Published& published() const { return published_; }
    bool hasPendingRequest() const { return !pending_.empty(); }
    using EventCallback = std::function<void(const VelmoraEvent&)>;
    const EventCallback& eventCallback() const { return onEvent_; }

    /// The actions the host offers and the context every request carries, stored unpublished.
    void offer(const std::vector<std::string>& actionIds, JSONValue::Object context);
    void setEventCallback(EventCallback callback) { onEvent_ = std::move(callback); }
    /// Installs (or, given none, removes) the handler of an offered action.
    void setHandler(const std::string& actionId, VelmoraHostActionHandler handler);
    bool isAvailable(const std::optional<std::string>& actionId) const;

    /// Hands a workflow option's host action to the host; an option that cannot be carried out
    /// is ignored.
    void requestHostAction(const VelmoraWidgetContentWorkflowOption& option);
    /// Delivers the answer to the pending request; throws `VelmoraError` (fieldInvalid).
    VelmoraHostActionResult complete(const VelmoraHostActionCompletion& completion);
    /// The same, answering whether the answer was taken instead of throwing.
    bool completeIfPending(const VelmoraHostActionCompletion& completion);
    /// Fails every pending request and forgets it.
    void cancelHostActions();

private:
    struct Pending {
        std::string actionID;
        std::optional<VelmoraMainTask> timeoutTask;
        std::optional<VelmoraMainTask> handlerTask;
    };

    /// Whether the host offers the action `actionId` (from the content, or the host's own).
    bool offers(const std::string& actionId) const;
    JSONValue::Object hostActionInput(const std::string& optionID) const;
    void updateHostActionLoadingState();
    static boost::asio::awaitable<void>
    runHostActionHandler(std::weak_ptr<ControllerHostActions> weak,
                         VelmoraHostActionHandler handler, VelmoraHostActionRequest request);
    static boost::asio::awaitable<void>
    runHostActionTimeout(std::weak_ptr<ControllerHostActions> weak,
                         std::shared_ptr<VelmoraWidgetClock> clock, std::string requestId);

    ControllerFacilities& core_;
    ControllerHelp& help_;
    ControllerActions& actions_;
    ControllerConversation& conversation_;

    Published published_;
    std::set<std::string> actionIds_;
    JSONValue::Object context_;
    std::map<std::string, VelmoraHostActionHandler> handlers_;
    std::map<std::string, Pending> pending_;
    EventCallback onEvent_;
};

} // namespace velmora::detail
