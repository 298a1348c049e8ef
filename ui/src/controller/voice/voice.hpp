#pragma once

#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller_types.hpp"
#include "velmora/voice.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora::detail {

class ControllerFacilities;

/// The voice capability: the factory that makes it, the capability itself, the task that
/// follows its state and the one that starts or stops it. Uses only the core's shared
/// facilities.
class ControllerVoice {
public:
    explicit ControllerVoice(ControllerFacilities& core) : core_(core) {}
    /// Cancels the start, the state's observation and the factory.
    ~ControllerVoice();
    ControllerVoice(const ControllerVoice&) = delete;
    ControllerVoice& operator=(const ControllerVoice&) = delete;

    struct Published {
        std::optional<VelmoraVoiceCapabilityState> state;
        bool enabledByServer = false;
    };
    const Published& published() const { return published_; }
    /// The service allows voice and a capability is attached.
    bool available() const { return published_.enabledByServer && capability_ != nullptr; }

    /// Installs the host's factory; the capability it made before goes.
    void setFactory(VelmoraVoiceFactory factory);
    /// Replaces the capability (stopping the one before) and publishes what the service allows.
    void attach(std::shared_ptr<VelmoraVoiceCapability> capability, bool serverEnabled);
    /// Asks the host's factory for a capability while the widget is open and has none.
    void prepareVoiceCapabilityIfNeeded();
    /// Follows the capability's state while the widget is open and the service allows voice.
    void startVoiceObservation();

    // The visitor's controls; the public operations have checked the lifecycle.
    void toggle();
    void setMuted(bool muted);

    /// Stops the capability and a start that runs; its state is still followed.
    void stopCapability();
    /// Stops the capability, its start, the observation of its state and the factory.
    void stopWork();

private:
    // Task bodies: each holds the component weakly and checks `generation_` before publishing.
    static boost::asio::awaitable<void> runVoiceFactory(std::weak_ptr<ControllerVoice> weak,
                                                        VelmoraVoiceFactory factory,
                                                        std::shared_ptr<VelmoraWidgetClient> client,
                                                        std::int64_t generation);
    static boost::asio::awaitable<void>
    runVoiceObservation(std::weak_ptr<ControllerVoice> weak,
                        std::shared_ptr<VelmoraVoiceCapability> capability);
    static boost::asio::awaitable<void>
    runVoiceStart(std::weak_ptr<ControllerVoice> weak,
                  std::shared_ptr<VelmoraVoiceCapability> capability, std::int64_t generation);

    ControllerFacilities& core_;
    Published published_;
    VelmoraVoiceFactory factory_;
    std::shared_ptr<VelmoraVoiceCapability> capability_;
    std::optional<VelmoraMainTask> factoryTask_;
    std::optional<VelmoraMainTask> observationTask_;
    std::optional<VelmoraMainTask> task_;
    std::int64_t generation_ = 0;
};

} // namespace velmora::detail
