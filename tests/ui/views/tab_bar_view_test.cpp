// The tab bar's checked states against a controller that refuses a switch: whatever asks for a
// tab, a click or an assistive tool's actions, only the controller's screen is announced.
#include "platform/qt_child.hpp"
#include "views/panel/tab_bar.hpp"
#include "views/shared/fitted_font.hpp"

#include "fixtures.hpp"
#include "ui/text_fit_checks.hpp"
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

/// The bar along the bottom of a panel exactly `width` wide (a host's, whatever the bar would
/// like), as the panel lays it out.
struct ShownBar {
    ShownBar(const VelmoraWidgetExperience& experience, int width, double textScale) {
        const PanelContext context{.experience = experience, .textScale = textScale};
        auto* panel = makeQtChild<QWidget>(&window);
        auto* column = makeQtChild<QVBoxLayout>(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        bar = makeQtChild<TabBarView>(panel);
        column->addWidget(bar);
        bar->apply(tabBarModel({true, true, true, Screen::messages}, context), textScale, true);
        panel->setGeometry(0, 0, width, 400);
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
        /// Whether the widest word fits its tab in the smallest type; where it cannot, that tab's
        /// label ends in an ellipsis and shows whole as its tooltip.
        bool wordsFit = true;
    };
    const Case cases[] = {
        {"uk", 240, 1, nullptr, false},
        {"uk", 240, 1.3, nullptr, false},
        {"de", 240, 1.3, nullptr, false},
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
        EXPECT_EQ(shown.bar->width(), c.width);
        const auto buttons = shown.bar->findChildren<TabButton*>();
        ASSERT_EQ(buttons.size(), 3u);
        // The labels read alike: one size, never below the smallest a visitor reads.
        const double size = pixelSizeOf(buttons.front()->labelFont(buttons.front()->width()));
        EXPECT_GE(size, testing::kSmallestReadablePixelSize - 0.01);
        bool anyInPart = false;
        for (auto* button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_NEAR(pixelSizeOf(button->labelFont(button->width())), size, 0.01);
            const QStringList lines = button->lines(button->width());
            const bool inPart = lines.join(' ').endsWith(QChar(0x2026));
            anyInPart = anyInPart || inPart;
            if (inPart) {
                // The word that does not fit is elided, never broken; the whole label is heard
                // and shows when the pointer rests on the tab.
                EXPECT_TRUE(button->text().startsWith(lines.join(' ').chopped(1)));
                EXPECT_TRUE(testing::showsToolTip(*button, button->text()));
            } else {
                // Broken only between words: the lines read the label, word for word.
                EXPECT_EQ(lines.join(' '), button->text());
                EXPECT_FALSE(testing::showsToolTip(*button, button->text()));
                // Its widest word fits beside the room kept on either side.
                EXPECT_GE(button->width(), button->minimumSizeHint().width());
            }
            EXPECT_EQ(button->accessibleName(), button->text());
            EXPECT_GE(button->height(), button->heightForWidth(button->width()));
        }
        EXPECT_EQ(anyInPart, !c.wordsFit);
    }
}

TEST(TabBarViewTest, TheBarGivesBackTheHeightAWrappedLabelTook) {
    auto experience = fixtures::experience("en");
    auto values = VelmoraWidgetLocaleCatalog::copy("en");
    values["nav.messages"] = "Messages and replies";
    experience.copy = VelmoraWidgetCopy(values);
    ShownBar shown(experience, 240, 1.3);
    const int grown = shown.bar->height();
    ASSERT_GT(grown, 60);
    const PanelContext context{.experience = experience, .textScale = 1.3};
    struct Step {
        const char* name;
        TabBarInputs inputs;
    };
    // The working indicator, then only home: nothing left that wraps.
    for (const Step& step : {Step{"working", {false, true, true, Screen::home}},
                             Step{"home alone", {true, false, false, Screen::home}}}) {
        SCOPED_TRACE(step.name);
        shown.bar->apply(tabBarModel({true, true, true, Screen::home}, context), 1.3, true);
        testing::drainEvents();
        EXPECT_EQ(shown.bar->height(), grown);
        shown.bar->apply(tabBarModel(step.inputs, context), 1.3, true);
        testing::drainEvents();
        // As high as a bar that never held the long label.
        ShownBar plain(fixtures::experience("en"), 240, 1.3);
        plain.bar->apply(
            tabBarModel(step.inputs,
                        PanelContext{.experience = fixtures::experience("en"), .textScale = 1.3}),
            1.3, true);
        testing::drainEvents();
        EXPECT_EQ(shown.bar->height(), plain.bar->height());
    }
}

} // namespace
} // namespace velmora
