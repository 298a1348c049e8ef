#pragma once

#include "velmora/error.hpp"
#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller_types.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::detail {

class ControllerFacilities;
class ControllerNavigation;
class ControllerDrafts;

/// The help screen: its content and the load that fetches it, the search, the open answer and
/// the workflow the visitor walks through. Besides the core's shared facilities it uses the
/// navigation (whether help is offered, the screen and the initial screen a host asked for,
/// which a content load settles) and the drafts (a workflow's prefill fills the composer).
class ControllerHelp {
public:
    ControllerHelp(ControllerFacilities& core, ControllerNavigation& navigation,
                   ControllerDrafts& drafts)
        : core_(core), navigation_(navigation), drafts_(drafts) {}

    /// Loads the help content once the navigation offers help (again when `force`).
    void loadWidgetContentIfNeeded(bool force);
    boost::asio::awaitable<void> runContentLoad(std::int64_t generation);
    /// Turns help content's prefill into the visitor details of the next session start (and
    /// the composer text when it carries a message).
    void applyContentPrefill(const std::optional<VelmoraWidgetContentPrefill>& prefill);

    /// Published.
    VelmoraWidgetContentState content{std::nullopt, false, std::nullopt};
    std::string helpQuery;
    std::optional<std::string> activeFAQID;
    std::optional<std::string> activeWorkflowID;
    std::optional<std::string> activeWorkflowStepID;
    std::optional<VelmoraError> helpError;

    std::optional<VelmoraMainTask> contentTask;
    std::int64_t generation = 0;

private:
    ControllerFacilities& core_;
    ControllerNavigation& navigation_;
    ControllerDrafts& drafts_;
};

} // namespace velmora::detail
