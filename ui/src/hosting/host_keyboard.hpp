#pragma once

class QWidget;

namespace velmora::detail {

/// Puts the controls inside `panel` into the window's keyboard order where `where` sits among
/// the host's controls: right after the host's control before it. A panel built when it first
/// shows would otherwise come after every control of the window. Nothing when no control of
/// the host comes before `where` (the panel's place at the end of the order is then the same
/// place in Tab's round).
void placeInKeyboardOrder(QWidget& panel, const QWidget& where);

/// The widget whose place among the host's controls an embedded widget takes: the slot the host
/// made for it when it fills one alone, else the widget itself.
const QWidget& hostSlot(const QWidget& widget);

/// Hands the keyboard to the first control inside `panel` that takes it; false when none does.
bool giveKeyboardInto(QWidget& panel);

} // namespace velmora::detail
