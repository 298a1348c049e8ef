/*
 * Drives the host's voice capability from the controller. setVoiceFactory clears what is attached
 * and may launch runVoiceFactory, which reads the session and the voice settings before calling
 * the factory. attachVoiceCapability installs the result and starts runVoiceObservation to
 * republish its state on each update. toggleVoice stops the capability or starts it through
 * runVoiceStart, and setVoiceMuted forwards mute. voiceOperationGeneration_ grows on each attach
 * and toggle, so a task started earlier sees a mismatch and leaves its outcome unpublished. The
 * tasks hold the controller only weakly and recheck after each await that it is live, open and in
 * the foreground.
 */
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

namespace {

VelmoraError realtimeUnavailable(std::string message) {
    return VelmoraError(VelmoraErrorCode::realtimeUnavailable, std::move(message));
}

} // namespace

void detail::WidgetControllerCore::setVoiceFactory(VelmoraVoiceFactory factory) {
    // Keeps the controller alive until this call returns, whatever the calls below set off.
    const auto self = shared_from_this();
    voiceFactory_ = std::move(factory);
    // Detaching first stops the current capability and cancels the factory, observation and start
    // tasks, so nothing from the old factory stays attached; prepare may then run the new factory.
    attachVoiceCapability(nullptr, false);
    prepareVoiceCapabilityIfNeeded();
}

void detail::WidgetControllerCore::attachVoiceCapability(
    std::shared_ptr<VelmoraVoiceCapability> capability, bool serverEnabled) {
    const auto self = shared_from_this();
    // Bumping the generation makes a factory or start task already in flight fail its generation
    // check, even if it runs on after the cancel below.
    ++voiceOperationGeneration_;
    detail::cancelAndClear({&voiceFactoryTask_, &voiceObservationTask_, &voiceTask_});
    if (const auto previous = voiceCapability_) {
        previous->stop();
    }
    // A capability handed over while the service disables voice is stopped but still stored;
    // startVoiceObservation, toggleVoice and setVoiceMuted all refuse it because
    // voiceEnabledByServer_ is false.
    if (!serverEnabled && capability) {
        capability->stop();
    }
    voiceCapability_ = std::move(capability);
    // Published before observation starts, since startVoiceObservation reads
    // voiceEnabledByServer_.
    publish(VelmoraWidgetProperty::voiceEnabledByServer, voiceEnabledByServer_, serverEnabled);
    publish(VelmoraWidgetProperty::voiceState, voiceState_,
            voiceCapability_ ? std::optional(voiceCapability_->state())
                             : std::optional<VelmoraVoiceCapabilityState>());
    startVoiceObservation();
}

} // namespace velmora

