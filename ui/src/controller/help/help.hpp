#pragma once

#include "velmora/error.hpp"
#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller_types.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::detail {

/// The help screen: its content and the load that fetches it, the search, the open answer and
/// the workflow the visitor walks through.
struct ControllerHelp {
    /// Published.
    VelmoraWidgetContentState content{std::nullopt, false, std::nullopt};
    std::string helpQuery;
    std::optional<std::string> activeFAQID;
    std::optional<std::string> activeWorkflowID;
    std::optional<std::string> activeWorkflowStepID;
    std::optional<VelmoraError> helpError;

    std::optional<VelmoraMainTask> contentTask;
    std::int64_t generation = 0;
};

} // namespace velmora::detail
