// The keyboard watch that runs in every view test: it fails a test whose panel throws the
// keyboard away, and lets the visitor's and the host's own moves pass.
#include "platform/qt_child.hpp"
#include "ui/keyboard_watch.hpp"
#include "ui/keyboard_watch_finish.hpp"
#include "ui/service_client_fixture.hpp"
#include "views/keyboard/focus_mark.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace velmora {
namespace {

// Builds a host window with the host's own button above a real panel and two marked buttons inside
// the panel, then gives `first` the keyboard by Tab. Each test runs a move away from `first` and
// checks what the application-wide watch reports through gtest's failure expectations. The watch
// judges a move only some turns of the event loop after it, so every move runs inside settleAfter
// or ends with finishKeyboardWatch before its expectation closes. `other` is a second window,
// shown only to make the host's window inactive.
class KeyboardWatchTest : public testing::ServicePanelFixture {
protected:
    void SetUp() override {
        auto* layout = detail::makeQtChild<QVBoxLayout>(&host);
        outside = detail::makeQtChild<QPushButton>("Host's own button", &host);
        layout->addWidget(outside);
        view = std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"),
                                                   std::make_shared<VelmoraFixedPlatformSettings>(),
                                                   &host);
        layout->addWidget(view.get());
        first = control("first");
        second = control("second");
        host.resize(380, 640);
        host.show();
        host.activateWindow();
        // The watch skips moves in a panel whose window is not active, so the host must be active
        // before any move is made.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        controller->open();
        // The home tab appears once the panel has opened its screens; draining afterwards lets the
        // focus moves from opening finish before `first` takes the keyboard.
        ASSERT_TRUE(testing::processEventsUntil([&] { return find("velmora.widget.tab.home"); }));
        testing::drainEvents();
        first->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), first.data());
    }
    // Destroying the view here, while `host` is still alive, takes the panel down before its
    // parent window goes.
    void TearDown() override { view.reset(); }

    /// A control of the panel that shows the mark, above its screens.
    QPointer<QPushButton> control(const char* name) {
        // As a child of the panel, the button is found by panelOf, and followFocusMark makes it
        // count as showing where the keyboard is, so the keyboard may rest on it.
        auto* button = detail::makeQtChild<QPushButton>(name, view.get());
        button->setObjectName(name);
        detail::followFocusMark(*button);
        button->setGeometry(10, 10, 80, 30);
        button->show();
        return button;
    }

    /// Runs `move`, then the turns of the event loop a view has to give the keyboard back.
    static void settleAfter(const std::function<void()>& move) {
        move();
        // Twenty turns outlast the watch's eight, so any judgement the move started is made inside
        // settleAfter, and so inside the caller's failure expectation.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    QWidget host;
    QWidget other; // another window of the host's
    QPointer<QPushButton> outside;
    QPointer<QPushButton> first;
    QPointer<QPushButton> second;
};

TEST_F(KeyboardWatchTest, AMoveThatThrowsTheKeyboardAwayFailsTheTest) {
    struct Case {
        const char* what;
        std::function<void()> move;
        const char* failure;
    };
    // Each failure text only has to appear inside the watch's message. Parking the keyboard on the
    // panel fails because the panel shows no mark; handing it out with OtherFocusReason fails
    // because only a Tab, Backtab or other named reason counts as the visitor's own move.
    const Case cases[] = {
        {"the control destroyed",
         [this] {
             QPushButton* doomed = first;
             detail::destroyQtChild(doomed);
         },
         "nothing has it since first (QPushButton) was destroyed"},
        {"parked on the panel", [this] { view->setFocus(); },
         "waits on velmora.widget.panel (velmora::VelmoraWidgetView), which shows no mark, since first"},
        {"handed out of the panel", [this] { outside->setFocus(Qt::OtherFocusReason); },
         "left the panel for Host's own button"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Destroying `first` in an earlier case leaves its QPointer null, so the control is built
        // again.
        if (!first)
            first = control("first");
        first->setFocus(Qt::TabFocusReason);
        EXPECT_NONFATAL_FAILURE(settleAfter([&] { c.move(); }), c.failure);
    }
}

TEST_F(KeyboardWatchTest, WhatIsStillWaitingAtTheEndAndWhatAWindowNotActiveLosesIsJudged) {
    struct Case {
        const char* what;
        std::function<void()> move;
        const char* failure;
    };
    const Case cases[] = {
        // The test ends at once: its last move is judged all the same.
        {"parked on the panel as the test ends",
         [this] {
             // With no settling, finishKeyboardWatch has to give the pending judgement its turns
             // itself, before the panel could go.
             view->setFocus();
             testing::finishKeyboardWatch();
         },
         "which shows no mark, since first"},
        // Another window is active: the panel's own keyboard is watched still.
        {"destroyed in a window that is not active",
         [this] {
             // Once `other` is active, the host's window hears of no keyboard move. The watch's
             // ten-millisecond look at inactive panels finds that `first`, seen holding the
             // keyboard, is gone with no marked control in its place, and queues the judgement.
             // The null QPointer makes it report "destroyed".
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
             QPushButton* doomed = first;
             detail::destroyQtChild(doomed);
             settleAfter([] {});
             testing::finishKeyboardWatch();
         },
         "nothing has it since first (QPushButton) was destroyed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!first)
            first = control("first");
        // The previous case left `other` active, so the host is activated again and `other` hidden
        // at the end of each case.
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        first->setFocus(Qt::TabFocusReason);
        // Settling here lets the watch note `first` as the control that holds the keyboard before
        // the move is made.
        settleAfter([] {});
        EXPECT_NONFATAL_FAILURE(c.move(), c.failure);
        other.hide();
    }
}

// Any failure the watch adds here fails the test. A Tab that reaches a marked control clears the
// pending judgement. A click passes because mouse events are counted while they are delivered.
// Backtab is recorded as the reason for the next FocusIn. A hidden panel is not judged. A keyboard
// handed back one queued turn later lands on a marked control well within the eight turns.
TEST_F(KeyboardWatchTest, TheVisitorsAndTheHostsOwnMovesPass) {
    struct Case {
        const char* what;
        std::function<void()> move;
    };
    const Case cases[] = {
        {"Tab to the next control", [this] { second->setFocus(Qt::TabFocusReason); }},
        {"a click outside the panel", [this] { QTest::mouseClick(outside, Qt::LeftButton); }},
        {"Backtab out of the panel", [this] { outside->setFocus(Qt::BacktabFocusReason); }},
        {"the panel hidden by the host", [this] { view->hide(); }},
        {"a parked keyboard given back within a few turns",
         [this] {
             view->setFocus();
             QMetaObject::invokeMethod(
                 second, [this] { second->setFocus(); }, Qt::QueuedConnection);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The hide case leaves the panel hidden, so it is shown again before the next case.
        view->show();
        first->setFocus(Qt::TabFocusReason);
        settleAfter([&] { c.move(); });
    }
}

} // namespace
} // namespace velmora
