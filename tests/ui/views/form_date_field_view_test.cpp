/*
 * Tests for the calendar views: the weekday header, a month grid that is restyled in place, the
 * accessible role of a month title, and the form date field. The date-field tests check which
 * month the field opens on, paging, clicks, the ends of the date range, day identifiers, layout
 * direction and keyboard focus. Day buttons are found by object name, in the form
 * "velmora.widget.form.date.<field>.<ISO date>", so each test can reach one cell without knowing
 * where it sits in the grid. Where a step is queued, the tests call `testing::drainEvents()`
 * before they check the result.
 */
#include "platform/qt_child.hpp"
#include "views/calendar/calendar_buttons.hpp"
#include "views/calendar/calendar_text.hpp"
#include "views/calendar/month_grid.hpp"
#include "views/calendar/weekday_header.hpp"
#include "views/forms/form_date_field.hpp"
#include "views/keyboard/kept_focus.hpp"

#include "gallery.hpp"
#include "ui/ui_test_support.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace detail;

// Every day button in the view, including disabled leading days; the date-field tests treat the
// first one returned as the grid's first drawn cell.
QList<CalendarDayButton*> dayButtons(QWidget& view) {
    return view.findChildren<CalendarDayButton*>();
}

// Finds the single day button with this object name, or null when that date is not in the grid now
// shown; the tests use the null case to check that a date has left the grid after paging.
CalendarDayButton* day(QWidget& view, const std::string& identifier) {
    return view.findChild<CalendarDayButton*>(QString::fromStdString(identifier));
}

// The header's seven labels are named with the header identifier plus an index from 0 to 6,
// starting on Monday, and each label's accessible name is its shown text, so assistive technology
// reads the same abbreviation that is drawn.
TEST(WeekdayHeaderViewTest, NamesSitMondayFirstUnderIndexedIdentifiers) {
    TavrinWeekdayHeader header("en", "velmora.widget.form.calendar.weekdays", Qt::gray, 1);
    EXPECT_EQ(header.objectName(), "velmora.widget.form.calendar.weekdays");
    const char* expected[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int index = 0; index < 7; ++index) {
        auto* name = header.findChild<QLabel*>(
            QString("velmora.widget.form.calendar.weekdays.%1").arg(index));
        ASSERT_NE(name, nullptr) << index;
        EXPECT_EQ(name->text().toStdString(), expected[index]);
        EXPECT_EQ(name->accessibleName(), name->text());
    }
}

/// A new language, palette or text size updates the names the grid has: none is thrown away.
TEST(WeekdayHeaderViewTest, ARestyledGridUpdatesTheNamesItHas) {
    MonthGridView grid;
    KeptFocus focus(grid);
    const std::string title = "March 2026";
    const std::string none;
    MonthGridLook look{.locale = "en",
                       .identifier = "velmora.widget.procedure.calendar",
                       .text = Qt::black,
                       .unavailableDay = Qt::gray,
                       .weekdays = Qt::gray,
                       .textScale = 1};
    // First styling, in English, builds the header whose labels the rest of the test tracks.
    grid.apply({title, none, none, {}}, look, focus);
    // Matches only labels named with the weekday identifier followed by one digit, so other labels
    // in the grid are never counted among the seven names.
    const auto names = [&] {
        return grid.findChildren<QLabel*>(
            QRegularExpression(R"(^velmora\.widget\.procedure\.calendar\.weekdays\.\d$)"));
    };
    const auto before = names();
    ASSERT_EQ(before.size(), 7);
    // The header object and the first label's point size are kept so the second apply can be
    // compared against them.
    auto* header = grid.findChild<TavrinWeekdayHeader*>();
    const double size = before.front()->font().pointSizeF();

    // Locale, weekday colour and text scale change together, so one apply has to carry all three
    // into the existing labels.
    look.locale = "de";
    look.weekdays = Qt::darkBlue;
    look.textScale = 1.3;
    grid.apply({title, none, none, {}}, look, focus);
    // The second apply reuses the same header object rather than building a new one.
    EXPECT_EQ(grid.findChild<TavrinWeekdayHeader*>(), header);
    const auto after = names();
    // The same QLabel pointers come back in the same order, so each name was updated in place and
    // none was replaced.
    EXPECT_EQ(after, before);
    ASSERT_EQ(after.size(), 7);
    EXPECT_EQ(after.front()->text(), "Mo");
    EXPECT_EQ(after.front()->accessibleName(), "Mo");
    EXPECT_EQ(after.front()->palette().color(QPalette::WindowText), QColor(Qt::darkBlue));
    // A text scale of 1.3 after 1 has to give a larger point size, not merely a different one.
    EXPECT_GT(after.front()->font().pointSizeF(), size);
}

