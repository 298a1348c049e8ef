#pragma once

#include "views/help/help_action.hpp"

class QWidget;

namespace velmora::detail {

class KeptFocus;
class VelmoraStyledButton;

/// Shows `model` on a button made for another model (or the same one, restyled); `focus` keeps
/// the keyboard of a button that is disabled while an action runs.
void applyButton(VelmoraStyledButton& button, const HelpButtonModel& model, KeptFocus& focus);

/// Makes the button of `model`, or shows it on the one there is; removes it when `model` is null.
/// A new button runs `onClick` with itself when pressed.
void syncHelpButton(VelmoraStyledButton*& button, const HelpButtonModel* model, QWidget& parent,
                    KeptFocus& focus, const std::function<void(VelmoraStyledButton&)>& onClick);

} // namespace velmora::detail
