// Tab and Backtab reach every control in the order drawn, and bring it whole into view: in a
// transcript longer than the rows built, in the composer's strip of files, on the help screen.
#include "gallery.hpp"
#include "support/temporary_directory.hpp"
#include "ui/focus_mark_checks.hpp"
#include "ui/panel_send_fixture.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/keyboard/scroll_area_focus_mark.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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

TEST_F(KeyboardReachTest, BacktabFromTheInputMeetsEachFileWholeInTheStripAndNoneWhileLocked) {
    ASSERT_NO_FATAL_FAILURE(openMessages());
    view->resize(300, 640);
    testing::TemporaryDirectory directory;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "statement-for-the-second-quarter-" + std::to_string(i) + ".txt";
        std::ofstream(directory.path() / name, std::ios::binary) << "some text";
        controller->addAttachment(directory.path() / name);
    }
    ASSERT_TRUE(
        testing::processEventsUntil([&] { return controller->pendingAttachments().size() == 4; }));
    testing::drainEvents();
    auto* composer = find("velmora.widget.composer");

    // Backtab from the input: each remove button, the last file's first, whole in the strip.
    find("velmora.widget.message")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(walk(*composer, Qt::Key_Backtab, 4).size(), 4u);

    // The first send is pending: the composer is locked, and no remove button takes the keyboard.
    // The start is held long enough for a loaded machine to make every check while it is out.
    service.delayNext(std::chrono::milliseconds(6000),
                      tools::FaultScope{"POST", "/api/widget/v1/sessions"});
    typeAndSend("Here are my statements");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !view->composerIsEditable(); }));
    testing::drainEvents();
    auto* strip = composer->findChild<QAbstractScrollArea*>();
    ASSERT_TRUE(strip);
    const auto removes = strip->findChildren<QAbstractButton*>();
    ASSERT_EQ(removes.size(), 4);
    for (auto* remove : removes)
        EXPECT_FALSE(remove->isEnabled()) << "a remove button shows enabled while locked";
    find("velmora.widget.message")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        testing::drainEvents();
        EXPECT_FALSE(strip->isAncestorOf(QApplication::focusWidget()))
            << "Backtab " << i + 1 << " reached a remove button while locked";
    }
    EXPECT_FALSE(view->composerIsEditable()) << "the send ended before the checks were made";
    ASSERT_TRUE(testing::processEventsUntil([&] { return view->composerIsEditable(); }, 20000));
}

TEST_F(KeyboardReachTest, BacktabToTheHelpSearchFieldShowsItsWholeRow) {
    auto settings = std::make_shared<VelmoraFixedPlatformSettings>(
        VelmoraPlatformSettingsValues{.textScale = 1.3});
    ASSERT_NO_FATAL_FAILURE(
        showAtTheKeyboard(fixtures::experience("en"), 420, "velmora.widget.tab.home", settings));
    controller->setScreen(VelmoraWidgetViewMode::help);
    const std::string header = "velmora.widget.help.faq.order-status.header";
    ASSERT_TRUE(
        testing::processEventsUntil([&] { return find(header) && find(header)->isVisible(); }));
    testing::drainEvents();
    auto* page = find<QAbstractScrollArea>("velmora.widget.help");
    auto* field = find("velmora.widget.help.search");
    ASSERT_TRUE(page && field);
    QWidget* row = field->parentWidget();
    // Read further down, then back to the search field by the keyboard.
    ASSERT_GT(page->verticalScrollBar()->maximum(), 0);
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    testing::drainEvents();
    find(header)->setFocus(Qt::TabFocusReason);
    testing::drainEvents();
    for (int i = 0; i < 10 && QApplication::focusWidget() != field; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        testing::drainEvents();
    }
    ASSERT_EQ(QApplication::focusWidget(), field);
    const auto rowShown = [&] {
        const QRect shown(row->mapTo(page->viewport(), QPoint(0, 0)), row->size());
        return page->viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(testing::processEventsUntil(rowShown, 2000))
        << "the search row is cut: " << row->mapTo(page->viewport(), QPoint(0, 0)).y() << " "
        << page->verticalScrollBar()->value();
}

/// Home's contact card in a panel so short at text scale 1.3 that the card is taller than the
/// page: the keyboard reaching it from the page's end, as the gallery shows it and by Tab coming
/// round from the tab bar, shows its top with its mark's, not a middle cut at both ends; either
/// way round.
TEST(KeyboardTallControlTest, AControlTallerThanItsPageShowsItsTopWithItsMark) {
    const auto scenes = gallery::everyScene();
    for (const std::string look : {"light-es", "rtl-light-es"}) {
        const std::string name = "panel-home-contact-taller-than-page-narrow-scale-1.3-" + look;
        SCOPED_TRACE(name);
        const auto scene = std::find_if(scenes.begin(), scenes.end(),
                                        [&](const gallery::Scene& s) { return s.name == name; });
        ASSERT_NE(scene, scenes.end());
        const auto root = gallery::showScene(*scene);
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        auto* card = root->findChild<QWidget*>("velmora.widget.home.contact");
        auto* page = root->findChild<QAbstractScrollArea*>("velmora.widget.home");
        ASSERT_TRUE(card && page);
        ASSERT_TRUE(testing::processEventsUntil([&] { return card->hasFocus(); }));
        const auto top = [&] {
            return card->mapTo(page->viewport(), detail::keyboardShownRect(*card).topLeft()).y();
        };
        const auto shownFromItsTop = [&] { return top() == 0; };
        for (const bool byTab : {false, true}) {
            SCOPED_TRACE(byTab ? "Tab from the tab bar" : "as the scene gives it");
            if (byTab) {
                page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
                auto* last = root->findChild<QWidget*>("velmora.widget.tab.help");
                ASSERT_TRUE(last);
                last->setFocus(Qt::TabFocusReason);
                testing::drainEvents();
                for (int i = 0; i < 4 && !card->hasFocus(); ++i) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    testing::drainEvents();
                }
                ASSERT_TRUE(card->hasFocus()) << "Tab reaches " << focusedName();
            }
            ASSERT_GT(detail::keyboardShownRect(*card).height(), page->viewport()->height())
                << "the card fits its page";
            EXPECT_TRUE(testing::processEventsUntil(shownFromItsTop, 2000))
                << "its top at " << top() << " in the page";
            EXPECT_TRUE(testing::markInView(*card));
        }
    }
}

} // namespace
} // namespace velmora
