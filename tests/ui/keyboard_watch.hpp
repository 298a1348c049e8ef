#pragma once

// Watches the keyboard in every view test: while a panel is shown in the active window with the
// keyboard inside it, a move that throws the keyboard away fails the test that caused it.
#include "velmora/ui/widget_view.hpp"
#include "views/keyboard/focus_mark.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velmora::testing {

/// How a widget is known in a failure: its object name, else its accessible name, else its
/// class.
inline std::string describeWidget(const QWidget* widget) {
    if (!widget)
        return "nothing";
    QString name = widget->objectName();
    if (name.isEmpty())
        name = widget->accessibleName();
    if (name.isEmpty())
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            name = button->text();
    const QString kind = QString::fromLatin1(widget->metaObject()->className());
    return (name.isEmpty() ? kind : name + " (" + kind + ")").toStdString();
}

/// A text input: its caret shows where the keyboard is.
inline bool typesText(const QWidget& widget) {
    return qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QTextEdit*>(&widget) ||
           qobject_cast<const QPlainTextEdit*>(&widget);
}

/// A text whose links the keyboard walks: the label marks the link that has it.
inline bool walksLinks(const QWidget& widget) {
    const auto* label = qobject_cast<const QLabel*>(&widget);
    return label && (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
}

/// Whether the keyboard shows where it is on `widget`: the control's mark, a text caret, a
/// link's mark, or the mark of the disabled control the widget holds the keyboard for.
inline bool showsWhereTheKeyboardIs(const QWidget& widget) {
    return detail::followsFocusMark(widget) || typesText(widget) || walksLinks(widget) ||
           detail::focusMarkHeldFor(widget);
}

/// The panel that holds `widget`, or null.
inline VelmoraWidgetView* panelOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* panel = qobject_cast<VelmoraWidgetView*>(w))
            return panel;
    return nullptr;
}

/// Every keyboard move is noted as it happens; whether it threw the keyboard away is judged a
/// few turns of the event loop later, so that a view that parks the keyboard while it redraws
/// and then gives it back passes. The one move that is not judged is the visitor's or the
/// host's own: a click, a Tab out of the panel, closing or hiding the panel, leaving the window.
class KeyboardWatch : public QObject {
public:
    KeyboardWatch() {
        connect(qApp, &QApplication::focusChanged, this, &KeyboardWatch::moved);
        qApp->installEventFilter(this);
        // A window that is not active hears of no keyboard move: its panels are looked at on
        // each tick instead.
        inactive_.setInterval(10);
        connect(&inactive_, &QTimer::timeout, this, &KeyboardWatch::lookAtInactivePanels);
        inactive_.start();
    }

    /// A new test starts: nothing of the last one is pending.
    void reset() {
        pending_ = {};
        inactiveSeen_.clear();
        ++generation_;
    }

    /// The test ends: the judgements still waiting out their turns of the event loop are given
    /// those turns and made, while the panels are still there.
    void finish() {
        for (int turn = 0; turn < 4 * kTurns && pending_.turnsLeft > 0; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        lookAtInactivePanels();
        for (int turn = 0; turn < 4 * kTurns && pending_.turnsLeft > 0; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (pending_.turnsLeft > 0) {
            pending_.turnsLeft = 0;
            judge();
        }
    }

    /// Called around every event the application delivers: the visitor's clicks are their own
    /// moves.
    void enterInput(const QEvent& event) {
        if (event.type() == QEvent::MouseButtonPress ||
            event.type() == QEvent::MouseButtonRelease ||
            event.type() == QEvent::MouseButtonDblClick)
            ++clicking_;
    }
    void leaveInput(const QEvent& event) {
        if (event.type() == QEvent::MouseButtonPress ||
            event.type() == QEvent::MouseButtonRelease ||
            event.type() == QEvent::MouseButtonDblClick)
            --clicking_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            focusIn_ = static_cast<QWidget*>(watched);
            focusInReason_ = static_cast<QFocusEvent*>(event)->reason();
        }
        return false;
    }

private:
    // How many turns of the event loop a view has to give the keyboard back.
    static constexpr int kTurns = 8;

    struct Pending {
        QPointer<VelmoraWidgetView> panel;
        QPointer<QWidget> from;
        std::string fromName;
        bool fromPanel = false;
        int turnsLeft = 0;
    };

    static bool inActiveWindow(const QWidget& panel) {
        return panel.isVisible() && QApplication::activeWindow() == panel.window();
    }

    /// The control with the keyboard in `panel`'s window, active or not: the one the window
    /// gives it back to.
    static QWidget* focusIn(const QWidget& panel) {
        return inActiveWindow(panel) ? QApplication::focusWidget() : panel.window()->focusWidget();
    }

    /// Notes the control with the keyboard in `panel`'s window when it is one of the panel's
    /// with a mark.
    void noteSeen(VelmoraWidgetView& panel) {
        QWidget* now = panel.window()->focusWidget();
        if (now && panel.isAncestorOf(now) && now->isVisible() && now->isEnabled() &&
            showsWhereTheKeyboardIs(*now))
            inactiveSeen_[&panel] = {&panel, now, describeWidget(now)};
    }

    /// Each shown panel in a window that is not active: a keyboard that was on one of its
    /// controls and is no more on a control with a mark is judged as a move would be (the
    /// window's keyboard moves silently while another window is active).
    void lookAtInactivePanels() {
        if (clicking_ > 0)
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            // The active window's moves are heard: only where the keyboard is there is noted,
            // for when the window is left.
            const bool active = top == QApplication::activeWindow();
            const auto panels = top->findChildren<VelmoraWidgetView*>();
            for (VelmoraWidgetView* panel : panels) {
                if (!panel->isVisible())
                    continue;
                QWidget* now = top->focusWidget();
                const bool inside = now && panel->isAncestorOf(now);
                auto& seen = inactiveSeen_[panel];
                if (seen.panel != panel)
                    seen = {panel, {}, {}}; // another panel where one was
                if (inside && now->isVisible() && now->isEnabled() &&
                    showsWhereTheKeyboardIs(*now)) {
                    seen = {panel, now, describeWidget(now)};
                    continue;
                }
                if (active || seen.name.empty() ||
                    (pending_.turnsLeft > 0 && pending_.panel == panel))
                    continue; // never had it, or judged already
                if (now && !inside)
                    continue; // the host's own control: its move
                pending_.panel = panel;
                pending_.from = seen.widget;
                pending_.fromName = seen.name;
                pending_.fromPanel = true;
                pending_.turnsLeft = kTurns;
                seen = {panel, {}, {}};
                if (!scheduled_)
                    schedule();
            }
        }
    }

