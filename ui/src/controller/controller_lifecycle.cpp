/*
 * Maps the host's lifecycle calls onto the core: open and foreground start work through
 * restartWork, while close, background and destroy end it through stopActiveWork, and every call
 * after destroy returns at once. Open and foreground are separate flags, and foreground restarts
 * work only while the widget is open.
 */
#include "controller/widget_controller_core.hpp"

namespace velmora {

// Each public operation keeps the controller alive while it runs: an observer or a host
// callback may drop the host's last reference in the middle of it.

void VelmoraWidgetController::mount() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->mountOnce();
}

void VelmoraWidgetController::open() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->mountOnce();
    // Opening an open widget does not restart its work.
    if (core_->isOpen()) {
        return;
    }
    core_->publish(VelmoraWidgetProperty::isOpen, core_->isOpen_, true);
    core_->restartWork(detail::WidgetControllerCore::Restart::opening);
}

void VelmoraWidgetController::close() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    // The draft is saved before any work is stopped or the open flag changes.
    core_->drafts().saveForClose();
    core_->publish(VelmoraWidgetProperty::isOpen, core_->isOpen_, false);
    core_->conversation().askForReconciliation();
    core_->stopActiveWork();
}

void VelmoraWidgetController::requestHostClose() {
    const auto self = core_->shared_from_this();
    close();
    // Copied first: the callback may replace itself.
    if (const auto callback = core_->onHostClose_) {
        // Called after close, so the host sees the widget already closed.
        callback();
    }
}

void VelmoraWidgetController::background() {
    const auto self = core_->shared_from_this();
    // A second background call stops nothing again.
    if (core_->destroyed() || !core_->isForeground()) {
        return;
    }
    core_->publish(VelmoraWidgetProperty::isForeground, core_->isForeground_, false);
    core_->conversation().askForReconciliation();
    core_->stopActiveWork();
}

void VelmoraWidgetController::foreground() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    // The flag is set even while closed, so a later open starts from the right state; work
    // restarts only if open.
    if (!core_->isForeground()) {
        core_->publish(VelmoraWidgetProperty::isForeground, core_->isForeground_, true);
    }
    if (!core_->isOpen()) {
        return;
    }
    core_->restartWork(detail::WidgetControllerCore::Restart::foreground);
}

void VelmoraWidgetController::destroy() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    // Set first so any call made re-entrantly from the observers below returns at once.
    core_->destroyed_ = true;
    auto& drafts = core_->drafts();
    drafts.markDiscarded();
    core_->advanceLifecycle();
    core_->publish(VelmoraWidgetProperty::isOpen, core_->isOpen_, false);
    core_->publish(VelmoraWidgetProperty::isMounted, core_->isMounted_, false);
    core_->stopActiveWork();
    // A failure to remove the saved draft is not shown: the widget is gone.
    drafts.removeStored();
    drafts.dropStartedMessage();
    drafts.setText({});
}

void detail::WidgetControllerCore::mountOnce() {
    if (!isMounted_) {
        publish(VelmoraWidgetProperty::isMounted, isMounted_, true);
    }
    conversation_.startEventSubscription();
}

void detail::WidgetControllerCore::restartWork(Restart restart) {
    voice_.startVoiceObservation();
    if (restart == Restart::opening) {
        conversation_.askForReconciliation();
        navigation_.reloadPublishedState();
    } else {
        conversation_.startEventSubscription(); // going to the background ended it
    }
    navigation_.loadConfigurationIfNeeded();
    help_.loadWidgetContentIfNeeded(false);
    voice_.prepareVoiceCapabilityIfNeeded();
    conversation_.resumeCutShortWork();
}

void detail::WidgetControllerCore::stopActiveWork() {
    navigation_.makeLoadsStale();
    // Running tasks compare the generation they started with, as runRetry does, so their late
    // results are ignored after this.
    ++lifecycleGeneration_;
    conversation_.stopWork();
    voice_.stopWork();
    actions_.stopAction();
    hostActions_.cancelHostActions();
    navigation_.stopLoads();
    help_.stopContentLoad();
    conversation_.stopEventSubscription();
}

} // namespace velmora
