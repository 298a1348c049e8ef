#pragma once

#include "velmora/error.hpp"
#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller_types.hpp"
#include "velmora/widget_configuration.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::detail {

/// The widget configuration, the published navigation state it brings, and the screen shown:
/// their loads, the initial navigation a host asked for and what it still waits for.
struct ControllerNavigation {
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
};

} // namespace velmora::detail
