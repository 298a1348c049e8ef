#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

#include <utility>

namespace velmora {

// Each public operation keeps the controller alive while it runs: an observer or a host
// callback may drop the host's last reference in the middle of it.

void VelmoraWidgetController::mount() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    if (!core_->isMounted_) {
        core_->publish(VelmoraWidgetProperty::isMounted, core_->isMounted_, true);
    }
    core_->conversation().startEventSubscription();
}

void VelmoraWidgetController::open() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    if (!core_->isMounted_) {
        core_->publish(VelmoraWidgetProperty::isMounted, core_->isMounted_, true);
    }
    core_->conversation().startEventSubscription();
    if (core_->isOpen_) {
        return;
    }
    core_->publish(VelmoraWidgetProperty::isOpen, core_->isOpen_, true);
    core_->voice().startVoiceObservation();
    core_->conversation().needsReconcile = true;
    if (!core_->navigation().configuredNavigation) {
        core_->navigation().publishedStateLoaded = false;
    }
    core_->navigation().loadPublishedConfigurationState();
    core_->navigation().loadConfigurationIfNeeded();
    core_->help().loadWidgetContentIfNeeded(false);
    core_->voice().prepareVoiceCapabilityIfNeeded();
}

void VelmoraWidgetController::close() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    if (core_->drafts().pendingFirstDraft) {
        setDraft(core_->drafts().pendingFirstDraft->text);
    }
    core_->drafts().persistDraft();
    core_->publish(VelmoraWidgetProperty::isOpen, core_->isOpen_, false);
    core_->conversation().needsReconcile = true;
    core_->stopActiveWork();
}

void VelmoraWidgetController::requestHostClose() {
    const auto self = core_->shared_from_this();
    close();
    // Copied first: the callback may replace itself.
    if (const auto callback = core_->onHostClose_) {
        callback();
    }
}

void VelmoraWidgetController::background() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->isForeground_) {
        return;
    }
    core_->publish(VelmoraWidgetProperty::isForeground, core_->isForeground_, false);
    core_->conversation().needsReconcile = true;
    core_->stopActiveWork();
}

void VelmoraWidgetController::foreground() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    if (!core_->isForeground_) {
        core_->publish(VelmoraWidgetProperty::isForeground, core_->isForeground_, true);
    }
    if (!core_->isOpen_) {
        return;
    }
    core_->voice().startVoiceObservation();
    core_->conversation().startEventSubscription();
    core_->navigation().loadConfigurationIfNeeded();
    core_->help().loadWidgetContentIfNeeded(false);
    core_->voice().prepareVoiceCapabilityIfNeeded();
}

void VelmoraWidgetController::destroy() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    core_->destroyed_ = true;
    ++core_->drafts().generation;
    ++core_->lifecycleGeneration_;
    core_->publish(VelmoraWidgetProperty::isOpen, core_->isOpen_, false);
    core_->publish(VelmoraWidgetProperty::isMounted, core_->isMounted_, false);
    core_->stopActiveWork();
    // A failure to remove the saved draft is not shown: the widget is gone.
    core_->drafts().store->clear(*core_->client_);
    core_->drafts().pendingFirstDraft.reset();
    core_->publish(VelmoraWidgetProperty::pendingAttachments, core_->drafts().pendingAttachments,
                   std::vector<VelmoraAttachmentDraft>{});
    setDraft({});
}

void detail::WidgetControllerCore::stopActiveWork() {
    navigation_.configurationLoadWanted = false; // the next opening or foreground loads by itself
    ++lifecycleGeneration_;
    ++navigation_.publishedStateGeneration;
    ++voice_.generation;
    detail::cancelAndClear({&voice_.observationTask, &voice_.factoryTask,
                            &conversation_.operationTask, &conversation_.reconciliationTask,
                            &actions_.actionTask, &voice_.task});
    publish(VelmoraWidgetProperty::voiceState, voice_.state, detail::stopVoice(voice_.capability));
    publish(VelmoraWidgetProperty::isActionInFlight, actions_.isActionInFlight, false);
    hostActions_.cancelHostActions();
    detail::cancelAndClear(
        {&navigation_.configurationTask, &navigation_.publishedStateTask, &help_.contentTask});
    ++help_.generation;
    if (help_.content.isLoading) {
        publish(VelmoraWidgetProperty::content, help_.content,
                VelmoraWidgetContentState(help_.content.snapshot, false, help_.content.error));
    }
    detail::cancelAndClear({&conversation_.eventTask});
}

} // namespace velmora
