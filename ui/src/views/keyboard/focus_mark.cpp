/*
 * Decides when a control draws a keyboard focus ring, and paints the ring. The state lives in
 * dynamic Qt properties: the window records whether the last move was by keyboard or mouse, each
 * control records whether its focus came by keyboard, and an ancestor may carry the ring colours.
 * `FocusMarkFollower`, installed by `followFocusMark`, keeps these properties current from focus,
 * mouse and key events. `FocusHolder` lets a view keep a disabled control's mark and move Tab and
 * Backtab on from it. `showsFocusMark` combines the two, and `paintFocusRing` draws two concentric
 * rounded outlines inside the room kept around content.
 */
#include "views/keyboard/focus_mark.hpp"

#include "platform/qt_child.hpp"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace velmora::detail {

namespace {

// These are dynamic property names; a misspelt name reads as an invalid QVariant, which `toBool()`
// turns into false.
constexpr const char* kKeyboardFocus = "velmoraKeyboardFocus";
constexpr const char* kKeyboardMoved = "velmoraKeyboardMoved";
constexpr const char* kFocusColor = "velmoraFocusColor";
constexpr const char* kInnerColor = "velmoraFocusInnerColor";
constexpr const char* kFollows = "velmoraFollowsFocusMark";
constexpr const char* kHeldBy = "velmoraFocusHeldBy";
constexpr const char* kHolder = "velmoraFocusHolder";
// The 2-wide ring plus the 1-wide inner line must equal `kFocusMarkWidth` and stay under
// `kFocusMarkRoom`; `paintFocusRing` asserts both at compile time.
constexpr double kRingWidth = 2;
constexpr double kInnerWidth = 1;

// How the visitor last moved among the window's controls: by the keyboard or by the mouse.
// Unknown until a control with a mark sees either: the window's own record of a keyboard focus
// change stands in.
bool keyboardMovedLast(const QWidget& window) {
    const QVariant moved = window.property(kKeyboardMoved);
    // The window property is invalid until `recordMove` first runs for a control in this window.
    return moved.isValid() ? moved.toBool() : window.testAttribute(Qt::WA_KeyboardFocusChange);
}

void recordMove(QWidget& control, bool byKeyboard) {
    control.window()->setProperty(kKeyboardMoved, byKeyboard);
    // The flag is compared first so that a repaint happens only when the mark actually changes.
    if (control.property(kKeyboardFocus).toBool() != byKeyboard) {
        control.setProperty(kKeyboardFocus, byKeyboard);
        control.update();
    }
}

/// On a view that holds the keyboard for one of its controls while the control is disabled: the
/// control shows the mark in its place, and Tab and Backtab move on from the control, as they
/// would if it had the keyboard itself.
class FocusHolder final : public QObject {
public:
    explicit FocusHolder(QWidget& view) : QObject(&view), view_(view) {
        // The object name is how `holderOf` finds this holder among the view's direct children.
        setObjectName(kHolder);
        view.installEventFilter(this);
    }

    QWidget* control() const { return control_; }

