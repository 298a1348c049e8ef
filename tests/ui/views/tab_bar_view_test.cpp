// The tab bar's checked states against a controller that refuses a switch: whatever asks for a
// tab, a click or an assistive tool's actions, only the controller's screen is announced.
#include "platform/qt_child.hpp"
#include "views/panel/tab_bar.hpp"

#include "fixtures.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/widget_locale_catalog.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QBoxLayout>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

using namespace detail;
using Screen = VelmoraWidgetViewMode;

bool announcedChecked(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible && accessible->state().checked;
}

TEST(TabBarViewTest, OnlyTheControllersScreenIsCheckedWhateverAsksForAnother) {
    const auto experience = fixtures::experience("en");
    const PanelContext context{experience};
    TabBarView bar;
    bar.resize(380, 60);
    std::vector<Screen> asked;
    bar.onSelect = [&](Screen screen) { asked.push_back(screen); }; // refuses: nothing redraws
    bar.apply(tabBarModel({true, true, true, Screen::home}, context), 1, true);
    bar.show();
    auto* home = bar.findChild<TabButton*>("velmora.widget.tab.home");
    auto* messages = bar.findChild<TabButton*>("velmora.widget.tab.messages");
    ASSERT_TRUE(home && messages);

    struct Ask {
        const char* what;
        std::function<void()> act;
    };
    const Ask asks[] = {
        {"click", [&] { messages->click(); }},
        {"toggle", [&] { messages->toggle(); }},
        {"accessible press",
         [&] {
             QAccessible::queryAccessibleInterface(messages)->actionInterface()->doAction(
                 QAccessibleActionInterface::pressAction());
         }},
        {"accessible toggle",
         [&] {
             QAccessible::queryAccessibleInterface(messages)->actionInterface()->doAction(
                 QAccessibleActionInterface::toggleAction());
         }},
    };
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.what);
        asked.clear();
        ask.act();
        testing::processEventsUntil([&] { return !asked.empty(); }, 1000);
        testing::drainEvents();
        EXPECT_EQ(asked, std::vector<Screen>{Screen::messages});
        EXPECT_FALSE(messages->isChecked());
        EXPECT_FALSE(announcedChecked(messages));
        EXPECT_TRUE(home->isChecked());
        EXPECT_TRUE(announcedChecked(home));
    }

    // A selected tab stays checked when something toggles it.
    home->toggle();
    EXPECT_TRUE(home->isChecked());

    // The controller's switch moves the check.
    bar.apply(tabBarModel({true, true, true, Screen::messages}, context), 1, true);
    messages = bar.findChild<TabButton*>("velmora.widget.tab.messages");
    home = bar.findChild<TabButton*>("velmora.widget.tab.home");
    ASSERT_TRUE(home && messages);
    EXPECT_TRUE(messages->isChecked());
    EXPECT_FALSE(home->isChecked());
}

/// The visitor presses a tab with the keyboard: the panel switches and the focus stays on that
/// tab, also when the tabs offered change with the switch.
TEST(TabBarViewTest, TheFocusStaysOnThePressedTabThroughTheSwitch) {
    const auto experience = fixtures::experience("en");
    const PanelContext context{experience};
    struct Case {
        const char* name;
        bool helpAfter;
    };
    for (const auto& c : {Case{"same tabs", true}, Case{"help goes", false}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* bar = makeQtChild<TabBarView>(&window);
        bar->resize(380, 60);
        bar->apply(tabBarModel({true, true, true, Screen::home}, context), 1, false);
        // The panel redraws on the next turn of the event loop, as the controller publishes.
        bar->onSelect = [&](Screen screen) {
            QTimer::singleShot(0, bar, [&, screen] {
                bar->apply(tabBarModel({true, true, c.helpAfter, screen}, context), 1, false);
            });
        };
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* messages = bar->findChild<TabButton*>("velmora.widget.tab.messages");
        ASSERT_TRUE(messages);
        messages->setFocus();
        QTest::keyClick(messages, Qt::Key_Space);
        testing::drainEvents();
        auto* focused = qobject_cast<TabButton*>(QApplication::focusWidget());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->tab().mode, Screen::messages);
        EXPECT_TRUE(focused->isChecked());
        if (c.helpAfter)
            EXPECT_EQ(focused, messages) << "the tab was drawn anew, not rebuilt";
        // A second press does not find the focus gone.
        QTest::keyClick(focused, Qt::Key_Space);
        testing::drainEvents();
        EXPECT_TRUE(qobject_cast<TabButton*>(QApplication::focusWidget()));
    }
}

/// The bar along the bottom of a panel `width` wide, as the panel lays it out.
struct ShownBar {
    ShownBar(const VelmoraWidgetExperience& experience, int width, double textScale) {
        const PanelContext context{.experience = experience, .textScale = textScale};
        auto* column = makeQtChild<QVBoxLayout>(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        bar = makeQtChild<TabBarView>(&window);
        column->addWidget(bar);
        bar->apply(tabBarModel({true, true, true, Screen::messages}, context), textScale, true);
        window.resize(width, 400);
        window.show();
        testing::drainEvents();
    }
    QWidget window;
    TabBarView* bar = nullptr;
};

TEST(TabBarViewTest, EveryLabelShowsItsWordsWholeAtEveryWidthAndScale) {
    struct Case {
        const char* locale;
        int width;
        double textScale;
        /// A label of the host's own in place of the messages tab's.
        const char* messages = nullptr;
    };
    const Case cases[] = {
        {"uk", 240, 1},
        {"uk", 240, 1.3},
        {"de", 240, 1.3},
        {"es", 240, 1.3},
        {"en", 240, 1.3},
        {"uk", 300, 1.3},
        {"de", 440, 1},
        // Words of their own lines: the bar grows.
        {"en", 240, 1.3, "Messages and replies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.locale << " at " << c.width << " px x " << c.textScale);
        // The texts the widget ships for the locale.
        auto experience = fixtures::experience(c.locale);
        auto values = VelmoraWidgetLocaleCatalog::copy(c.locale);
        if (c.messages)
            values["nav.messages"] = c.messages;
        experience.copy = VelmoraWidgetCopy(values);
        ShownBar shown(experience, c.width, c.textScale);
        const auto buttons = shown.bar->findChildren<TabButton*>();
        ASSERT_EQ(buttons.size(), 3u);
        for (auto* button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString());
            const QStringList lines = button->lines(button->width());
            // Broken only between words: the lines read the label, word for word.
            EXPECT_EQ(lines.join(' '), button->text());
            // Its widest word fits beside the room kept on either side.
            EXPECT_GE(button->width(), button->minimumSizeHint().width());
            EXPECT_GE(button->height(), button->heightForWidth(button->width()));
        }
    }
}

} // namespace
} // namespace velmora
