#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace velmora::detail {

/// Lets `control` show where the keyboard is. Call once, from the control's constructor; its
/// paint then calls `paintFocusMark`.
///
/// The mark follows how the visitor reached the control: Tab, Backtab, a shortcut or a key
/// pressed on it shows it; a mouse press (whether it takes the focus or not) hides it; the
/// window handing the focus back (on activation, after a popup) keeps what the control showed;
/// focus moved by the program (a view giving the keyboard back after a redraw) shows it when the
/// visitor last used the keyboard rather than the mouse.
void followFocusMark(QWidget& control);

/// A mouse press on a part of `control` that takes the mouse itself (a scroll area's viewport, or
/// what it holds): the mark goes, as it does on a press on the control.
void focusMarkMousePressed(QWidget& control);

/// Whether `control` has the keyboard focus and the keyboard put it there.
bool showsFocusMark(const QWidget& control);

/// The colours of the mark: a ring in the design's focus colour, and inside it a thin line in
/// the panel's surface colour, so that the ring stands out on a fill near the focus colour too.
struct FocusMarkColors {
    QColor ring;
    QColor inner;
    friend bool operator==(const FocusMarkColors&, const FocusMarkColors&) = default;
};

/// Set on the panel: every control inside `root` draws its mark in these, and a change
/// repaints them.
void setFocusMarkColors(QWidget& root, const FocusMarkColors& colors);

/// The colours set on the nearest enclosing panel; the palette's highlight and window colours
/// outside one.
FocusMarkColors focusMarkColors(const QWidget& control);

/// Draws the mark when `control` shows one: a ring lying inside `box` (rounded by `radius`), at
/// full opacity. It covers only what is already there, so showing it moves nothing.
void paintFocusMark(QPainter& painter, const QWidget& control, const QRectF& box, double radius);

/// The ring itself, for a control that decides on its own which part has the keyboard.
void paintFocusRing(QPainter& painter, const QRectF& box, double radius,
                    const FocusMarkColors& colors);

} // namespace velmora::detail
