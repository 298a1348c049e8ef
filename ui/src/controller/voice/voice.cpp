/*
 * The controller's voice operations forward to ControllerVoice, which keeps the host's factory,
 * the attached capability and three tasks: one asks the factory for a capability, one follows the
 * capability's state, and one starts it. `generation_` is raised by attach, stopCapability and
 * toggle. The factory and start tasks capture it, so a result that a later call has made stale is
 * dropped. Each task holds the component weakly. After its awaits, a task checks that the widget
 * is still live, open and in the foreground before it publishes or attaches anything. The
 * published state and server permission go out only through `core_.publish`.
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

void VelmoraWidgetController::setVoiceFactory(VelmoraVoiceFactory factory) {
    // The local pointer keeps the core alive while the component works; it throws
    // std::bad_weak_ptr once the owning controller is gone.
    const auto self = core_->shared_from_this();
    core_->voice().setFactory(std::move(factory));
}

void VelmoraWidgetController::attachVoiceCapability(
    std::shared_ptr<VelmoraVoiceCapability> capability, bool serverEnabled) {
    const auto self = core_->shared_from_this();
    core_->voice().attach(std::move(capability), serverEnabled);
}

void VelmoraWidgetController::toggleVoice() {
    const auto self = core_->shared_from_this();
    // Toggling and muting are ignored unless the widget is live, open and in the foreground;
    // ControllerVoice::toggle and setMuted do not check this themselves.
    if (core_->destroyed() || !core_->isOpen() || !core_->isForeground()) {
        return;
    }
    core_->voice().toggle();
}

void VelmoraWidgetController::setVoiceMuted(bool muted) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed() || !core_->isOpen() || !core_->isForeground()) {
        return;
    }
    core_->voice().setMuted(muted);
}

void detail::ControllerVoice::setFactory(VelmoraVoiceFactory factory) {
    factory_ = std::move(factory);
    // Attaching nothing first stops the capability the old factory made and cancels its tasks.
    // Only after that does prepare ask the new factory, because prepare returns while a capability
    // is still attached.
    attach(nullptr, false);
    prepareVoiceCapabilityIfNeeded();
}

void detail::ControllerVoice::attach(std::shared_ptr<VelmoraVoiceCapability> capability,
                                     bool serverEnabled) {
    // After this raise, a factory or start task still in flight finds its captured generation
    // stale when it resumes, and drops its result.
    ++generation_;
    detail::cancelAndClear({&factoryTask_, &observationTask_, &task_});
    if (const auto previous = capability_) {
        previous->stop();
    }
    // A capability the service does not allow is stopped but still kept; available() then stays
    // false through enabledByServer.
    if (!serverEnabled && capability) {
        capability->stop();
    }
    capability_ = std::move(capability);
    core_.publish(VelmoraWidgetProperty::voiceEnabledByServer, published_.enabledByServer,
                  serverEnabled);
    // With no capability, the state is published as empty rather than idle, so observers can tell
    // "none attached" from "not running".
    core_.publish(VelmoraWidgetProperty::voiceState, published_.state,
                  capability_ ? std::optional(capability_->state())
                              : std::optional<VelmoraVoiceCapabilityState>());
    // This must come after the publish above, because observation starts only when the published
    // enabledByServer is true.
    startVoiceObservation();
}

void detail::ControllerVoice::stopCapability() {
    // The start in flight is discarded through the generation. The observation task is left
    // running, so the state is still followed after the stop.
    ++generation_;
    detail::cancelAndClear({&task_});
    core_.publish(VelmoraWidgetProperty::voiceState, published_.state,
                  detail::stopVoice(capability_));
}

void detail::ControllerVoice::stopWork() {
    // The observation and factory tasks go first; stopCapability then ends the start and the
    // capability itself.
    detail::cancelAndClear({&observationTask_, &factoryTask_});
    stopCapability();
}

detail::ControllerVoice::~ControllerVoice() {
    detail::cancelAndClear({&task_, &observationTask_, &factoryTask_});
}

} // namespace velmora

namespace velmora {

// No second factory task starts while one runs or a capability is attached. The captured
// generation lets the task discard its result if attach, toggle or a stop ran meanwhile.
void detail::ControllerVoice::prepareVoiceCapabilityIfNeeded() {
    if (factoryTask_ || capability_ || core_.destroyed() || !core_.isOpen() ||
        !core_.isForeground() || !factory_) {
        return;
    }
    factoryTask_ = core_.startTask(
        [weak = core_.weakFor(*this), factory = factory_, client = core_.client(),
         generation = generation_] { return runVoiceFactory(weak, factory, client, generation); });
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
        // Without a current session, `settings` stays empty and the factory is never called. `ran`
        // then stays false, so the task ends without attaching anything or reporting an error.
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
    // The result counts only if nothing raised the generation and the widget is still live, open
    // and in the foreground.
    const bool current = self && self->generation_ == generation && !self->core_.destroyed() &&
                         self->core_.isOpen() && self->core_.isForeground();
    if (ran && !failure) {
        if (current && !cancelled) {
            // This task is ending by itself: attaching has no need to cancel it.
            self->factoryTask_.reset();
            // Attaching with true publishes voice as enabled by the server and starts the
            // observation of the new capability.
            self->attach(std::move(capability), true);
            co_return;
        }
        if (capability) {
            capability->stop(); // too late: nobody will ever stop it otherwise
        }
    } else if (failure && !isCancellation(failure) && current) {
        self->core_.setError(VelmoraError(VelmoraErrorCode::realtimeUnavailable,
                                          "Voice capability could not be configured."));
    }
    // The slot is cleared only while the generation is unchanged: after a newer attach, a later
    // prepare may already have put its own task there.
    if (self && self->generation_ == generation) {
        self->factoryTask_.reset();
    }
}

void detail::ControllerVoice::startVoiceObservation() {
    if (observationTask_ || core_.destroyed() || !core_.isOpen() || !core_.isForeground() ||
        !published_.enabledByServer || !capability_) {
        return;
    }
    observationTask_ = core_.startTask([weak = core_.weakFor(*this), capability = capability_] {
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
        // An empty element from next() means the stream has ended, and observation stops for good.
        if (!element) {
            co_return; // the capability ended its updates
        }
        const auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
        const auto self = weak.lock();
        // Comparing against `capability_` ends this loop once another capability replaces the one
        // it follows.
        if (!self || cancelled != asio::cancellation_type::none || self->core_.destroyed() ||
            !self->core_.isOpen() || !self->core_.isForeground() ||
            self->capability_ != capability) {
            co_return;
        }
        // An element only says that the state may have changed: the state is read afresh.
        self->core_.publish(VelmoraWidgetProperty::voiceState, self->published_.state,
                            std::optional(capability->state()));
    }
}

void detail::ControllerVoice::toggle() {
    if (!published_.enabledByServer || !capability_) {
        return;
    }
    const auto capability = capability_;
    // The published state wins over the capability's live state. Only idle or failed leads to a
    // start; any other state, for example a published starting, stops the capability instead.
    const auto state = published_.state.value_or(capability->state());
    if (state != VelmoraVoiceCapabilityState::idle &&
        state != VelmoraVoiceCapabilityState::failed) {
        stopCapability();
        return;
    }
    // Starting is published at once, before the asynchronous start begins. A second toggle then
    // sees starting and stops.
    const std::int64_t generation = ++generation_;
    core_.publish(VelmoraWidgetProperty::voiceState, published_.state,
                  std::optional(VelmoraVoiceCapabilityState::starting));
    task_ = core_.startTask([weak = core_.weakFor(*this), capability, generation] {
        return runVoiceStart(weak, capability, generation);
    });
}

asio::awaitable<void>
detail::ControllerVoice::runVoiceStart(std::weak_ptr<detail::ControllerVoice> weak,
                                       std::shared_ptr<VelmoraVoiceCapability> capability,
                                       std::int64_t generation) {
    // When the task is cancelled before it runs, start is never called on the capability.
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
    if (!self || self->generation_ != generation || self->core_.destroyed() ||
        !self->core_.isOpen() || !self->core_.isForeground() || self->capability_ != capability) {
        co_return;
    }
    // The state is published even when the start failed, so a failed state shows; only a failure
    // that is not a cancellation also sets an error.
    self->core_.publish(VelmoraWidgetProperty::voiceState, self->published_.state,
                        std::optional(capability->state()));
    if (failure && !isCancellation(failure)) {
        self->core_.setError(
            VelmoraError(VelmoraErrorCode::realtimeUnavailable, "Voice could not start."));
    }
}

void detail::ControllerVoice::setMuted(bool muted) {
    if (!published_.enabledByServer || !capability_) {
        return;
    }
    const auto capability = capability_;
    // The state is read again after muting, so the published value reflects whatever the
    // capability reports now.
    capability->setMuted(muted);
    core_.publish(VelmoraWidgetProperty::voiceState, published_.state,
                  std::optional(capability->state()));
}

} // namespace velmora
