/*
 * The controller's accessors read fields of the navigation part's published struct, returning
 * references for the optional ones. The part's destructor cancels and clears its two load tasks.
 * seed fills the part's state from what the host handed in before anyone observes, so nothing is
 * published for it.
 */
#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

// The published configuration and navigation state, and what the host handed in.

namespace velmora {

bool VelmoraWidgetController::isLoadingConfiguration() const {
    return core_->navigation().published().isLoadingConfiguration;
}

VelmoraWidgetViewMode VelmoraWidgetController::screen() const {
    return core_->navigation().published().screen;
}

bool VelmoraWidgetController::messagesAvailable() const {
    return core_->navigation().published().messagesAvailable;
}

bool VelmoraWidgetController::helpAvailable() const {
    return core_->navigation().published().helpAvailable;
}

bool VelmoraWidgetController::navigationReady() const {
    return core_->navigation().published().navigationReady;
}

const std::optional<VelmoraWidgetAvailability>& VelmoraWidgetController::availability() const {
    return core_->navigation().published().availability;
}

const std::optional<std::string>& VelmoraWidgetController::workspacePublicName() const {
    return core_->navigation().published().workspacePublicName;
}

bool VelmoraWidgetController::isInitialNavigationResolved() const {
    return core_->navigation().published().isInitialNavigationResolved;
}

const std::optional<VelmoraError>& VelmoraWidgetController::configurationError() const {
    return core_->navigation().published().configurationError;
}

detail::ControllerNavigation::~ControllerNavigation() {
    detail::cancelAndClear({&configurationTask_, &publishedStateTask_});
}

void detail::ControllerNavigation::seed(
    bool configurationLoaded, const std::optional<VelmoraWidgetNavigation>& navigation,
    const std::optional<VelmoraWidgetPreparedState>& preparedState) {
    // Nobody observes yet: the seeded values are stored without notifications.
    configurationLoaded_ = configurationLoaded || preparedState.has_value();
    // This is unresolved only when neither a prepared state nor a navigation is given, so seeding
    // with neither turns the struct's default of true into false.
    published_.isInitialNavigationResolved = preparedState.has_value() || navigation.has_value();
    // A prepared state's navigation wins over the separate argument: when both are given, the
    // argument is ignored.
    const auto& known = preparedState ? std::optional(preparedState->navigation) : navigation;
    if (known) {
        configuredNavigation_ = known;
        published_.messagesAvailable = known->messages;
        published_.helpAvailable = known->help;
        published_.navigationReady = true;
        // Counting the published state as loaded lets a pending messages request settle as soon as
        // the configuration is loaded too.
        publishedStateLoaded_ = true;
    }
    if (preparedState) {
        published_.availability = preparedState->availability;
        published_.workspacePublicName = preparedState->workspacePublicName;
    }
}

} // namespace velmora