    void hold(QWidget* control) {
        // Holding the control already held does nothing and causes no repaint.
        if (control_ == control)
            return;
        if (control_) {
            // Clearing the property and repainting takes the mark off the control that was held
            // before.
            control_->setProperty(kHeldBy, QVariant());
            control_->update();
        }
        control_ = control;
        if (control_) {
            control_->setProperty(kHeldBy, QVariant::fromValue(static_cast<QObject*>(&view_)));
            control_->update();
        }
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (!control_)
            return false;
        switch (event->type()) {
        case QEvent::FocusOut:
            // When focus leaves for another window, a popup or the menu bar, the hold stays
            // because the focus comes back; any other loss of focus ends it.
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::ActiveWindowFocusReason:
            case Qt::PopupFocusReason:
            case Qt::MenuBarFocusReason:
                control_->update(); // back with the window
                break;
            default:
                hold(nullptr);
                break;
            }
            break;
        case QEvent::FocusIn:
            control_->update();
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Tab with Ctrl, Alt or Meta is left alone; Shift only turns it into a backward move.
            const bool alone =
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            const bool backward =
                key->key() == Qt::Key_Backtab ||
                (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier);
            // The key is handled only while the view itself has focus; returning true consumes it.
            if (view_.hasFocus() && alone &&
                (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
                return moveOn(!backward);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    static bool takesTab(const QWidget& w) {
        // Widgets that pass their focus to a proxy are skipped.
        return (w.focusPolicy() & Qt::TabFocus) && w.isEnabled() && w.isVisible() &&
               !w.focusProxy();
    }

    bool moveOn(bool forward) {
        QWidget* from = control_;
        // The walk starts at the held control, not the view, so Tab lands where it would if the
        // control had focus. It stops after a full circle, and returning false lets the key go on.
        for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain();
             w && w != from; w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
            // Only widgets in the view's own window can receive the moved focus.
            if (w->window() == view_.window() && takesTab(*w)) {
                w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    }

    QWidget& view_;
    QPointer<QWidget> control_;
};

FocusHolder* holderOf(const QWidget& view) {
    return view.findChild<FocusHolder*>(kHolder, Qt::FindDirectChildrenOnly);
}

// The view holding the keyboard for `control`, among its ancestors.
QWidget* heldBy(const QWidget& control) {
    // The property alone is not enough. The view must still be an ancestor, and its holder must
    // still name this control; otherwise a leftover property yields null.
    const auto* view = control.property(kHeldBy).value<QObject*>();
    if (!view)
        return nullptr;
    for (QWidget* w = control.parentWidget(); w; w = w->parentWidget())
        if (w == view) {
            const FocusHolder* holder = holderOf(*w);
            return holder && holder->control() == &control ? w : nullptr;
        }
    return nullptr;
}

class FocusMarkFollower final : public QObject {
public:
    explicit FocusMarkFollower(QWidget& control) : QObject(&control) {
        // The follower is a child of the control, so it is destroyed with the control.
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
        return false;
    }

private:
    static bool isModifier(int key) {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
               key == Qt::Key_Meta || key == Qt::Key_AltGr;
    }

    static void focusCame(QWidget& control, Qt::FocusReason reason) {
        // Focus reaching the control itself ends any hold a view had on it.
        if (QWidget* view = heldBy(control))
            holderOf(*view)->hold(nullptr); // the control has the keyboard itself again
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
            // For any other reason, such as focus set by code, the mark follows the window's last
            // recorded move; after a Tab elsewhere, code-set focus shows the ring.
            control.setProperty(kKeyboardFocus, keyboardMovedLast(*control.window()));
            break;
        }
    }
};

} // namespace

void followFocusMark(QWidget& control) {
    control.setProperty(kFollows, true);
    makeQtChild<FocusMarkFollower>(control); // owned by the control
}

bool followsFocusMark(const QWidget& control) {
    return control.property(kFollows).toBool();
}

void focusMarkMousePressed(QWidget& control) {
    recordMove(control, false);
}

bool showsFocusMark(const QWidget& control) {
    // The mark needs focus that came by keyboard, plus either real focus or a holding view that
    // has focus.
    if (!control.property(kKeyboardFocus).toBool())
        return false;
    if (control.hasFocus())
        return true;
    const QWidget* view = heldBy(control);
    return view && view->hasFocus();
}

void setFocusMarkHeldBy(QWidget& control, QWidget* view) {
    if (view) {
        FocusHolder* holder = holderOf(*view);
        if (!holder)
            holder = makeQtChild<FocusHolder>(*view); // owned by the view
        holder->hold(&control);
    } else if (QWidget* holding = heldBy(control)) {
        holderOf(*holding)->hold(nullptr);
    }
}

void setFocusMarkHeldBy(QWidget& control, QWidget& view, const QWidget& replaced) {
    // The keyboard flag is copied from the control being replaced, so the new control shows the
    // mark exactly when the old one would have.
    control.setProperty(kKeyboardFocus, replaced.property(kKeyboardFocus).toBool());
    setFocusMarkHeldBy(control, &view);
}

QWidget* focusMarkHeldFor(const QWidget& view) {
    const FocusHolder* holder = holderOf(view);
    return holder ? holder->control() : nullptr;
}

QRectF focusMarkContent(const QRectF& bounds) {
    return bounds.adjusted(kFocusMarkRoom, kFocusMarkRoom, -kFocusMarkRoom, -kFocusMarkRoom);
}

QRect focusMarkContent(const QRect& bounds) {
    return bounds.adjusted(kFocusMarkRoom, kFocusMarkRoom, -kFocusMarkRoom, -kFocusMarkRoom);
}

QSize withFocusMarkRoom(const QSize& content) {
    // For example, 100×40 content grows by `kFocusMarkRoom` on each side: (100 + 2·room) × (40 +
    // 2·room).
    return content + QSize(2 * kFocusMarkRoom, 2 * kFocusMarkRoom);
}

int withFocusMarkRoom(int content) {
    return content + 2 * kFocusMarkRoom;
}

void setFocusMarkColors(QWidget& root, const FocusMarkColors& colors) {
    // Unchanged colours cause no repaint of the whole root.
    if (root.property(kFocusColor).value<QColor>() == colors.ring &&
        root.property(kInnerColor).value<QColor>() == colors.inner)
        return;
    root.setProperty(kFocusColor, colors.ring);
    root.setProperty(kInnerColor, colors.inner);
    root.update();
}

FocusMarkColors focusMarkColors(const QWidget& control) {
    // The nearest ancestor that carries a ring colour supplies both colours; with none, the
    // palette's Highlight and Window are used.
    for (const QWidget* w = &control; w; w = w->parentWidget()) {
        const QVariant ring = w->property(kFocusColor);
        if (ring.isValid())
            return {ring.value<QColor>(), w->property(kInnerColor).value<QColor>()};
    }
    return {control.palette().color(QPalette::Highlight),
            control.palette().color(QPalette::Window)};
}

void paintFocusMark(QPainter& painter, const QWidget& control, const QRectF& bounds,
                    double radius) {
    if (showsFocusMark(control))
        paintFocusRing(painter, bounds, radius, focusMarkColors(control));
}

void paintFocusRing(QPainter& painter, const QRectF& bounds, double radius,
                    const FocusMarkColors& colors) {
    static_assert(kRingWidth + kInnerWidth < kFocusMarkRoom, "the mark keeps off the content");
    static_assert(kRingWidth + kInnerWidth == kFocusMarkWidth, "the mark is as wide as it says");
    const QRectF ring =
        bounds.adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2);
    // The inner line sits just inside the ring: an inset of 2 + 0.5 = 2.5 puts its 1-wide pen
    // between 2 and 3.
    const double innerInset = kRingWidth + kInnerWidth / 2;
    const QRectF inner = bounds.adjusted(innerInset, innerInset, -innerInset, -innerInset);
    // Bounds too small to leave any inner area draw nothing.
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    // Concentric with round content (a disc); around other rounded content the corners stay
    // tight enough that the ring keeps out of the content's square, whatever lies in its corners.
    const bool disc = 2 * radius >= std::min(bounds.width(), bounds.height()) - 2 * kFocusMarkRoom;
    const auto around = [&](double inset) {
        if (radius <= 0)
            return 0.0;
        // Around a disc each outline's corner grows by its gap to the content, so the outlines
        // stay concentric; otherwise the corner radius is small and fixed.
        return disc ? radius + kFocusMarkRoom - inset : kFocusMarkRoom + 1 - inset;
    };
    painter.save();
    // Full opacity keeps the ring solid even under a faded painter; the save and restore hand the
    // caller its painter state back.
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.inner, kInnerWidth));
    const double innerCorner = around(innerInset);
    painter.drawRoundedRect(inner, innerCorner, innerCorner);
    painter.setPen(QPen(colors.ring, kRingWidth));
    const double corner = around(kRingWidth / 2);
    painter.drawRoundedRect(ring, corner, corner);
    painter.restore();
}

} // namespace velmora::detail
