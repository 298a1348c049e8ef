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

/// The id of the FAQ entry of `content` that `articleID` names, as the content spells it; none
/// when no entry has it. Ids are texts: one asked for in another spelling names the same entry.
std::optional<std::string> listedArticle(const VelmoraWidgetContentSnapshot& content,
                                         const std::string& articleID);

/// The help screen: its content and the load that fetches it, the search, the open answer and
/// the workflow the visitor walks through. Besides the core's shared facilities it uses the
/// navigation (whether help is offered, the screen and the help screen or article asked for,
/// which a content load settles) and the drafts (a prefill fills the composer).
class ControllerHelp {
public:
    ControllerHelp(ControllerFacilities& core, ControllerNavigation& navigation,
                   ControllerDrafts& drafts)
        : core_(core), navigation_(navigation), drafts_(drafts) {}
    /// Cancels the content load.
    ~ControllerHelp();
    ControllerHelp(const ControllerHelp&) = delete;
    ControllerHelp& operator=(const ControllerHelp&) = delete;

    struct Published {
        VelmoraWidgetContentState content{std::nullopt, false, std::nullopt};
        std::string helpQuery;
        std::optional<std::string> activeFAQID;
        std::optional<std::string> activeWorkflowID;
        std::optional<std::string> activeWorkflowStepID;
        std::optional<VelmoraError> helpError;
    };
    const Published& published() const { return published_; }

    // The content.
    /// Loads the help content once the navigation offers help (again when `force`).
    void loadWidgetContentIfNeeded(bool force);
    /// The user's retry: the last failure goes and the content is loaded again.
    void retryContentLoad();
    /// The navigation is known now: a help screen or article that the content, come first,
    /// left waiting for it opens (or is refused, where help is not offered).
    void navigationArrived();
    /// Stops the content load; content shown stays.
    void stopContentLoad();
    /// Shows why help cannot open, as the help error and as `error`.
    void refuse(const VelmoraError& error);

    // What the visitor does on the help screen.
    void openArticle(const std::string& articleID);
    void toggleArticle(const std::string& articleID);
    void setQuery(std::string query);
    void clearSelection();
    void startWorkflow(const std::string& workflowID,
                       const std::optional<VelmoraWidgetContentPrefill>& prefill);
    /// Moves the workflow to the step `option` leads to; an option leading nowhere is reported.
    void moveToStep(const VelmoraWidgetContentWorkflowOption& option);
    /// Turns help content's prefill into the visitor details of the next session start (and
    /// the composer text when it carries a message).
    void applyContentPrefill(const std::optional<VelmoraWidgetContentPrefill>& prefill);

private:
    boost::asio::awaitable<void> runContentLoad(std::int64_t generation);
    /// The help screen or article asked for before the content was there, now that it is.
    void openRequestedHelp();

    ControllerFacilities& core_;
    ControllerNavigation& navigation_;
    ControllerDrafts& drafts_;

    Published published_;
    std::optional<VelmoraMainTask> contentTask_;
    std::int64_t generation_ = 0;
    /// The content came before the navigation while help was asked for.
    bool helpWaitsForNavigation_ = false;
};

} // namespace velmora::detail
