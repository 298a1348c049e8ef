#pragma once

class QAbstractScrollArea;
class QRect;
class QWidget;

namespace velmora::detail {

/// Lets a scroll area that takes the keyboard (so that the visitor scrolls it with the arrow
/// keys) show where the keyboard is, by the rule of `followFocusMark`: a ring along the inside of
/// its edges, in the room kept around its viewport and scroll bar, that moves nothing. A press
/// anywhere inside it that leaves it the keyboard hides the mark, as a press on a control does.
/// Call once, from the area's constructor.
void followScrollAreaFocusMark(QAbstractScrollArea& area, double radius);

/// Lets `row`, drawn around `control` (a search field's outlined row), come into view whole with
/// the control whenever the control has the keyboard. `row` holds `control`.
void setFocusMarkRow(QWidget& control, QWidget& row);

/// What the visitor must see of `control` while it has the keyboard, in its own coordinates: its
/// bounds with the mark's room, the ring drawn outside them (`followFocusMarkOutside`) and the
/// row drawn around it. A scroll area brings all of it into view.
QRect keyboardShownRect(const QWidget& control);

/// The padding inside such an area's viewport that leaves what it shows where it would sit with
/// `padding` and no mark: the room kept around the viewport comes out of it.
int paddingInsideFocusMarkFrame(int padding);

} // namespace velmora::detail
