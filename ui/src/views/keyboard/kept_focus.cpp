#include "views/keyboard/kept_focus.hpp"

#include "views/keyboard/focus_mark.hpp"

#include <QEvent>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace velmora::detail {

namespace {

constexpr const char* kFocusRole = "velmoraFocusRole";

QString focusKey(const QWidget& control) {
    if (!control.objectName().isEmpty())
        return control.objectName();
    return control.property(kFocusRole).toString();
}

bool explicitlyHidden(const QWidget& widget) {
    return widget.isHidden() && widget.testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Shown with the view, or about to be: a control just added to a layout is shown by it on the
// next turn of the event loop.
bool shownWith(const QWidget& control, const QWidget& view) {
    for (const QWidget* w = &control; w && w != &view; w = w->parentWidget())
        if (explicitlyHidden(*w))
            return false;
    return true;
}

bool takesKeyboard(const QWidget& control, const QWidget& view) {
    return (control.focusPolicy() & Qt::TabFocus) && control.isEnabled() &&
           shownWith(control, view);
}

// Shows now what its layout would show on the next turn, since a hidden control cannot take
// the keyboard.
void giveKeyboard(QWidget& control, QWidget& view, Qt::FocusReason reason) {
    std::vector<QWidget*> pending;
    for (QWidget* w = &control; w && w != &view; w = w->parentWidget())
        if (w->isHidden())
            pending.push_back(w);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        (*it)->show();
    control.setFocus(reason);
}

/// Tells when the visitor types in the control the keyboard was handed to: it is theirs then.
class TypingWatch final : public QObject {
public:
    TypingWatch(QWidget& watched, std::function<void()> typed)
        : QObject(&watched), typed_(std::move(typed)) {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && typed_)
            std::exchange(typed_, nullptr)();
        return false;
    }

private:
    std::function<void()> typed_;
};

} // namespace

void setFocusRole(QWidget& control, const char* role) {
    setFocusRole(control, QString::fromLatin1(role));
}

void setFocusRole(QWidget& control, const QString& role) {
    control.setProperty(kFocusRole, role);
}

KeptFocus::~KeptFocus() {
    handedTo(nullptr);
}

void KeptFocus::handedTo(QWidget* next) {
    if (typing_) {
        if (QObject* watched = typing_->parent())
            watched->removeEventFilter(typing_);
        typing_->deleteLater();
    }
    typing_ = nullptr;
    handedTo_ = next;
    if (!next) {
        returnKey_.clear();
        handedOut_ = false;
        return;
    }
    typing_ = makeQtChild<TypingWatch>(*next, [this] { handedTo(nullptr); });
}

void KeptFocus::handOn(QWidget& next) {
    QWidget* focused = view_.window()->focusWidget();
    if (!focused || !view_.isAncestorOf(focused))
        return;
    const QString key = focusKey(*focused);
    next.setFocus(Qt::OtherFocusReason);
    if (key.isEmpty() || view_.window()->focusWidget() != &next)
        return;
    key_.clear();
    after_.clear();
    before_.clear();
    handedTo(&next);
    returnKey_ = key;
    handedOut_ = false;
}

void KeptFocus::note() {
    // The window's focus widget, so that this holds in a window that is not active too.
    QWidget* focused = view_.window()->focusWidget();
    if (focused == &view_)
        return; // parked: the noted control is still awaited
    if (focused && view_.isAncestorOf(focused)) {
        const QString key = focusKey(*focused);
        // An unnamed part of a control (a viewport) is not told apart: keep what was noted.
        if (!key.isEmpty()) {
            key_ = key;
            noteNeighbours(*focused);
        }
        return;
    }
    key_.clear();
    after_.clear();
    before_.clear();
}

