#pragma once

#include "velmora/events.hpp"
#include "velmora/models.hpp"
#include "velmora/ui/main_task.hpp"

#include <cstdint>
#include <optional>

namespace velmora::detail {

/// The conversation as the client reports it, and the work that changes it: the event
/// subscription, sending and retrying (the one mutation that may run at a time), the
/// reconciliation after the widget opens, and the session reset.
struct ControllerConversation {
    /// Published as `messages` and `snapshot`. Each holds the client's shared snapshot (absent:
    /// none), so that publishing one never copies the conversation and each property still
    /// changes at its own assignment.
    std::optional<event::snapshot> messages;
    std::optional<event::snapshot> snapshot;
    VelmoraLoadingState loadingState = VelmoraLoadingState::idle;
    bool mutationInFlight = false;

    std::optional<VelmoraMainTask> eventTask;
    std::int64_t eventSubscriptionGeneration = 0;
    /// The running send or retry.
    std::optional<VelmoraMainTask> operationTask;
    std::int64_t mutationGeneration = 0;
    /// A failed send's `error` stays visible until the user acts.
    bool preservesMutationError = false;
    std::optional<VelmoraMainTask> reconciliationTask;
    bool needsReconcile = true;
    /// Counts `resetSession()` calls, so a failed client reset can tell whether it is the last.
    std::int64_t sessionResetGeneration = 0;
    bool sessionResetting = false;
};

} // namespace velmora::detail
