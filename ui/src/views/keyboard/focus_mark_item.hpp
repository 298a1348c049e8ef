#pragma once

#include "views/keyboard/focus_mark.hpp"

#include <QMargins>

class QBoxLayout;
class QLayoutItem;
class QWidget;

namespace velmora::detail {

/// The sides a control reaches out on by the focus mark's room: every side, or only across
/// (for controls stacked with no spacing between them).
inline constexpr QMargins kMarkRoomAround{kFocusMarkRoom, kFocusMarkRoom, kFocusMarkRoom,
                                          kFocusMarkRoom};
inline constexpr QMargins kMarkRoomAcross{kFocusMarkRoom, 0, kFocusMarkRoom, 0};

/// A layout item for a control that keeps the focus mark's room: the layout places and sizes
/// the control's visible shape, not its bounds, as it would a control without the room, so the
/// shape lines up with the controls beside it; the bounds reach out by `reach` (left, top, right,
/// bottom) into the margin or spacing around it. Use it only where that margin or spacing is at
/// least the reach (where two such controls face each other, twice), so the room overlaps
/// nothing. The bounds never leave the parent, so the mark is never clipped: where the parent
/// ends, the shape keeps its room inside on that side.
QLayoutItem* focusMarkItem(QWidget& control, const QMargins& reach = kMarkRoomAround);

/// Inserts `control` into `layout` at `index` (at the end for a negative one) as
/// `focusMarkItem` lays it out.
void insertFocusMarkItem(QBoxLayout& layout, int index, QWidget& control, int stretch = 0,
                         const QMargins& reach = kMarkRoomAround);

/// Adds `control` to the end of `layout` as `focusMarkItem` lays it out.
void addFocusMarkItem(QBoxLayout& layout, QWidget& control, int stretch = 0,
                      const QMargins& reach = kMarkRoomAround);

} // namespace velmora::detail