    void moved(QWidget* old, QWidget* now) {
        // Named while whole: one being destroyed has lost its class already.
        const std::string oldName =
            old && old == lastFocused_ ? lastFocusedName_ : describeWidget(old);
        lastFocused_ = now;
        lastFocusedName_ = describeWidget(now);
        // Where the keyboard is in each panel's window, for when that window is left.
        for (QWidget* w : {old, now})
            if (VelmoraWidgetView* panel = w ? panelOf(w) : nullptr)
                noteSeen(*panel);
        if (clicking_ > 0)
            return; // a click moves the keyboard where the visitor wants it
        VelmoraWidgetView* panel = panelOf(old);
        if (!panel)
            panel = panelOf(now);
        if (!panel || !inActiveWindow(*panel))
            return;
        if (now && panel->isAncestorOf(now) && showsWhereTheKeyboardIs(*now)) {
            pending_.turnsLeft = 0; // where it belongs
            return;
        }
        if (pending_.turnsLeft == 0 || pending_.panel != panel) {
            pending_.panel = panel;
            pending_.from = old;
            pending_.fromName = oldName;
            pending_.fromPanel = old && panel->isAncestorOf(old);
        }
        pending_.turnsLeft = kTurns;
        if (!scheduled_)
            schedule();
    }

    void schedule() {
        scheduled_ = true;
        const int generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                scheduled_ = false;
                if (generation != generation_ || pending_.turnsLeft == 0)
                    return;
                if (--pending_.turnsLeft > 0) {
                    schedule();
                    return;
                }
                judge();
            },
            Qt::QueuedConnection);
    }

    std::string whatHappened() const {
        if (!pending_.from)
            return pending_.fromName + " was destroyed";
        if (!pending_.from->isVisible())
            return pending_.fromName + " was hidden";
        if (!pending_.from->isEnabled())
            return pending_.fromName + " was disabled";
        return pending_.fromName + " let it go";
    }

    void judge() {
        VelmoraWidgetView* panel = pending_.panel;
        if (!panel || !panel->isVisible())
            return; // closed or hidden: the host's move
        // A window the visitor left keeps the control it gives the keyboard back to.
        QWidget* focused = focusIn(*panel);
        if (!focused) {
            // Ending the editing (the host's or the header's dismissKeyboard) takes the keyboard
            // from the text input it was in, which stays as it was.
            if (pending_.from && pending_.from->isVisible() && pending_.from->isEnabled() &&
                typesText(*pending_.from))
                return;
            ADD_FAILURE() << "The keyboard is lost: nothing has it since " << whatHappened();
            return;
        }
        if (!panel->isAncestorOf(focused)) {
            // Tab, Backtab, a shortcut or the window handing it on: the visitor's move.
            const bool visitors = focused == focusIn_ && focusInReason_ != Qt::OtherFocusReason;
            if (!visitors && !pending_.fromPanel)
                return; // it came from outside the panel and never entered it
            if (!visitors)
                ADD_FAILURE() << "The keyboard left the panel for " << describeWidget(focused)
                              << " since " << whatHappened();
            return;
        }
        if (!focused->isVisible() || !focused->isEnabled() || !showsWhereTheKeyboardIs(*focused))
            ADD_FAILURE() << "The keyboard waits on " << describeWidget(focused)
                          << ", which shows no mark, since " << whatHappened();
    }

    struct Seen {
        QPointer<QWidget> panel;
        QPointer<QWidget> widget;
        std::string name;
    };

    Pending pending_;
    QTimer inactive_;
    std::map<const QWidget*, Seen> inactiveSeen_;
    bool scheduled_ = false;
    int generation_ = 0;
    int clicking_ = 0;
    QPointer<QWidget> focusIn_;
    const QWidget* lastFocused_ = nullptr;
    std::string lastFocusedName_;
    Qt::FocusReason focusInReason_ = Qt::OtherFocusReason;
};

/// The view tests' application: every event passes the keyboard watch.
class WatchedApplication : public QApplication {
public:
    WatchedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    KeyboardWatch& watch() { return watch_; }

    bool notify(QObject* receiver, QEvent* event) override {
        watch_.enterInput(*event);
        const bool handled = QApplication::notify(receiver, event);
        watch_.leaveInput(*event);
        return handled;
    }

private:
    KeyboardWatch watch_;
};

} // namespace velmora::testing
