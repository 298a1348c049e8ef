/*
 * Turns each HelpAction kind into calls on the widget controller; a none action does nothing.
 */
#include "views/help/help_action.hpp"

#include "velmora/ui/widget_controller.hpp"

namespace velmora::detail {

void performHelpAction(VelmoraWidgetController& c, const HelpAction& action) {
    using Kind = HelpAction::Kind;
    switch (action.kind) {
    case Kind::none:
        break;
    case Kind::showHelp:
        c.setScreen(VelmoraWidgetViewMode::help);
        break;
    case Kind::openFAQ:
        // Opening a FAQ first switches to the help screen, then toggles that FAQ there.
        c.setScreen(VelmoraWidgetViewMode::help);
        c.toggleFAQ(action.id);
        break;
    case Kind::toggleFAQ:
        // Toggles in place, without changing the screen.
        c.toggleFAQ(action.id);
        break;
    case Kind::startWorkflow:
        c.startWorkflow(action.id, action.prefill);
        break;
    case Kind::openContact:
        c.openContact(action.prefill);
        break;
    case Kind::selectOption:
        // An action without an option selects nothing.
        if (action.option)
            c.selectWorkflowOption(*action.option);
        break;
    case Kind::retryContent:
        c.retryContent();
        break;
    case Kind::retryConfiguration:
        c.retryConfiguration();
        break;
    case Kind::retryConfigurationAndContent:
        // Both are retried, configuration first.
        c.retryConfiguration();
        c.retryContent();
        break;
    }
}

} // namespace velmora::detail
