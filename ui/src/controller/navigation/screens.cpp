/*
 * Host requests, the user's choices and refusals all end in showScreen, which publishes the
 * screen. requestInitialScreen records a pending screen and article, then calls
 * reconcileInitialScreen, which either settles at once or returns to wait. adoptPublishedState
 * calls it again each time a load brings facts, until settleInitialScreen or a user choice sets
 * initialScreenResolved_. The pending article outlives the pending screen and is left for help to
 * take.
 */
#include "controller/widget_controller_core.hpp"

#include <utility>

// Which screen shows. A host may ask for a first screen (and a help article) before the widget
// knows which tabs it offers; the request waits until the facts it needs are known, and a
// screen the user chose is never overridden by a late load.

namespace velmora {

void VelmoraWidgetController::applyInitialNavigation(std::optional<VelmoraWidgetViewMode> view,
                                                     std::optional<std::string> articleID) {
    // Holds a shared reference to the core until the call returns, even if something run during
    // the call drops the controller's other references.
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->navigation().requestInitialScreen(view, std::move(articleID));
}

void VelmoraWidgetController::prepareNavigation(const VelmoraWidgetNavigation& navigation) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->navigation().adoptNavigation(navigation);
}

void VelmoraWidgetController::setScreen(VelmoraWidgetViewMode target) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->navigation().chooseScreen(target);
}

void detail::ControllerNavigation::requestInitialScreen(std::optional<VelmoraWidgetViewMode> view,
                                                        std::optional<std::string> articleID) {
    // Published as unresolved first; the reconcile below may settle it again at once, for example
    // when no view is given and home shows.
    core_.publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                  published_.isInitialNavigationResolved, false);
    initialScreenResolved_ = false;
    // For example, view messages with an article "a" still wants help, so the pending screen
    // becomes help, not messages.
    const bool wantsHelp = view == VelmoraWidgetViewMode::help || articleID.has_value();
    pendingArticleID_ = std::move(articleID);
    pendingScreen_ = view;
    if (wantsHelp) {
        // An article always leads to the help screen; the content load opens it.
        pendingScreen_ = VelmoraWidgetViewMode::help;
        help_.loadWidgetContentIfNeeded(false);
    }
    reconcileInitialScreen();
}

void detail::ControllerNavigation::reconcileInitialScreen() {
    // Once settled, or once the user chose a screen, later loads that call here leave the screen
    // alone.
    if (initialScreenResolved_) {
        return;
    }
    // No view, or home, needs no configuration, so it settles immediately.
    if (!pendingScreen_ || *pendingScreen_ == VelmoraWidgetViewMode::home) {
        showScreen(VelmoraWidgetViewMode::home);
        settleInitialScreen();
        return;
    }
    if (*pendingScreen_ == VelmoraWidgetViewMode::messages) {
        // Messages wait for both the configuration and the published state. If messages turn out
        // not to be offered, home shows instead and the request still settles.
        if (!configurationLoaded_ || !publishedStateLoaded_) {
            return; // stays pending
        }
        showScreen(published_.messagesAvailable ? VelmoraWidgetViewMode::messages
                                                : VelmoraWidgetViewMode::home);
        settleInitialScreen();
        return;
    }
    // Help needs only a known navigation, not a finished configuration load.
    if (!published_.navigationReady) {
        return; // help waits for a navigation
    }
    if (!published_.helpAvailable) {
        rejectUnavailableHelpNavigation();
        return;
    }
    // This clears the pending screen but keeps the pending article for help to take.
    showRequestedScreen(VelmoraWidgetViewMode::help);
    settleInitialScreen();
}

void detail::ControllerNavigation::adoptNavigation(const VelmoraWidgetNavigation& navigation) {
    // After the first navigation, a different one is ignored. An equal one passes and republishes
    // the same values.
    if (configuredNavigation_ && !(*configuredNavigation_ == navigation)) {
        return;
    }
    const bool first = !configuredNavigation_;
    configuredNavigation_ = navigation;
    if (first) {
        core_.publish(VelmoraWidgetProperty::messagesAvailable, published_.messagesAvailable,
                      navigation.messages);
    }
    core_.publish(VelmoraWidgetProperty::helpAvailable, published_.helpAvailable, navigation.help);
    core_.publish(VelmoraWidgetProperty::navigationReady, published_.navigationReady, true);
    // This lets a pending messages request settle once the configuration is loaded as well.
    publishedStateLoaded_ = true;
}

void detail::ControllerNavigation::chooseScreen(VelmoraWidgetViewMode target) {
    // Messages that are not offered make the choice a no-op, with no error.
    if (target == VelmoraWidgetViewMode::messages && !published_.messagesAvailable) {
        return;
    }
    if (target == VelmoraWidgetViewMode::help && !published_.helpAvailable) {
        // With a known navigation, help being off is final and is refused. Otherwise the choice is
        // kept pending and the configuration load decides.
        if (published_.navigationReady) {
            rejectUnavailableHelpNavigation();
        } else {
            // Not known yet: help shows once the configuration says it may.
            pendingScreen_ = VelmoraWidgetViewMode::help;
            loadConfigurationIfNeeded();
        }
        return;
    }
    showScreen(target);
    initialScreenResolved_ = true; // the user's choice wins over a later reconciliation
    // Leaving for any other screen clears help's selection, while choosing help keeps it.
    if (target != VelmoraWidgetViewMode::help) {
        help_.clearSelection();
    }
}

void detail::ControllerNavigation::showScreen(VelmoraWidgetViewMode screen) {
    core_.publish(VelmoraWidgetProperty::screen, published_.screen, screen);
}

void detail::ControllerNavigation::showRequestedScreen(VelmoraWidgetViewMode screen) {
    showScreen(screen);
    // Only the screen request is dropped; pendingArticleID_ stays.
    pendingScreen_.reset();
}

void detail::ControllerNavigation::settleInitialScreen() {
    initialScreenResolved_ = true;
    core_.publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                  published_.isInitialNavigationResolved, true);
}

void detail::ControllerNavigation::rejectUnavailableHelpNavigation() {
    // Both requests are dropped, so a later reconcile never retries the refused help, and the
    // request settles on home.
    help_.refuse(
        VelmoraError(VelmoraErrorCode::unsupported, "Help is not enabled for this widget."));
    dropRequests();
    showScreen(VelmoraWidgetViewMode::home);
    settleInitialScreen();
}

void detail::ControllerNavigation::requestArticle(std::string articleID) {
    // Only records the request; it neither publishes nor reopens initial-screen resolution.
    pendingArticleID_ = std::move(articleID);
    pendingScreen_ = VelmoraWidgetViewMode::help;
}

std::optional<std::string> detail::ControllerNavigation::takeRequestedArticle() {
    // Leaves nothing behind, so a second take returns nullopt.
    return std::exchange(pendingArticleID_, std::nullopt);
}

void detail::ControllerNavigation::dropRequests() {
    pendingScreen_.reset();
    pendingArticleID_.reset();
}

} // namespace velmora