void KeptFocus::noteNeighbours(QWidget& focused) {
    after_.clear();
    before_.clear();
    bool passed = false;
    for (QWidget* w = view_.nextInFocusChain(); w && w != &view_; w = w->nextInFocusChain()) {
        if (w == &focused) {
            passed = true;
            continue;
        }
        if (!view_.isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        const QString key = focusKey(*w);
        if (key.isEmpty())
            continue;
        if (passed)
            after_.push_back(key);
        else
            before_.insert(before_.begin(), key); // nearest first
    }
}

QWidget* KeptFocus::control(const QString& key) const {
    for (QWidget* w = view_.nextInFocusChain(); w && w != &view_; w = w->nextInFocusChain())
        if (view_.isAncestorOf(w) && focusKey(*w) == key && takesKeyboard(*w, view_))
            return w;
    return nullptr;
}

void KeptFocus::release(QWidget& control) {
    QWidget* focused = view_.window()->focusWidget();
    if (focused && (focused == &control || control.isAncestorOf(focused))) {
        note();
        view_.setFocus(Qt::OtherFocusReason);
    }
}

void KeptFocus::setEnabled(QWidget& control, bool enabled) {
    if (enabled || !control.isEnabled()) {
        control.setEnabled(enabled);
        return;
    }
    QWidget* focused = view_.window()->focusWidget();
    const bool holds = focused && (focused == &control || control.isAncestorOf(focused));
    release(control);
    control.setEnabled(false);
    // The view holds the keyboard for it: the control shows where it waits, and Tab moves on
    // from there.
    if (holds && view_.window()->focusWidget() == &view_)
        setFocusMarkHeldBy(control, &view_);
}

void KeptFocus::restore() {
    QWidget* focused = view_.window()->focusWidget();
    if (!returnKey_.isEmpty()) {
        if (focused && focused == handedTo_) {
            // Still where it was handed while its control was gone: back to that control when
            // it is there again (Try again failing once more), into the view when it was
            // handed out of it.
            QWidget* back = control(returnKey_);
            if (!back && handedOut_ && !view_.isAncestorOf(focused))
                back = firstControl();
            if (!back)
                return;
            handedTo(nullptr);
            giveKeyboard(*back, view_, Qt::TabFocusReason);
            return;
        }
        handedTo(nullptr); // the visitor moved it on
    }
    if (key_.isEmpty() || focused != &view_)
        return;
    QWidget* first = nullptr;
    bool awaited = false;
    // The keyboard order of the window, which holds the view's controls in the order they are
    // drawn in, among those of other views.
    for (QWidget* w = view_.nextInFocusChain(); w && w != &view_; w = w->nextInFocusChain()) {
        if (!view_.isAncestorOf(w))
            continue;
        if (focusKey(*w) == key_ && shownWith(*w, view_)) {
            if (takesKeyboard(*w, view_)) {
                giveKeyboard(*w, view_, Qt::OtherFocusReason);
                return;
            }
            awaited = true; // there but disabled: an action runs
        }
        if (!first && takesKeyboard(*w, view_))
            first = w;
    }
    if (awaited)
        return;
    // Gone: the control that now stands where it stood, the one after it first, as Tab would
    // have gone on from it.
    QWidget* next = nullptr;
    for (const auto* keys : {&after_, &before_}) {
        for (const QString& key : *keys)
            if ((next = control(key)))
                break;
        if (next)
            break;
    }
    if (!next)
        next = first;
    if (!next) {
        // Nothing of the view takes it now: the next control of the window, so that the
        // keyboard stays in sight rather than on a view that shows no mark.
        for (QWidget* w = view_.nextInFocusChain(); w && w != &view_; w = w->nextInFocusChain())
            if (!view_.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
                w->isEnabled() && w->window() == view_.window()) {
                next = w;
                break;
            }
    }
    if (!next)
        return;
    handedTo(next);
    returnKey_ = key_;
    handedOut_ = !view_.isAncestorOf(next);
    key_.clear();
    after_.clear();
    before_.clear();
    if (QWidget* held = focusMarkHeldFor(view_))
        setFocusMarkHeldBy(*held, nullptr);
    if (view_.isAncestorOf(next))
        giveKeyboard(*next, view_, Qt::TabFocusReason);
    else
        next->setFocus(Qt::TabFocusReason);
}

QWidget* KeptFocus::firstControl() const {
    for (QWidget* w = view_.nextInFocusChain(); w && w != &view_; w = w->nextInFocusChain())
        if (view_.isAncestorOf(w) && takesKeyboard(*w, view_))
            return w;
    return nullptr;
}

void KeptFocus::order(const std::vector<QWidget*>& controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (!control)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

} // namespace velmora::detail
