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
/// follows its state and the one that starts or stops it.
class ControllerVoice {
public:
    explicit ControllerVoice(ControllerFacilities& core) : core_(core) {}

    /// Asks the host's factory for a capability while the widget is open and has none.
    void prepareVoiceCapabilityIfNeeded();
    /// Follows the capability's state while the widget is open and the service allows voice.
    void startVoiceObservation();
    // Task bodies: each holds the controller weakly and checks `generation` before publishing.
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

    /// Published.
    std::optional<VelmoraVoiceCapabilityState> state;
    bool enabledByServer = false;

    VelmoraVoiceFactory factory;
    std::shared_ptr<VelmoraVoiceCapability> capability;
    std::optional<VelmoraMainTask> factoryTask;
    std::optional<VelmoraMainTask> observationTask;
    std::optional<VelmoraMainTask> task;
    std::int64_t generation = 0;

private:
    ControllerFacilities& core_;
};

} // namespace velmora::detail