namespace velmora {

void detail::WidgetControllerCore::prepareVoiceCapabilityIfNeeded() {
    // At most one factory task, none while a capability is attached, and only for a live, open,
    // foreground widget with a factory installed. Attaching nullptr clears both the task and the
    // capability, which is what lets setVoiceFactory reach this point.
    if (voiceFactoryTask_ || voiceCapability_ || destroyed_ || !isOpen_ || !isForeground_ ||
        !voiceFactory_) {
        return;
    }
    // Recorded at launch; runVoiceFactory attaches its result only if no attach or toggle has
    // bumped the generation since.
    const std::int64_t generation = voiceOperationGeneration_;
    voiceFactoryTask_ =
        startTask([weak = weak_from_this(), factory = voiceFactory_, client = client_, generation] {
            return runVoiceFactory(weak, factory, client, generation);
        });
}

asio::awaitable<void> detail::WidgetControllerCore::runVoiceFactory(
    std::weak_ptr<detail::WidgetControllerCore> weak, VelmoraVoiceFactory factory,
    std::shared_ptr<VelmoraWidgetClient> client, std::int64_t generation) {
    // The controller is held weakly: the host's factory may take long.
    if (weak.expired()) {
        co_return;
    }
    // Stays false when there is no session or the settings are absent or unavailable; then nothing
    // is attached or reported, and only the slot is released.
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
    // Attaching needs both no cancellation and a current run; if either fails, a capability that
    // was built is stopped below.
    const bool cancelled =
        (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none;
    const auto self = weak.lock();
    const bool current = self && self->voiceOperationGeneration_ == generation &&
                         !self->destroyed_ && self->isOpen_ && self->isForeground_;
    if (ran && !failure) {
        if (current && !cancelled) {
            // This task is ending by itself: attaching has no need to cancel it.
            self->voiceFactoryTask_.reset();
            self->attachVoiceCapability(std::move(capability), true);
            co_return;
        }
        if (capability) {
            capability->stop(); // too late: nobody will ever stop it otherwise
        }
    } else if (failure && !isCancellation(failure) && current) {
        self->setError(realtimeUnavailable("Voice capability could not be configured."));
    }
    // Clears the slot only while it still belongs to this run; after a newer attach, prepare may
    // have put a different task there.
    if (self && self->voiceOperationGeneration_ == generation) {
        self->voiceFactoryTask_.reset();
    }
}

void detail::WidgetControllerCore::startVoiceObservation() {
    // Observation needs a server-enabled capability and a live, open, foreground widget, and at
    // most one observer runs at a time.
    if (voiceObservationTask_ || destroyed_ || !isOpen_ || !isForeground_ ||
        !voiceEnabledByServer_ || !voiceCapability_) {
        return;
    }
    voiceObservationTask_ = startTask([weak = weak_from_this(), capability = voiceCapability_] {
        return runVoiceObservation(weak, capability);
    });
}

asio::awaitable<void> detail::WidgetControllerCore::runVoiceObservation(
    std::weak_ptr<detail::WidgetControllerCore> weak,
    std::shared_ptr<VelmoraVoiceCapability> capability) {
    // Subscribed to one capability only; once another is attached, the identity check below ends
    // this loop at its next element.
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
        // Once this returns, nothing here restarts observation; only another call to
        // startVoiceObservation does.
        if (!self || cancelled != asio::cancellation_type::none || self->destroyed_ ||
            !self->isOpen_ || !self->isForeground_ || self->voiceCapability_ != capability) {
            co_return;
        }
        // An element only says that the state may have changed: the state is read afresh.
        self->publish(VelmoraWidgetProperty::voiceState, self->voiceState_,
                      std::optional(capability->state()));
    }
}

void detail::WidgetControllerCore::toggleVoice() {
    const auto self = shared_from_this();
    if (destroyed_ || !isOpen_ || !isForeground_ || !voiceEnabledByServer_ || !voiceCapability_) {
        return;
    }
    const auto capability = voiceCapability_;
    // The published state is preferred; the capability is asked only when no state has been
    // published yet.
    const auto state = voiceState_.value_or(capability->state());
    // Any state other than idle or failed counts as running, so a second toggle while starting
    // stops the capability.
    if (state != VelmoraVoiceCapabilityState::idle &&
        state != VelmoraVoiceCapabilityState::failed) {
        // Voids a start task still finishing, so it cannot republish a stale state over the one
        // published after this stop.
        ++voiceOperationGeneration_;
        if (voiceTask_) {
            voiceTask_->cancel();
            voiceTask_.reset();
        }
        capability->stop();
        publish(VelmoraWidgetProperty::voiceState, voiceState_, std::optional(capability->state()));
        return;
    }
    const std::int64_t generation = ++voiceOperationGeneration_;
    // starting is published at once, before the capability reports anything, so a quick second
    // toggle sees a non-idle state and stops.
    publish(VelmoraWidgetProperty::voiceState, voiceState_,
            std::optional(VelmoraVoiceCapabilityState::starting));
    voiceTask_ = startTask([weak = weak_from_this(), capability, generation] {
        return runVoiceStart(weak, capability, generation);
    });
}

asio::awaitable<void>
detail::WidgetControllerCore::runVoiceStart(std::weak_ptr<detail::WidgetControllerCore> weak,
                                            std::shared_ptr<VelmoraVoiceCapability> capability,
                                            std::int64_t generation) {
    // A task cancelled before its first step never calls start.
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
    // A stale or replaced run publishes nothing; the stop or attach that replaced it has already
    // published its own state.
    if (!self || self->voiceOperationGeneration_ != generation || self->destroyed_ ||
        !self->isOpen_ || !self->isForeground_ || self->voiceCapability_ != capability) {
        co_return;
    }
    // Republished even after a failed start, so the view leaves the starting state; an error is
    // added only for a failure that is not a cancellation.
    self->publish(VelmoraWidgetProperty::voiceState, self->voiceState_,
                  std::optional(capability->state()));
    if (failure && !isCancellation(failure)) {
        self->setError(realtimeUnavailable("Voice could not start."));
    }
}

void detail::WidgetControllerCore::setVoiceMuted(bool muted) {
    const auto self = shared_from_this();
    if (destroyed_ || !isOpen_ || !isForeground_ || !voiceEnabledByServer_ || !voiceCapability_) {
        return;
    }
    const auto capability = voiceCapability_;
    // Mute does not bump the generation, so a start in flight stays valid; the capability's state
    // is read back and republished afterwards.
    capability->setMuted(muted);
    publish(VelmoraWidgetProperty::voiceState, voiceState_, std::optional(capability->state()));
}

} // namespace velmora
