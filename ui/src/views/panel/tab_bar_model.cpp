/*
 * Builds the tab bar's model from the navigation state. While navigation is not ready and the
 * configuration has not failed, a working text replaces the tabs. Otherwise home comes first, then
 * messages and help where available, each in the text colour when it is the current screen and in
 * the muted one when not.
 */
#include "views/panel/tab_bar_model.hpp"

#include <algorithm>

namespace velmora::detail {

TabBarModel tabBarModel(const TabBarInputs& inputs, const PanelContext& context) {
    using Screen = VelmoraWidgetViewMode;
    const auto& appearance = context.appearance();
    TabBarModel model;
    // The label type is the design size less 5 but never under 11: a 14px design size gives 11, an
    // 18px one 13.
    model.labelFont = context.font(std::max(appearance.typography.fontSizePx - 5, 11.0),
                                   VelmoraTextStyle::caption1);
    model.hairlineColor = context.color(&VelmoraWidgetPalette::border);
    model.hairlineHeight = hairline(appearance);
    // A failed configuration shows the tabs rather than a working indicator that would never end.
    if (!inputs.navigationReady && !inputs.configurationFailed) {
        model.showsWorking = true;
        model.workingText = context.copy("status.working");
        return model;
    }
    const auto add = [&](Screen mode, const char* key, VelmoraWidgetIconKind icon) {
        TabModel tab;
        tab.mode = mode;
        tab.label = context.copy(key);
        tab.icon = icon;
        tab.selected = inputs.screen == mode;
        tab.color = context.color(tab.selected ? &VelmoraWidgetPalette::text
                                               : &VelmoraWidgetPalette::mutedText);
        tab.identifier = "velmora.widget.tab." + std::string(rawValue(mode));
        model.tabs.push_back(std::move(tab));
    };
    add(Screen::home, "nav.home", VelmoraWidgetIconKind::home);
    if (inputs.messagesAvailable)
        add(Screen::messages, "nav.messages", VelmoraWidgetIconKind::messages);
    if (inputs.helpAvailable)
        add(Screen::help, "nav.help", VelmoraWidgetIconKind::help);
    return model;
}

} // namespace velmora::detail
