#pragma once

#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller_types.hpp"
#include "velmora/voice.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora::detail {

/// The voice capability: the factory that makes it, the capability itself, the task that
/// follows its state and the one that starts or stops it.
struct ControllerVoice {
    /// Published.
    std::optional<VelmoraVoiceCapabilityState> state;
    bool enabledByServer = false;

    VelmoraVoiceFactory factory;
    std::shared_ptr<VelmoraVoiceCapability> capability;
    std::optional<VelmoraMainTask> factoryTask;
    std::optional<VelmoraMainTask> observationTask;
    std::optional<VelmoraMainTask> task;
    std::int64_t generation = 0;
};

} // namespace velmora::detail
