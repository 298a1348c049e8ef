/*
 * Keeps one VelmoraStyledButton in step with an optional HelpButtonModel: syncHelpButton creates
 * it on first need, destroys it through KeptFocus when the model goes away, and otherwise
 * reapplies its name, text, style and enabled state with applyButton.
 */
#include "views/help/help_action_button.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/styled_button.hpp"

namespace velmora::detail {

void applyButton(VelmoraStyledButton& button, const HelpButtonModel& model, KeptFocus& focus) {
    button.setObjectName(toQString(model.identifier));
    // The accessible name comes from the title itself, not from the bounded text shown on the
    // button.
    button.setAccessibleName(accessibleText(toQString(model.title)));
    // As written, its line breaks kept, bounded as a title is.
    button.setText(boundedText(model.title, text_bounds::titleCharacters));
    button.setButtonStyle(model.style);
    focus.setEnabled(button, model.enabled);
}

void syncHelpButton(VelmoraStyledButton*& button, const HelpButtonModel* model, QWidget& parent,
                    KeptFocus& focus, const std::function<void(VelmoraStyledButton&)>& onClick) {
    if (!model) {
        focus.destroy(button);
        return;
    }
    if (!button) {
        button = makeQtChild<VelmoraStyledButton>(QString(), model->style, &parent);
        auto* made = button;
        // The lambda holds the new button and its own copy of onClick, so later calls with another
        // onClick leave this connection unchanged.
        QObject::connect(made, &QAbstractButton::clicked, made, [made, onClick] {
            if (onClick)
                onClick(*made);
        });
    }
    applyButton(*button, *model, focus);
}

} // namespace velmora::detail
