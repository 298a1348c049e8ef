#pragma once

#include "views/help/help_content_model.hpp"

#include <functional>

namespace velmora {
class VelmoraWidgetController;
}

namespace velmora::detail {

/// Carries out a tap of the home or help screen: one call (two for opening a FAQ from home) on
/// the controller.
void performHelpAction(VelmoraWidgetController& controller, const HelpAction& action);

/// Runs a help action; the panel hands in one that reaches its controller.
using HelpActionHandler = std::function<void(const HelpAction&)>;

} // namespace velmora::detail
