/*
 * Tests the text the calendars show and the model behind the form's date field. The first four
 * tests cover weekday names, month titles and medium dates per locale, and a medium-date formatter
 * reused across zones and instants. The last two build whole month grids with formDateFieldModel
 * and check how a field value chooses the first month shown. They also check how movedMonth
 * behaves at the ends of the date range and what a locale it does not know falls back to.
 */
#include "views/calendar/calendar_text.hpp"
#include "views/forms/form_date_field_model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

namespace velmora {
namespace {

using namespace detail;

// Dereferences the optional without a check, so each call in this file passes a date that make
// accepts.
TavrinDateValue date(int year, int month, int day) {
    return *TavrinDateValue::make(year, month, day);
}

// Every expected list starts on Monday, English included, so the function is expected to put
// Monday first whatever week start the locale itself uses.
TEST(CalendarTextTest, WeekdayNamesStartOnMondayInEachLocale) {
    struct Case {
        const char* locale;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"en", {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
        {"de", {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}},
        {"es", {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"}},
        {"uk", {"пн", "вт", "ср", "чт", "пт", "сб", "нд"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(weekdaySymbolsMondayFirst(c.locale), c.names) << c.locale;
}

// Only the month and year reach the title: the first case passes the 17th and still expects "March
// 2024".
TEST(CalendarTextTest, MonthTitlesFollowTheLocalesPattern) {
    struct Case {
        const char* locale;
        TavrinDateValue month;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"en", date(2024, 3, 17), "March 2024"},
        {"de", date(2024, 3, 1), "März 2024"},
        {"es", date(2024, 3, 1), "marzo de 2024"},
        {"uk", date(2024, 3, 1), "березень 2024\u202Fр."}, // a narrow no-break space
        // Years before 1000 keep four digits.
        {"en", date(1, 1, 1), "January 0001"},
        {"de", date(999, 5, 1), "Mai 0999"},
        {"uk", date(42, 3, 1), "березень 0042\u202Fр."},
        {"en", date(9999, 12, 31), "December 9999"},
        {"en", date(1582, 10, 1), "October 1582"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(monthTitle(c.locale, c.month), c.title) << c.locale << " " << c.month.iso();
}

// At 23:30 UTC on 5 March, Kyiv is at UTC+2, so its local time is 01:30 on the 6th. That is why
// only the Kyiv case reads "Mar 6".
TEST(CalendarTextTest, MediumDatesInTheGivenZone) {
    using namespace std::chrono;
    const Date instant = sys_days{2024y / March / 5} + 23h + 30min;
    struct Case {
        const char* locale;
        const char* zone;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"en", "UTC", "Mar 5, 2024"},         {"en", "Europe/Kyiv", "Mar 6, 2024"},
        {"de", "UTC", "05.03.2024"},          {"es", "UTC", "5 mar 2024"},
        {"uk", "UTC", "5 бер. 2024\u202Fр."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mediumDate(c.locale, instant, c.zone), c.text) << c.locale << " " << c.zone;
}

// The formatter formats in English in every case here, so only the zone changes the day that is
// read.
TEST(CalendarTextTest, OneFormatterGivesEachInstantItsOwnLocalDay) {
    // One formatter formats many instants: each keeps the day it has in the zone, on either
    // side of local midnight, across a change of offset and before 1970; a day seen again
    // reads as before.
    using namespace std::chrono;
    struct Case {
        const char* zone;
        Date instant;
        const char* text;
    };
    const sys_days march5 = 2024y / March / 5;
    const std::vector<Case> cases = {
        {"UTC", sys_days{1969y / December / 31} + 12h, "Dec 31, 1969"},
        {"UTC", sys_days{1970y / January / 1} + 12h, "Jan 1, 1970"},
        {"UTC", sys_days{1969y / December / 31} + 23h + 59min, "Dec 31, 1969"},
        // Eastern time: five hours behind in winter, four in summer.
        {"America/New_York", sys_days{2024y / March / 10} + 4h + 59min, "Mar 9, 2024"},
        {"America/New_York", sys_days{2024y / March / 10} + 5h, "Mar 10, 2024"},
        {"America/New_York", sys_days{2024y / November / 3} + 3h + 59min, "Nov 2, 2024"},
        {"America/New_York", sys_days{2024y / November / 3} + 4h, "Nov 3, 2024"},
        {"America/New_York", sys_days{2024y / March / 10} + 4h, "Mar 9, 2024"},
        // Ahead by a part of an hour.
        {"Asia/Kathmandu", march5 + 18h + 14min, "Mar 5, 2024"},
        {"Asia/Kathmandu", march5 + 18h + 15min, "Mar 6, 2024"},
        {"Pacific/Chatham", march5 + 10h + 14min, "Mar 5, 2024"},
        {"Pacific/Chatham", march5 + 10h + 15min, "Mar 6, 2024"},
        {"Pacific/Chatham", march5 + 9h, "Mar 5, 2024"},
    };
    // operator[] inserts an empty pointer the first time a zone is seen, and the check below fills
    // it. Each zone therefore gets one formatter, which later cases for that zone reuse in order.
    std::map<std::string, std::unique_ptr<MediumDateFormatter>> formatters;
    for (const auto& c : cases) {
        auto& formatter = formatters[c.zone];
        if (!formatter)
            formatter = std::make_unique<MediumDateFormatter>("en", c.zone);
        // The failure message gives minutes since the epoch, which are negative for the 1969
        // instants.
        EXPECT_EQ(formatter->format(c.instant), std::string(c.text))
            << c.zone << " " << duration_cast<minutes>(c.instant.time_since_epoch()).count();
    }
}

// The leading count is the zero-based Monday-first weekday of day 1. Rows are that count plus the
// month's length, rounded up to weeks: Saturday 1 March 2025 gives 5 + 31 = 36 cells, so six rows.
TEST(FormDateFieldModelTest, MonthGridForEachFirstWeekdayAndLeapYears) {
    struct Case {
        TavrinDateValue month;
        std::size_t leading; // days of the previous month before day 1
        std::size_t rows;
    };
    const std::vector<Case> cases = {
        {date(2024, 1, 1), 0, 5},  // starts on Monday
        {date(2021, 2, 1), 0, 4},  // Monday, 28 days: exactly four rows
        {date(2024, 10, 1), 1, 5}, // Tuesday
        {date(2025, 1, 1), 2, 5},  // Wednesday
        {date(2024, 2, 1), 3, 5},  // Thursday, leap February
        {date(2024, 3, 1), 4, 5},  // Friday
        {date(2025, 3, 1), 5, 6},  // Saturday, 31 days
        {date(2024, 9, 1), 6, 6},  // Sunday, 30 days
        {date(2000, 2, 1), 1, 5},  // a leap year divisible by 400
        {date(1900, 2, 1), 3, 5},  // not a leap year
    };
    for (const auto& c : cases) {
        // No today is passed, so nothing in the grid is marked as the current day.
        const auto model = formDateFieldModel("when", "", "en", c.month, std::nullopt);
        ASSERT_EQ(model.weeks.size(), c.rows) << c.month.iso();
        const auto& first = model.weeks.front();
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(first[i].outsideMonth, i < c.leading) << c.month.iso() << " cell " << i;
        // Exactly the month's days can be picked, each under its own identifier.
        std::vector<std::string> picked;
        for (const auto& week : model.weeks) {
            ASSERT_EQ(week.size(), 7u);
            for (const auto& cell : week) {
                // Every cell of these ordinary months has a date, including the padding from the
                // months on either side.
                ASSERT_TRUE(cell.date);
                EXPECT_EQ(cell.enabled, !cell.outsideMonth);
                EXPECT_EQ(cell.opacity, cell.outsideMonth ? 0.45 : 1.0);
                EXPECT_EQ(cell.identifier, "velmora.widget.form.date.when." + cell.date->iso());
                if (cell.enabled)
                    picked.push_back(cell.date->iso());
            }
        }
        // The last day is found by adding one month and stepping back one day. For 1 February 2024
        // that is 1 March minus a day, 29 February, so 29 cells must be pickable.
        const auto last = c.month.addingMonths(1)->addingDays(-1);
        ASSERT_EQ(picked.size(), static_cast<std::size_t>(last->day())) << c.month.iso();
        EXPECT_EQ(picked.front(), c.month.iso());
        EXPECT_EQ(picked.back(), last->iso());
    }
    // February 2024 starts on a Thursday with three leading cells. Week 4, column 3 is cell 31,
    // and 31 − 3 + 1 gives day 29.
    EXPECT_EQ(formDateFieldModel("f", "", "en", date(2024, 2, 1), std::nullopt).weeks[4][3].text,
              "29");
}

// Only an exact ISO date that exists moves the grid to its month. The dotted form, 29 February
// 2023 and a leading space all fall back to today's month, June 2024.
TEST(FormDateFieldModelTest, TheValueChoosesTheMonthAndIsShownVerbatim) {
    const auto today = date(2024, 6, 12);
    struct Case {
        const char* value;
        TavrinDateValue month;
    };
    const std::vector<Case> cases = {
        {"", date(2024, 6, 1)},
        {"2023-12-31", date(2023, 12, 1)},
        {"31.12.2023", date(2024, 6, 1)},
        {"2023-02-29", date(2024, 6, 1)},
        {" 2023-12-31", date(2024, 6, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(initialVisibleMonth(c.value, today), c.month) << c.value;
        const auto model = formDateFieldModel("f", c.value, "en", c.month, today);
        // The value text is present exactly when the value is non-empty, and it is then the raw
        // string, even where it could not be parsed.
        EXPECT_EQ(model.valueText.has_value(), *c.value != '\0');
        if (model.valueText)
            EXPECT_EQ(*model.valueText, c.value);
    }
    // movedMonth stops at the range ends: a step before January of year 1 or after December 9999
    // returns the month unchanged. Fourteen months from January 2024 is twelve to January 2025
    // plus two, so March 2025.
    EXPECT_EQ(movedMonth(date(1, 1, 1), -1), date(1, 1, 1));
    EXPECT_EQ(movedMonth(date(9999, 12, 1), 1), date(9999, 12, 1));
    EXPECT_EQ(movedMonth(date(2024, 1, 1), -1), date(2023, 12, 1));
    EXPECT_EQ(movedMonth(date(2024, 1, 1), 14), date(2025, 3, 1));
    // A locale with no translations gets the English navigation labels.
    const auto model = formDateFieldModel("f", "", "xx-unknown", date(2024, 1, 1), today);
    EXPECT_EQ(model.previousLabel, "previous");
    EXPECT_EQ(model.nextLabel, "next");
    // Past the last valid date the cells are empty and cannot be picked.
    const auto last = formDateFieldModel("f", "", "en", date(9999, 12, 1), std::nullopt);
    EXPECT_EQ(last.weeks.back()[6].date, std::nullopt);
    EXPECT_FALSE(last.weeks.back()[6].enabled);
    EXPECT_TRUE(last.weeks.back()[6].identifier.empty());
}

} // namespace
} // namespace velmora
