#include "controller/widget_controller_core.hpp"

// Which screen shows. A host may ask for a first screen (and a help article) before the widget
// knows which tabs it offers; the request waits until the facts it needs are known, and a
// screen the user chose is never overridden by a late load.

namespace velmora {

void VelmoraWidgetController::applyInitialNavigation(std::optional<VelmoraWidgetViewMode> view,
                                                     std::optional<std::string> articleID) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    core_->publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                   core_->navigation().isInitialNavigationResolved, false);
    core_->navigation().initialScreenResolved = false;
    const bool wantsHelp = view == VelmoraWidgetViewMode::help || articleID.has_value();
    core_->navigation().pendingArticleID = std::move(articleID);
    core_->navigation().pendingScreen = view;
    if (wantsHelp) {
        // An article always leads to the help screen; the content load opens it.
        core_->navigation().pendingScreen = VelmoraWidgetViewMode::help;
        core_->help().loadWidgetContentIfNeeded(false);
    }
    core_->navigation().reconcileInitialScreen();
}

void detail::ControllerNavigation::reconcileInitialScreen() {
    if (initialScreenResolved) {
        return;
    }
    const auto settle = [this] {
        initialScreenResolved = true;
        core_.publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                      isInitialNavigationResolved, true);
    };
    if (!pendingScreen || *pendingScreen == VelmoraWidgetViewMode::home) {
        core_.publish(VelmoraWidgetProperty::screen, screen, VelmoraWidgetViewMode::home);
        settle();
        return;
    }
    if (*pendingScreen == VelmoraWidgetViewMode::messages) {
        if (!configurationLoaded || !publishedStateLoaded) {
            return; // stays pending
        }
        core_.publish(VelmoraWidgetProperty::screen, screen,
                      messagesAvailable ? VelmoraWidgetViewMode::messages
                                        : VelmoraWidgetViewMode::home);
        settle();
        return;
    }
    if (!navigationReady) {
        return; // help waits for a navigation
    }
    if (!helpAvailable) {
        rejectUnavailableHelpNavigation();
        return;
    }
    core_.publish(VelmoraWidgetProperty::screen, screen, VelmoraWidgetViewMode::help);
    pendingScreen.reset();
    settle();
}

void VelmoraWidgetController::prepareNavigation(const VelmoraWidgetNavigation& navigation) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    // The navigation in force never changes once known.
    if (core_->navigation().configuredNavigation &&
        !(*core_->navigation().configuredNavigation == navigation)) {
        return;
    }
    const bool first = !core_->navigation().configuredNavigation;
    core_->navigation().configuredNavigation = navigation;
    if (first) {
        core_->publish(VelmoraWidgetProperty::messagesAvailable,
                       core_->navigation().messagesAvailable, navigation.messages);
    }
    core_->publish(VelmoraWidgetProperty::helpAvailable, core_->navigation().helpAvailable,
                   navigation.help);
    core_->publish(VelmoraWidgetProperty::navigationReady, core_->navigation().navigationReady,
                   true);
    core_->navigation().publishedStateLoaded = true;
}

void VelmoraWidgetController::setScreen(VelmoraWidgetViewMode target) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    if (target == VelmoraWidgetViewMode::messages && !core_->navigation().messagesAvailable) {
        return;
    }
    if (target == VelmoraWidgetViewMode::help && !core_->navigation().helpAvailable) {
        if (core_->navigation().navigationReady) {
            core_->navigation().rejectUnavailableHelpNavigation();
        } else {
            // Not known yet: help shows once the configuration says it may.
            core_->navigation().pendingScreen = VelmoraWidgetViewMode::help;
            core_->navigation().loadConfigurationIfNeeded();
        }
        return;
    }
    core_->publish(VelmoraWidgetProperty::screen, core_->navigation().screen, target);
    core_->navigation().initialScreenResolved =
        true; // the user's choice wins over a later reconciliation
    if (target != VelmoraWidgetViewMode::help) {
        clearHelpSelection();
    }
}

void detail::ControllerNavigation::rejectUnavailableHelpNavigation() {
    const VelmoraError unavailable(VelmoraErrorCode::unsupported,
                                   "Help is not enabled for this widget.");
    core_.publish(VelmoraWidgetProperty::helpError, help_.helpError, std::optional(unavailable));
    core_.setError(unavailable);
    pendingScreen.reset();
    pendingArticleID.reset();
    core_.publish(VelmoraWidgetProperty::screen, screen, VelmoraWidgetViewMode::home);
    initialScreenResolved = true;
    core_.publish(VelmoraWidgetProperty::isInitialNavigationResolved, isInitialNavigationResolved,
                  true);
}

void VelmoraWidgetController::clearHelpSelection() {
    const auto self = core_->shared_from_this();
    core_->publish(VelmoraWidgetProperty::activeFAQID, core_->help().activeFAQID,
                   std::optional<std::string>());
    core_->publish(VelmoraWidgetProperty::activeWorkflowID, core_->help().activeWorkflowID,
                   std::optional<std::string>());
    core_->publish(VelmoraWidgetProperty::activeWorkflowStepID, core_->help().activeWorkflowStepID,
                   std::optional<std::string>());
}

} // namespace velmora
