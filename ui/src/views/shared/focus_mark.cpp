/*
 * Tracks for each control whether the keyboard or the mouse brought the visitor there, and paints
 * a two-line focus ring only for the keyboard. An event filter owned by the control turns each
 * focus arrival, mouse press and key press into two dynamic properties. One is on the control and
 * says whether it shows the mark. The other is on its window and says how the visitor last moved,
 * which program-driven focus falls back on. Ring colours are properties set on a panel and found
 * by walking up the parents, with the palette as the last resort.
 */
#include "views/shared/focus_mark.hpp"

#include "platform/qt_child.hpp"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace velmora::detail {

namespace {

// Dynamic property names: the first is kept on each control, the second on its window, the last
// two on a panel.
constexpr const char* kKeyboardFocus = "velmoraKeyboardFocus";
constexpr const char* kKeyboardMoved = "velmoraKeyboardMoved";
constexpr const char* kFocusColor = "velmoraFocusColor";
constexpr const char* kInnerColor = "velmoraFocusInnerColor";
constexpr double kRingWidth = 2;
constexpr double kInnerWidth = 1;

// How the visitor last moved among the window's controls: by the keyboard or by the mouse.
// Unknown until a control with a mark sees either: the window's own record of a keyboard focus
// change stands in.
bool keyboardMovedLast(const QWidget& window) {
    const QVariant moved = window.property(kKeyboardMoved);
    // An invalid property means no marked control in this window has recorded a move yet.
    return moved.isValid() ? moved.toBool() : window.testAttribute(Qt::WA_KeyboardFocusChange);
}

void recordMove(QWidget& control, bool byKeyboard) {
    control.window()->setProperty(kKeyboardMoved, byKeyboard);
    // The window's record is refreshed on every move; the control repaints only when its own mark
    // flips.
    if (control.property(kKeyboardFocus).toBool() != byKeyboard) {
        control.setProperty(kKeyboardFocus, byKeyboard);
        control.update();
    }
}

class FocusMarkFollower final : public QObject {
public:
    explicit FocusMarkFollower(QWidget& control) : QObject(&control) {
        control.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* control = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            focusCame(*control, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            recordMove(*control, false);
            break;
        case QEvent::KeyPress:
            // A key other than a modifier alone: the visitor works the control by the keyboard.
            if (control->hasFocus() && !isModifier(static_cast<QKeyEvent*>(event)->key()))
                recordMove(*control, true);
            break;
        default:
            break;
        }
        // Never consumes the event, so the control still gets every press and key.
        return false;
    }

private:
    static bool isModifier(int key) {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
               key == Qt::Key_Meta || key == Qt::Key_AltGr;
    }

    static void focusCame(QWidget& control, Qt::FocusReason reason) {
        switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            recordMove(control, true);
            break;
        case Qt::MouseFocusReason:
            recordMove(control, false);
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            break; // the focus comes back to where it was, and so does the mark
        default:
            // Any other reason, such as focus set by the program: the mark follows how the visitor
            // last moved in this window.
            control.setProperty(kKeyboardFocus, keyboardMovedLast(*control.window()));
            break;
        }
    }
};

} // namespace

void followFocusMark(QWidget& control) {
    makeQtChild<FocusMarkFollower>(control); // owned by the control
}

void focusMarkMousePressed(QWidget& control) {
    recordMove(control, false);
}

bool showsFocusMark(const QWidget& control) {
    return control.hasFocus() && control.property(kKeyboardFocus).toBool();
}

void setFocusMarkColors(QWidget& root, const FocusMarkColors& colors) {
    // Unchanged colours skip the repaint of the whole panel.
    if (root.property(kFocusColor).value<QColor>() == colors.ring &&
        root.property(kInnerColor).value<QColor>() == colors.inner)
        return;
    root.setProperty(kFocusColor, colors.ring);
    root.setProperty(kInnerColor, colors.inner);
    root.update();
}

FocusMarkColors focusMarkColors(const QWidget& control) {
    // The control itself or its nearest ancestor with a ring colour wins, and the inner colour is
    // read from that same widget.
    for (const QWidget* w = &control; w; w = w->parentWidget()) {
        const QVariant ring = w->property(kFocusColor);
        if (ring.isValid())
            return {ring.value<QColor>(), w->property(kInnerColor).value<QColor>()};
    }
    return {control.palette().color(QPalette::Highlight),
            control.palette().color(QPalette::Window)};
}

void paintFocusMark(QPainter& painter, const QWidget& control, const QRectF& box, double radius) {
    if (showsFocusMark(control))
        paintFocusRing(painter, box, radius, focusMarkColors(control));
}

void paintFocusRing(QPainter& painter, const QRectF& box, double radius,
                    const FocusMarkColors& colors) {
    const QRectF ring =
        box.adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2);
    const double innerInset = kRingWidth + kInnerWidth / 2;
    const QRectF inner = box.adjusted(innerInset, innerInset, -innerInset, -innerInset);
    // A box 5 or less wide or high leaves no room for the inner line, so nothing is drawn.
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    painter.save();
    // Full opacity whatever the caller's painter was set to; save and restore keep that change
    // local.
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.inner, kInnerWidth));
    // Corner radii shrink by each line's inset so the curves stay concentric, clamped at zero for
    // square boxes.
    const double innerCorner = std::max(0.0, radius - innerInset);
    painter.drawRoundedRect(inner, innerCorner, innerCorner);
    painter.setPen(QPen(colors.ring, kRingWidth));
    const double corner = std::max(0.0, radius - kRingWidth / 2);
    painter.drawRoundedRect(ring, corner, corner);
    painter.restore();
}

} // namespace velmora::detail