/// A procedure's calendar is met as a heading by its month's title; a form's date field shows
/// its title as plain text. Both read the title as shown.
TEST(FormDateFieldViewTest, OnlyAProcedureCalendarsMonthTitleIsAHeading) {
    // Both the form and the procedure scenes are collected, so each case below can find its scene
    // by name.
    std::vector<gallery::Scene> scenes;
    gallery::addFormScenes(scenes);
    gallery::addProcedureScenes(scenes);
    // Each case pairs a scene's name with the object name of its month title and the accessible
    // role that title must report.
    const struct {
        const char* scene;
        const char* title;
        QAccessible::Role role;
    } cases[] = {
        {"form-date-field-light-en", "velmora.widget.form.calendar.title", QAccessible::StaticText},
        {"procedure-calendar-light-en", "velmora.widget.procedure.calendar.title",
         QAccessible::Heading},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        const auto scene = std::find_if(scenes.begin(), scenes.end(),
                                        [&](const auto& s) { return s.name == c.scene; });
        ASSERT_NE(scene, scenes.end());
        // The returned widget keeps the scene alive for this iteration while its title is queried.
        auto widget = gallery::showScene(*scene);
        auto* title = widget->findChild<QLabel*>(c.title);
        ASSERT_TRUE(title);
        // The interface returned here is what assistive technology sees, so role and name are
        // checked on it rather than on the QLabel itself.
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(title);
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->role(), c.role);
        EXPECT_EQ(heard->text(QAccessible::Name), title->text());
        // A non-empty title keeps the name check from passing on two empty strings.
        EXPECT_FALSE(title->text().isEmpty());
    }
}

TEST(FormDateFieldViewTest, AValueOpensItsMonthAndPagingKeepsIt) {
    // The field name "due" becomes part of every day identifier, so the lookups below use
    // "velmora.widget.form.date.due.".
    VelmoraFormDateFieldView view("due", "2024-02-10", "en", Qt::black, 1);
    // The shown month is the first of the value's month: 2024-02-10 opens on 2024-02-01.
    EXPECT_EQ(view.visibleMonth().iso(), "2024-02-01");
    // February 2024 starts on a Thursday: three leading January days, faded and disabled.
    auto* leading = day(view, "velmora.widget.form.date.due.2024-01-29");
    ASSERT_NE(leading, nullptr);
    EXPECT_FALSE(leading->isEnabled());
    EXPECT_DOUBLE_EQ(leading->day().opacity, 0.45);
    // Three leading January days plus February's 29 days make 32 cells, which fill five weeks of
    // seven, so the grid has 35 buttons and ends with three March days.
    EXPECT_EQ(dayButtons(view).size(), 35);
    auto* valueLine = view.findChild<QLabel*>("velmora.widget.form.date-value");
    ASSERT_NE(valueLine, nullptr);
    EXPECT_EQ(valueLine->text(), "2024-02-10");

    // Paging to March leaves February 10 out of the grid: March 2024's leading cells are February
    // 26 to 29.
    view.moveMonth(1);
    testing::drainEvents();
    EXPECT_EQ(view.visibleMonth().iso(), "2024-03-01");
    EXPECT_EQ(day(view, "velmora.widget.form.date.due.2024-02-10"), nullptr);
    // Paging back shows that paging alone leaves the stored value and its text line unchanged.
    view.moveMonth(-1);
    testing::drainEvents();
    EXPECT_EQ(view.value(), "2024-02-10");
    EXPECT_EQ(view.findChild<QLabel*>("velmora.widget.form.date-value")->text(), "2024-02-10");
}

