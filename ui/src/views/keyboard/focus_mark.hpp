#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QSize>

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

/// Whether `control` has the keyboard focus (or its view holds it for it) and the keyboard put it
/// there.
bool showsFocusMark(const QWidget& control);

/// Whether `control` shows the mark when the keyboard reaches it (it called `followFocusMark`).
bool followsFocusMark(const QWidget& control);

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

/// The room a control that takes the keyboard keeps clear along each edge of its bounds: it
/// draws nothing there, fills and outlines included, and its mark draws only there. So the mark
/// touches nothing the control draws, and showing it moves nothing.
inline constexpr int kFocusMarkRoom = 4;

/// How wide the mark is from the outer edge of its ring to the inner edge of the line inside it:
/// the least gap a mark drawn outside a control needs (`followFocusMarkOutside`).
inline constexpr int kFocusMarkWidth = 3;

/// `bounds` less the mark's room on every side: where the control draws.
QRectF focusMarkContent(const QRectF& bounds);
QRect focusMarkContent(const QRect& bounds);

/// A size the control draws in, grown by the mark's room on every side: the control's bounds.
QSize withFocusMarkRoom(const QSize& content);
int withFocusMarkRoom(int content);

/// Draws the mark when `control` shows one, at full opacity: a ring in the room along the edges
/// of `bounds`, around what the control draws inside `focusMarkContent(bounds)`, whose corners
/// are rounded by `radius` (the ring keeps the same distance from them).
void paintFocusMark(QPainter& painter, const QWidget& control, const QRectF& bounds, double radius);

/// The ring itself, for a control that decides on its own which part has the keyboard: in the
/// room of `bounds`, around content rounded by `radius`.
void paintFocusRing(QPainter& painter, const QRectF& bounds, double radius,
                    const FocusMarkColors& colors);

/// While an action runs, a disabled control cannot hold the keyboard: its view holds it for
/// the control (`KeptFocus`). `view` now holds it for `control`, which shows the mark in its
/// place as long as the view keeps the keyboard; a null `view` ends that.
void setFocusMarkHeldBy(QWidget& control, QWidget* view);
/// As above for a control that stands in for `replaced` (a busy label shown in place of the
/// button that had the keyboard): it shows the mark as `replaced` did.
void setFocusMarkHeldBy(QWidget& control, QWidget& view, const QWidget& replaced);

/// The control whose keyboard `view` holds, or null.
QWidget* focusMarkHeldFor(const QWidget& view);

} // namespace velmora::detail
