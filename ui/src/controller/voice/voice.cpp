#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

// Voice is the host's: a factory it installs makes a capability once a session exists and the
// service allows voice. The controller attaches it, mirrors its state, starts, stops and mutes
// it, and stops it whenever the widget's work stops. A capability that arrives too late (the
// widget closed, or another was attached meanwhile) is stopped and dropped.

namespace velmora {

namespace asio = boost::asio;

void VelmoraWidgetController::setVoiceFactory(VelmoraVoiceFactory factory) {
    const auto self = core_->shared_from_this();
    core_->voice().factory = std::move(factory);
    attachVoiceCapability(nullptr, false);
    core_->voice().prepareVoiceCapabilityIfNeeded();
}

void VelmoraWidgetController::attachVoiceCapability(
    std::shared_ptr<VelmoraVoiceCapability> capability, bool serverEnabled) {
    const auto self = core_->shared_from_this();
    ++core_->voice().generation;
    detail::cancelAndClear(
        {&core_->voice().factoryTask, &core_->voice().observationTask, &core_->voice().task});
    if (const auto previous = core_->voice().capability) {
        previous->stop();
    }
    if (!serverEnabled && capability) {
        capability->stop();
    }
    core_->voice().capability = std::move(capability);
    core_->publish(VelmoraWidgetProperty::voiceEnabledByServer, core_->voice().enabledByServer,
                   serverEnabled);
    core_->publish(VelmoraWidgetProperty::voiceState, core_->voice().state,
                   core_->voice().capability ? std::optional(core_->voice().capability->state())
                                             : std::optional<VelmoraVoiceCapabilityState>());
    core_->voice().startVoiceObservation();
}

} // namespace velmora

namespace velmora {

void detail::ControllerVoice::prepareVoiceCapabilityIfNeeded() {
    if (factoryTask || capability || core_.destroyed() || !core_.isOpen() ||
        !core_.isForeground() || !this->factory) {
        return;
    }
    const std::int64_t generation = this->generation;
    factoryTask = core_.startTask(
        [weak = core_.weakFor(*this), factory = this->factory, client = core_.client(),
         generation] { return runVoiceFactory(weak, factory, client, generation); });
}

asio::awaitable<void> detail::ControllerVoice::runVoiceFactory(
    std::weak_ptr<detail::ControllerVoice> weak, VelmoraVoiceFactory factory,
    std::shared_ptr<VelmoraWidgetClient> client, std::int64_t generation) {
    // The controller is held weakly: the host's factory may take long.
    if (weak.expired()) {
        co_return;
    }
    bool ran = false;
    std::shared_ptr<VelmoraVoiceCapability> capability;
    std::exception_ptr failure;
    try {
        std::optional<VelmoraWidgetVoiceSettings> settings;
        if (co_await client->currentSession()) {
            settings = co_await client->currentWidgetVoiceSettings();
        }
        if (settings && settings->isAvailable()) {
            ran = true;
            capability = co_await factory(client, *settings);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    const bool cancelled =
        (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none;
    const auto self = weak.lock();
    const bool current = self && self->generation == generation && !self->core_.destroyed() &&
                         self->core_.isOpen() && self->core_.isForeground();
    if (ran && !failure) {
        if (current && !cancelled) {
            // This task is ending by itself: attaching has no need to cancel it.
            self->factoryTask.reset();
            self->core_.owner().attachVoiceCapability(std::move(capability), true);
            co_return;
        }
        if (capability) {
            capability->stop(); // too late: nobody will ever stop it otherwise
        }
    } else if (failure && !isCancellation(failure) && current) {
        self->core_.setError(VelmoraError(VelmoraErrorCode::realtimeUnavailable,
                                          "Voice capability could not be configured."));
    }
    if (self && self->generation == generation) {
        self->factoryTask.reset();
    }
}

void detail::ControllerVoice::startVoiceObservation() {
    if (observationTask || core_.destroyed() || !core_.isOpen() || !core_.isForeground() ||
        !enabledByServer || !this->capability) {
        return;
    }
    observationTask = core_.startTask([weak = core_.weakFor(*this), capability = this->capability] {
        return runVoiceObservation(weak, capability);
    });
}

asio::awaitable<void>
detail::ControllerVoice::runVoiceObservation(std::weak_ptr<detail::ControllerVoice> weak,
                                             std::shared_ptr<VelmoraVoiceCapability> capability) {
    auto updates = capability->stateUpdates();
    for (;;) {
        std::optional<VelmoraVoiceCapabilityState> element;
        try {
            element = co_await updates.next();
        } catch (...) {
            co_return; // cancelled
        }
        if (!element) {
            co_return; // the capability ended its updates
        }
        const auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
        const auto self = weak.lock();
        if (!self || cancelled != asio::cancellation_type::none || self->core_.destroyed() ||
            !self->core_.isOpen() || !self->core_.isForeground() ||
            self->capability != capability) {
            co_return;
        }
        // An element only says that the state may have changed: the state is read afresh.
        self->core_.publish(VelmoraWidgetProperty::voiceState, self->state,
                            std::optional(capability->state()));
    }
}

void VelmoraWidgetController::toggleVoice() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->isOpen_ || !core_->isForeground_ ||
        !core_->voice().enabledByServer || !core_->voice().capability) {
        return;
    }
    const auto capability = core_->voice().capability;
    const auto state = core_->voice().state.value_or(capability->state());
    if (state != VelmoraVoiceCapabilityState::idle &&
        state != VelmoraVoiceCapabilityState::failed) {
        ++core_->voice().generation;
        detail::cancelAndClear({&core_->voice().task});
        core_->publish(VelmoraWidgetProperty::voiceState, core_->voice().state,
                       detail::stopVoice(capability));
        return;
    }
    const std::int64_t generation = ++core_->voice().generation;
    core_->publish(VelmoraWidgetProperty::voiceState, core_->voice().state,
                   std::optional(VelmoraVoiceCapabilityState::starting));
    core_->voice().task =
        core_->startTask([weak = core_->weakFor(core_->voice()), capability, generation] {
            return detail::ControllerVoice::runVoiceStart(weak, capability, generation);
        });
}

asio::awaitable<void>
detail::ControllerVoice::runVoiceStart(std::weak_ptr<detail::ControllerVoice> weak,
                                       std::shared_ptr<VelmoraVoiceCapability> capability,
                                       std::int64_t generation) {
    if ((co_await asio::this_coro::cancellation_state).cancelled() !=
        asio::cancellation_type::none) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await capability->start(asio::use_awaitable);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto self = weak.lock();
    if (!self || self->generation != generation || self->core_.destroyed() ||
        !self->core_.isOpen() || !self->core_.isForeground() || self->capability != capability) {
        co_return;
    }
    self->core_.publish(VelmoraWidgetProperty::voiceState, self->state,
                        std::optional(capability->state()));
    if (failure && !isCancellation(failure)) {
        self->core_.setError(
            VelmoraError(VelmoraErrorCode::realtimeUnavailable, "Voice could not start."));
    }
}

void VelmoraWidgetController::setVoiceMuted(bool muted) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->isOpen_ || !core_->isForeground_ ||
        !core_->voice().enabledByServer || !core_->voice().capability) {
        return;
    }
    const auto capability = core_->voice().capability;
    capability->setMuted(muted);
    core_->publish(VelmoraWidgetProperty::voiceState, core_->voice().state,
                   std::optional(capability->state()));
}

} // namespace velmora