TEST(FormDateFieldViewTest, ClickingADayWritesItsIsoDateEachTime) {
    // An empty initial value is given, so the field has no date to open on.
    VelmoraFormDateFieldView view("due", "", "en", Qt::black, 1);
    // An empty value opens on today's month and shows no text line.
    EXPECT_EQ(view.visibleMonth(), currentMonth());
    EXPECT_EQ(view.findChild<QLabel*>("velmora.widget.form.date-value"), nullptr);
    std::vector<std::string> written;
    // Every write the field reports is recorded, so the test can tell a programmatic value from a
    // clicked one.
    view.onValueChanged = [&](const std::string& value) { written.push_back(value); };
    // A value set through setValue is not reported back through onValueChanged, and it does not
    // move the shown month.
    view.setValue("2023-12-31");
    testing::drainEvents();
    // A value set by the form does not move the shown month.
    EXPECT_EQ(view.visibleMonth(), currentMonth());
    EXPECT_TRUE(written.empty());

    // The ISO text of the first of the shown month; that day is in the grid whatever today is, and
    // the button identifier is built from the same text.
    const std::string first = currentMonth().iso();
    day(view, "velmora.widget.form.date.due." + first)->click();
    testing::drainEvents();
    // Clicking the same day a second time is reported again rather than dropped as unchanged, so
    // `written` ends with two equal entries.
    day(view, "velmora.widget.form.date.due." + first)->click();
    testing::drainEvents();
    EXPECT_EQ(written, (std::vector<std::string>{first, first}));
    // The value line, absent while the value was empty, now exists and shows the clicked date.
    EXPECT_EQ(view.findChild<QLabel*>("velmora.widget.form.date-value")->text().toStdString(),
              first);
}

TEST(FormDateFieldViewTest, MonthChevronsPageAndStopAtTheEndsOfTheRange) {
    // January of year 1 is the first month of the range, so the previous chevron has nowhere to
    // go.
    VelmoraFormDateFieldView view("d", "0001-01-15", "en", Qt::black, 1);
    // The view has exactly two chevrons: index 0 is read as the previous month and index 1 as the
    // next month.
    auto chevrons = view.findChildren<MonthChevronButton*>();
    ASSERT_EQ(chevrons.size(), 2);
    EXPECT_EQ(chevrons[0]->accessibleName().toStdString(), previousMonthLabel("en"));
    EXPECT_EQ(chevrons[1]->accessibleName().toStdString(), nextMonthLabel("en"));
    chevrons[0]->click();
    testing::drainEvents();
    EXPECT_EQ(view.visibleMonth().iso(), "0001-01-01");
    // The chevrons are looked up again rather than reused from the list taken before the click.
    view.findChildren<MonthChevronButton*>()[1]->click();
    testing::drainEvents();
    EXPECT_EQ(view.visibleMonth().iso(), "0001-02-01");

    // December of year 9999 is the last month of the range; paging forward from it leaves the
    // shown month where it was.
    VelmoraFormDateFieldView last("d", "9999-12-01", "en", Qt::black, 1);
    last.moveMonth(1);
    testing::drainEvents();
    EXPECT_EQ(last.visibleMonth().iso(), "9999-12-01");
}

TEST(FormDateFieldViewTest, TwoFieldsHaveDistinctDayIdentifiers) {
    // Both fields hang under one parent and show the same month, so only the field name in the
    // identifiers tells their days apart.
    QWidget form;
    auto* a =
        makeQtChild<VelmoraFormDateFieldView>("start", "2024-04-01", "en", Qt::black, 1.0, &form);
    auto* b =
        makeQtChild<VelmoraFormDateFieldView>("end", "2024-04-01", "en", Qt::black, 1.0, &form);
    ASSERT_NE(day(*a, "velmora.widget.form.date.start.2024-04-01"), nullptr);
    ASSERT_NE(day(*b, "velmora.widget.form.date.end.2024-04-01"), nullptr);
    // findChild searches only a's descendants, so b's identifier is not found under a.
    EXPECT_EQ(day(*a, "velmora.widget.form.date.end.2024-04-01"), nullptr);
    // April 2024 starts on a Monday: no leading cells.
    EXPECT_EQ(dayButtons(*a).front()->objectName(), "velmora.widget.form.date.start.2024-04-01");
}

