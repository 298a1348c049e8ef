#pragma once

#include "platform/qt_child.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace velmora::detail {

/// Names a control that carries no objectName, so that a view's redraw can tell it apart.
void setFocusRole(QWidget& control, const char* role);
void setFocusRole(QWidget& control, const QString& role);

/// Keeps the keyboard on the control of a view that the visitor left it on, across the view's
/// redraws. A control is known by its objectName, else by its focus role. While that control is
/// disabled (an action runs) or being replaced, the keyboard waits on the view itself rather
/// than moving on to the next control of the window; the redraw then gives it back to the
/// control of the same name, or, when there is no such control any more, to the control that
/// stands where it stood (the nearest after it, else before it), else to the window's next
/// control; it goes back to the control of that name when a later redraw brings it back (a
/// failed reload shows its Try again anew). A keyboard the visitor moved elsewhere meanwhile is
/// left alone. While it waits for a
/// disabled control, that control shows the mark and Tab moves on from it.
class KeptFocus {
public:
    explicit KeptFocus(QWidget& view) : view_(view) {}
    ~KeptFocus();
    KeptFocus(const KeptFocus&) = delete;
    KeptFocus& operator=(const KeptFocus&) = delete;

    /// Before a redraw: notes which control has the keyboard.
    void note();
    /// Disables or enables `control`; disabling the one with the keyboard parks it on the view,
    /// which holds it for the control.
    void setEnabled(QWidget& control, bool enabled);
    /// Before `control` is destroyed or hidden: a keyboard inside it is parked on the view.
    void release(QWidget& control);
    /// Releases `control` and destroys it now, leaving the pointer empty; nothing when empty.
    template <class T> void destroy(T*& control) {
        if (!control)
            return;
        release(*control);
        destroyQtChild(control);
    }
    /// After a redraw: gives the keyboard back to the noted control once it responds.
    void restore();
    /// The control with the keyboard is about to go (its action runs, Try again): the keyboard
    /// goes on to `next` now, and comes back to that control when a redraw brings it back
    /// before the visitor moves the keyboard or types there, as after a control that was gone.
    void handOn(QWidget& next);
    /// Sets the keyboard order of `controls` (nulls skipped) to the order given, the order they
    /// are drawn in, whenever they were created.
    static void order(const std::vector<QWidget*>& controls);

private:
    void noteNeighbours(QWidget& focused);
    /// The view's control of that key that takes the keyboard now, or null.
    QWidget* control(const QString& key) const;
    QWidget* firstControl() const;

    QWidget& view_;
    QString key_;
    // The keys of the view's controls after and before the noted one, nearest first: where the
    // keyboard goes when the noted control is gone.
    std::vector<QString> after_;
    std::vector<QString> before_;
    // Where the keyboard was handed when its control was gone, and that control's key: it
    // goes back when the control comes back before the visitor moves it.
    QString returnKey_;
    QPointer<QWidget> handedTo_;
    // Whether it was handed out of the view for want of a control of its own: it comes back
    // into the view with its first control.
    bool handedOut_ = false;
    // Ends the return once the visitor types where the keyboard was handed.
    QPointer<QObject> typing_;
    void handedTo(QWidget* next);
};

} // namespace velmora::detail
