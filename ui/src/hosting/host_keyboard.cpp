/*
 * Fits an embedded panel into its window's focus: each function walks the window's focus chain.
 * placeInKeyboardOrder passes the host's preceding control and the panel's Tab stops to
 * KeptFocus::order. hostSlot picks the widget whose place the panel takes, and giveKeyboardInto
 * focuses the first usable control inside the panel.
 */
#include "hosting/host_keyboard.hpp"

#include "views/keyboard/kept_focus.hpp"

#include <QWidget>

#include <vector>

namespace velmora::detail {

namespace {

// A widget that hands its focus to a proxy is not counted as a Tab stop itself.
bool takesTab(const QWidget& w) {
    return (w.focusPolicy() & Qt::TabFocus) && !w.focusProxy();
}

} // namespace

void placeInKeyboardOrder(QWidget& panel, const QWidget& where) {
    QWidget* window = panel.window();
    // The host's control nearest before `where`, and the panel's controls in the window's order.
    QWidget* before = nullptr;
    bool reached = false;
    // The first slot is kept for the host's preceding control, so a size of 1 means the panel has
    // no Tab stop.
    std::vector<QWidget*> order{nullptr};
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        // Once `where` is reached, no later control can become `before`; the controls inside
        // `where` never can.
        if (w == &where)
            reached = true;
        if (!takesTab(*w))
            continue;
        if (panel.isAncestorOf(w))
            order.push_back(w);
        else if (!reached && !where.isAncestorOf(w))
            before = w;
    }
    if (!before || order.size() == 1)
        return;
    order.front() = before;
    KeptFocus::order(order);
}

const QWidget& hostSlot(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    // The parent is the slot only when the widget is its only child widget; a window stands for
    // itself.
    if (!parent || widget.isWindow())
        return widget;
    for (const QObject* child : parent->children())
        if (child != &widget && child->isWidgetType())
            return widget;
    return *parent;
}

bool giveKeyboardInto(QWidget& panel) {
    QWidget* window = panel.window();
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (panel.isAncestorOf(w) && takesTab(*w) && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    return false;
}

} // namespace velmora::detail
