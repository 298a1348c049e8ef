#pragma once

class QWidget;

namespace velmora::detail {

/// Lets `control` show its focus mark outside its bounds rather than in room kept inside them:
/// a ring on a frame of its own laid around the control, in the gap its layout leaves around it
/// (at least the mark's width, `kFocusMarkWidth`, on every side), so the control draws across its
/// whole bounds and keeps the spacing it is given. The frame lies on the nearest widget around
/// the control that holds the whole ring, follows the control as it moves, and takes neither
/// the mouse nor the keyboard, nor a place among the elements a screen reader offers. The mark
/// shows by the rule of `followFocusMark` (called here unless the control did). Its paint then
/// draws no mark of its own.
void followFocusMarkOutside(QWidget& control, double radius);

/// The frame `control` shows its mark on (it called `followFocusMarkOutside`), or null.
QWidget* focusMarkOutsideFrame(const QWidget& control);

} // namespace velmora::detail
