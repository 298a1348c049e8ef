// Tab and Backtab reach every control in the order drawn, and bring it whole into view: in a
// transcript longer than the rows built, in the composer's strip of files, on the help screen.
#include "ui/panel_send_fixture.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/widget_view.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

std::string focusedName() {
    QWidget* widget = QApplication::focusWidget();
    return widget ? widget->objectName().toStdString() : std::string("<none>");
}

class KeyboardReachTest : public testing::PanelSendFixture {
protected:
    void openMessages(int height = 640) {
        ASSERT_NO_FATAL_FAILURE(
            showAtTheKeyboard(fixtures::experience("en"), height, "velmora.widget.tab.home"));
        controller->setScreen(VelmoraWidgetViewMode::messages);
        ASSERT_TRUE(testing::processEventsUntil([&] { return composerReady(); }));
        testing::drainEvents();
    }
    /// Presses `key` until the keyboard leaves `area` (at most `limit` times): the controls met.
    std::vector<std::string> walk(QWidget& area, Qt::Key key, int limit = 60) {
        std::vector<std::string> met;
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            testing::drainEvents();
            QWidget* focused = QApplication::focusWidget();
            if (!focused || focused == &area || !area.isAncestorOf(focused))
                break;
            met.push_back(focusedName());
            // The scroll that brings it into view may wait for the next layout.
            EXPECT_TRUE(testing::processEventsUntil([&] { return wholeInView(*focused); }, 2000))
                << focusedName() << " is out of view";
        }
        return met;
    }
    /// Whether `control` lies whole inside every scroll area it is in.
    static bool wholeInView(QWidget& control) {
        for (QWidget* w = control.parentWidget(); w; w = w->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            if (!area || !area->viewport()->isAncestorOf(&control))
                continue;
            const QRect shown(control.mapTo(area->viewport(), QPoint(0, 0)), control.size());
            if (!area->viewport()->rect().contains(shown))
                return false;
        }
        return true;
    }
};

TEST_F(KeyboardReachTest, TabAndBacktabReachEveryFileOfALongTranscriptFromEitherEnd) {
    VelmoraSessionStartInput opening;
    opening.message = "Where are my invoices?";
    const auto sessionId = client->startSession(opening, boost::asio::use_future).get().sessionId;
    client->waitForAssistant(30, 1, boost::asio::use_future).get();
    std::vector<std::string> files;
    for (int i = 0; i < 48; ++i) {
        if (i % 8 == 3) {
            files.push_back("invoice-" + std::to_string(i) + ".pdf");
            service.postServiceAttachment(sessionId, files.back(), "application/pdf",
                                          Data{'%', 'P', 'D', 'F'});
        } else {
            service.postServiceMessage(sessionId, "teammate",
                                       "Reply " + std::to_string(i) +
                                           ": here is what we found about your order so far.");
        }
    }
    ASSERT_NO_FATAL_FAILURE(openMessages());
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return controller->messages().size() >= 50 &&
               find("velmora.widget.message-attachment." + files.back());
    }));
    testing::drainEvents();
    auto* transcript = find<QAbstractScrollArea>("velmora.widget.screen");
    ASSERT_TRUE(transcript);
    std::vector<std::string> expected;
    for (const auto& file : files)
        expected.push_back("velmora.widget.message-attachment." + file);

    // From the top: Tab meets every file in the order drawn, each in view.
    transcript->verticalScrollBar()->setValue(0);
    testing::drainEvents();
    transcript->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(walk(*transcript, Qt::Key_Tab), expected);

    // From the composer: Backtab meets them in the other order.
    find("velmora.widget.message")->setFocus(Qt::TabFocusReason);
    std::vector<std::string> back = walk(*transcript, Qt::Key_Backtab);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(back, expected);
}

} // namespace
} // namespace velmora