TEST(FormDateFieldViewTest, TheChosenDateStandsAtTheLeadingEdge) {
    // An ISO date is written left to right; under the grid it still starts where the form's
    // lines do.
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        VelmoraFormDateFieldView view("due", "2024-02-10", "en", Qt::black, 1);
        // The direction is set after construction, and the events are drained so the value line's
        // alignment can follow it.
        view.setLayoutDirection(direction);
        testing::drainEvents();
        auto* valueLine = view.findChild<QLabel*>("velmora.widget.form.date-value");
        ASSERT_NE(valueLine, nullptr);
        // The value line is right-aligned only right to left: in both directions it sits at the
        // leading edge.
        EXPECT_EQ(bool(valueLine->alignment() & Qt::AlignRight), direction == Qt::RightToLeft);
    }
}

TEST(FormDateFieldViewTest, TheKeyboardStaysOnTheControlItPressed) {
    // A real window that is shown and active is needed, because key clicks go to the widget that
    // holds keyboard focus in the active window.
    QWidget window;
    auto* layout = makeQtChild<QVBoxLayout>(&window);
    auto* view =
        makeQtChild<VelmoraFormDateFieldView>("due", "2024-02-10", "en", Qt::black, 1.0, &window);
    layout->addWidget(view);
    std::vector<std::string> written;
    view->onValueChanged = [&](const std::string& value) { written.push_back(value); };
    window.resize(360, 480);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Returns null unless there are exactly two chevrons, so a missing pair fails at
    // ASSERT_TRUE(control) instead of indexing out of range.
    const auto chevron = [&](int index) -> QWidget* {
        const auto chevrons = view->findChildren<MonthChevronButton*>();
        return chevrons.size() == 2 ? chevrons[index] : nullptr;
    };
    struct Case {
        const char* control;
        // The control is looked up afresh on every check, so the test follows whichever widget
        // carries that identifier after each press.
        std::function<QWidget*()> find;
        Qt::Key key;
        std::function<std::string()> effect;
        std::vector<std::string> afterEachPress;
    };
    const auto month = [&] { return view->visibleMonth().iso(); };
    // Reports the number of writes together with the value, so pressing the same day twice shows
    // up as a growing count with an unchanged date.
    const auto lastWritten = [&] { return std::to_string(written.size()) + " " + view->value(); };
    // The cases run in order on one view: next twice moves February to April, previous twice
    // brings it back, and the day presses add to the same `written` list, so counts run from 1 to
    // 4.
    const std::vector<Case> cases = {
        {"next month",
         [&] { return chevron(1); },
         Qt::Key_Space,
         month,
         {"2024-03-01", "2024-04-01"}},
        // Into a month of six weeks and back out of it: the grid changes its shape.
        {"previous month",
         [&] { return chevron(0); },
         Qt::Key_Return,
         month,
         {"2024-03-01", "2024-02-01"}},
        {"a day",
         [&] { return day(*view, "velmora.widget.form.date.due.2024-02-14"); },
         Qt::Key_Space,
         lastWritten,
         {"1 2024-02-14", "2 2024-02-14"}},
        {"another day",
         [&] { return day(*view, "velmora.widget.form.date.due.2024-02-29"); },
         Qt::Key_Enter,
         lastWritten,
         {"3 2024-02-29", "4 2024-02-29"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* control = c.find();
        ASSERT_TRUE(control);
        // Focus is given with a tab reason, as if the user had tabbed to the control.
        control->setFocus(Qt::TabFocusReason);
        for (const auto& expected : c.afterEachPress) {
            // Pressed as from the keyboard: on whatever has the focus.
            QWidget* focused = window.focusWidget();
            // Before each press the focused widget must be the control as it is found now, so
            // focus has not moved elsewhere while the grid rebuilt.
            ASSERT_EQ(focused, c.find());
            QTest::keyClick(focused, c.key);
            testing::drainEvents();
            EXPECT_EQ(c.effect(), expected);
        }
        // After every press of a case, focus is still on that control.
        EXPECT_EQ(window.focusWidget(), c.find());
        EXPECT_TRUE(c.find()->hasFocus());
    }

    // Tab walks the header, then the days that can be picked in the order they are drawn, also
    // after the grid changed its shape.
    chevron(0)->setFocus(Qt::TabFocusReason);
    // From the previous chevron, Tab goes to the next chevron, then to February 1, skipping the
    // disabled leading days of January.
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), chevron(1));
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), day(*view, "velmora.widget.form.date.due.2024-02-01"))
        << "the leading days of January cannot be picked";
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), day(*view, "velmora.widget.form.date.due.2024-02-02"));
}

} // namespace
} // namespace velmora
