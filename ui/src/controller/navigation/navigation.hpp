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
/// for the reconciliation), help (whose content a navigation that offers help loads) and voice
/// (prepared once the service's flags are known).
class ControllerNavigation {
public:
    ControllerNavigation(ControllerFacilities& core, ControllerConversation& conversation,
                         ControllerHelp& help, ControllerVoice& voice)
        : core_(core), conversation_(conversation), help_(help), voice_(voice) {}

    void loadConfigurationIfNeeded();
    void loadPublishedConfigurationState();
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
    boost::asio::awaitable<void> runPublishedStateLoad(std::int64_t published);
    /// Settles a pending initial screen once the facts it waits for are known.
    void reconcileInitialScreen();
    /// Refuses help when the navigation does not offer it: error, home screen, request settled.
    void rejectUnavailableHelpNavigation();

    /// Published.
    bool isLoadingConfiguration = false;
    VelmoraWidgetViewMode screen = VelmoraWidgetViewMode::home;
    bool messagesAvailable = false;
    bool helpAvailable = false;
    bool navigationReady = false;
    std::optional<VelmoraWidgetAvailability> availability;
    std::optional<std::string> workspacePublicName;
    bool isInitialNavigationResolved = true;
    std::optional<VelmoraError> configurationError;

    std::optional<VelmoraWidgetNavigation> configuredNavigation;
    bool configurationLoaded = false;
    std::optional<VelmoraMainTask> configurationTask;
    /// A configuration load gave up to a send or retry; its finishing step asks again.
    bool configurationLoadWanted = false;
    std::optional<VelmoraMainTask> publishedStateTask;
    bool publishedStateLoaded = false;
    std::int64_t publishedStateGeneration = 0;
    /// The initial screen a host asked for, until the facts it waits for are known.
    std::optional<VelmoraWidgetViewMode> pendingScreen;
    std::optional<std::string> pendingArticleID;
    bool initialScreenResolved = false;

private:
    ControllerFacilities& core_;
    ControllerConversation& conversation_;
    ControllerHelp& help_;
    ControllerVoice& voice_;
};

} // namespace velmora::detail
