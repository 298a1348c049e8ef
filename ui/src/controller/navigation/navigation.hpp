#pragma once

#include "velmora/error.hpp"
#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller_types.hpp"
#include "velmora/widget_configuration.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::detail {

class ControllerFacilities;
class ControllerConversation;
class ControllerHelp;
class ControllerVoice;

/// The widget configuration, the published navigation state it brings, and the screen shown:
/// their loads, the initial navigation a host asked for and what it still waits for. Besides the
/// core's shared facilities it uses the conversation (a load waits for a running send and asks
/// for the reconciliation), help (whose content a navigation that offers help loads, and whose
/// selection a screen change clears) and voice (prepared once the service's flags are known).
class ControllerNavigation {
public:
    ControllerNavigation(ControllerFacilities& core, ControllerConversation& conversation,
                         ControllerHelp& help, ControllerVoice& voice)
        : core_(core), conversation_(conversation), help_(help), voice_(voice) {}
    /// Cancels the configuration and published-state loads.
    ~ControllerNavigation();
    ControllerNavigation(const ControllerNavigation&) = delete;
    ControllerNavigation& operator=(const ControllerNavigation&) = delete;

    struct Published {
        bool isLoadingConfiguration = false;
        VelmoraWidgetViewMode screen = VelmoraWidgetViewMode::home;
        bool messagesAvailable = false;
        bool helpAvailable = false;
        bool navigationReady = false;
        std::optional<VelmoraWidgetAvailability> availability;
        std::optional<std::string> workspacePublicName;
        bool isInitialNavigationResolved = true;
        std::optional<VelmoraError> configurationError;
    };
    const Published& published() const { return published_; }
    bool configurationLoaded() const { return configurationLoaded_; }

    /// What the host handed in, stored unpublished: whether the configuration is loaded, and
    /// the navigation (from the prepared state when there is one).
    void seed(bool configurationLoaded, const std::optional<VelmoraWidgetNavigation>& navigation,
              const std::optional<VelmoraWidgetPreparedState>& preparedState);

    // Loads.
    void loadConfigurationIfNeeded();
    /// Opening: the published state is read again (and counts as unknown until a navigation
    /// is known).
    void reloadPublishedState();
    /// Makes running loads stale; the next opening or return to the foreground loads by itself.
    void makeLoadsStale();
    /// Cancels both loads.
    void stopLoads();
    /// A configuration load that gave up to a send or retry asks again when that ends.
    void loadWhatWaitedForTheSend();
    /// Takes the navigation the service publishes; the one in force never changes once known.
    void adoptNavigation(const VelmoraWidgetNavigation& navigation);

    // Screens.
    /// The host's wish for the first screen (and a help article), settled once the facts it
    /// waits for are known.
    void requestInitialScreen(std::optional<VelmoraWidgetViewMode> view,
                              std::optional<std::string> articleID);
    /// The user's choice of screen; it wins over a later settling of the initial screen.
    void chooseScreen(VelmoraWidgetViewMode target);
    void showScreen(VelmoraWidgetViewMode screen);
    /// Shows `screen` for the screen a host or the user asked for, which is then settled.
    void showRequestedScreen(VelmoraWidgetViewMode screen);
    /// The initial navigation is resolved: nothing later overrides the screen.
    void settleInitialScreen();
    /// Refuses help when the navigation does not offer it: error, home screen, request settled.
    void rejectUnavailableHelpNavigation();

    // The help screen or article asked for before help could show.
    bool helpIsRequested() const { return pendingScreen_ == VelmoraWidgetViewMode::help; }
    bool screenIsRequested() const { return pendingScreen_.has_value(); }
    bool articleIsRequested() const { return pendingArticleID_.has_value(); }
    /// Asks for the help screen showing `articleID`, opened once help content is there.
    void requestArticle(std::string articleID);
    /// The article asked for, which stops being asked for.
    std::optional<std::string> takeRequestedArticle();
    void dropRequestedArticle() { pendingArticleID_.reset(); }
    /// Neither a screen nor an article is asked for any more.
    void dropRequests();

private:
    /// `lifecycle` is the generation the load captured.
    bool configurationLoadIsCurrent(std::int64_t lifecycle) const;
    boost::asio::awaitable<void> runConfigurationLoad(std::int64_t lifecycle, VelmoraMainTask task);
    void releaseConfigurationLoad(const VelmoraMainTask& task);
    /// Forgets the last load's failure (and its `error`, unless something else failed since).
    void clearConfigurationFailure();
    void showHomeUntilConfigured();
    /// A load that other work made stale while the widget stayed open asks again: at once, or
    /// when the running send or retry ends.
    void loadStaleConfigurationAgain(std::int64_t lifecycle);
    void loadPublishedConfigurationState();
    boost::asio::awaitable<void> runPublishedStateLoad(std::int64_t published);
    /// Publishes what a load read: the navigation, the availability and the workspace's name.
    void adoptPublishedState(const std::optional<VelmoraWidgetNavigation>& navigation,
                             std::optional<VelmoraWidgetAvailability> availability,
                             std::optional<std::string> workspaceName);
    /// Settles a pending initial screen once the facts it waits for are known.
    void reconcileInitialScreen();

    ControllerFacilities& core_;
    ControllerConversation& conversation_;
    ControllerHelp& help_;
    ControllerVoice& voice_;

    Published published_;
    std::optional<VelmoraWidgetNavigation> configuredNavigation_;
    bool configurationLoaded_ = false;
    std::optional<VelmoraMainTask> configurationTask_;
    /// A configuration load gave up to a send or retry; its finishing step asks again.
    bool configurationLoadWanted_ = false;
    std::optional<VelmoraMainTask> publishedStateTask_;
    bool publishedStateLoaded_ = false;
    std::int64_t publishedStateGeneration_ = 0;
    /// The initial screen a host asked for, until the facts it waits for are known.
    std::optional<VelmoraWidgetViewMode> pendingScreen_;
    std::optional<std::string> pendingArticleID_;
    bool initialScreenResolved_ = false;
};

} // namespace velmora::detail
