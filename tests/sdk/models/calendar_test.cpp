/*
 * Tests a calendar date type limited to years 1 through 9999, and the month grid built from it.
 * The date() helper builds a date and flags an invalid one, grid() fills defaults and forwards in
 * the library's argument order, and cellOf() finds a date's cell. The cases cover field
 * validation, strict ISO parsing, zero padding, month and day arithmetic at the range ends,
 * weekdays, ordering and hashing, and grid shape and cell flags.
 */
#include "velmora/calendar.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace velmora {
namespace {

// Every test date is meant to be valid. The EXPECT names any triple that is not.
TavrinDateValue date(std::int64_t y, std::int64_t m, std::int64_t d) {
    auto value = TavrinDateValue::make(y, m, d);
    EXPECT_TRUE(value.has_value()) << y << "-" << m << "-" << d;
    return *value;
}

// nullopt passes through unchanged, so out-of-range results compare directly against nullopt
// expectations.
std::optional<std::string> isoOf(const std::optional<TavrinDateValue>& value) {
    return value ? std::optional(value->iso()) : std::nullopt;
}

// Leap years follow the Gregorian rule: 2024 and 2000 have Feb 29, while 1900 (divisible by 100
// but not 400) and 2023 do not. Years 0, -1 and 10000 fall outside the range.
TEST(TavrinDateValueTest, MakeChecksEveryField) {
    struct Case {
        std::int64_t y, m, d;
        bool valid;
    };
    const Case cases[] = {
        {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 30, true},  {2024, 4, 31, false}, {2024, 1, 31, true},  {2024, 13, 1, false},
        {2024, 0, 10, false}, {0, 1, 1, false},     {1, 1, 1, true},      {9999, 12, 31, true},
        {10000, 1, 1, false}, {2024, 1, 0, false},  {-1, 1, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TavrinDateValue::make(c.y, c.m, c.d).has_value(), c.valid)
            << c.y << "-" << c.m << "-" << c.d;
    }
}

// Only the exact form YYYY-MM-DD with ASCII digits is accepted. Short fields, signs, spaces, other
// separators, the compact form and non-ASCII digits are all refused, as are invalid dates like
// 2023-02-29.
TEST(TavrinDateValueTest, ParsesOnlyStrictISOWithASCIIDigits) {
    EXPECT_EQ(isoOf(TavrinDateValue::fromISO("2024-02-29")), "2024-02-29");
    EXPECT_EQ(isoOf(TavrinDateValue::fromISO("0001-01-01")), "0001-01-01");
    for (const char* text : {
             "2023-02-29", "2024-13-01", "2024-00-10", "0000-01-01", "2024-1-01", "2024-01-01-",
             "-2024-01-01", "2024/01/01", "2024-01-1", "+024-01-01", " 024-01-01", "2024-01-0 ",
             "2024--1-01", "", "20240101",
             "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-01-01", // full-width 2024
             "2024-\xD9\xA0\xD9\xA1-01",                               // Arabic-Indic 01
         }) {
        EXPECT_EQ(TavrinDateValue::fromISO(text), std::nullopt) << text;
    }
}

// The year is zero-padded to four digits, so year 42 writes as "0042".
TEST(TavrinDateValueTest, WritesZeroPaddedText) {
    EXPECT_EQ(date(42, 3, 7).iso(), "0042-03-07");
    EXPECT_EQ(date(42, 3, 7).monthISO(), "0042-03");
    EXPECT_EQ(date(9999, 12, 31).iso(), "9999-12-31");
}

// The day clamps to the target month's length: Jan 31 plus 1 month gives Feb 29 in 2024, and plus
// 13 gives Feb 28 2025. Results past the range ends clamp to 9999-12 or 0001-01 and keep the day
// (9999-06-15 + 12 gives 9999-12-15). Counts beyond ±120000 months give nullopt.
TEST(TavrinDateValueTest, AddingMonthsClampsAndLimits) {
    struct Case {
        TavrinDateValue start;
        std::int64_t count;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {date(2024, 1, 31), 1, "2024-02-29"},      {date(2024, 1, 31), 13, "2025-02-28"},
        {date(2024, 3, 31), -1, "2024-02-29"},     {date(2024, 5, 15), -17, "2022-12-15"},
        {date(9999, 6, 15), 12, "9999-12-15"},     {date(1, 3, 10), -5, "0001-01-10"},
        {date(5000, 1, 31), 120000, "9999-12-31"}, {date(5000, 1, 31), -120000, "0001-01-31"},
        {date(5000, 1, 1), 120001, std::nullopt},  {date(5000, 1, 1), -120001, std::nullopt},
        {date(2024, 1, 1), 0, "2024-01-01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isoOf(c.start.addingMonths(c.count)), c.expected)
            << c.start.iso() << " + " << c.count;
    }
}

// Unlike months, days never clamp. Stepping past 9999-12-31 or before 0001-01-01 gives nullopt,
// and so does any count beyond ±366 even within the range.
TEST(TavrinDateValueTest, AddingDaysCrossesMonthsAndStopsAtTheEnds) {
    struct Case {
        TavrinDateValue start;
        std::int64_t count;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {date(2024, 12, 31), 1, "2025-01-01"}, {date(2024, 3, 1), -1, "2024-02-29"},
        {date(2024, 1, 1), 366, "2025-01-01"}, {date(2024, 1, 1), -366, "2022-12-31"},
        {date(2024, 1, 1), 367, std::nullopt}, {date(2024, 1, 1), -367, std::nullopt},
        {date(9999, 12, 31), 1, std::nullopt}, {date(1, 1, 1), -1, std::nullopt},
        {date(9999, 12, 1), 30, "9999-12-31"}, {date(1, 1, 31), -30, "0001-01-01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isoOf(c.start.addingDays(c.count)), c.expected)
            << c.start.iso() << " + " << c.count;
    }
}

// Weekdays run 0 for Sunday through 6 for Saturday.
TEST(TavrinDateValueTest, WeekdayCountsFromSunday) {
    EXPECT_EQ(date(1, 1, 1).weekday(), 1);      // Monday
    EXPECT_EQ(date(2024, 1, 1).weekday(), 1);   // Monday
    EXPECT_EQ(date(2015, 2, 1).weekday(), 0);   // Sunday
    EXPECT_EQ(date(2000, 2, 29).weekday(), 2);  // Tuesday
    EXPECT_EQ(date(9999, 12, 31).weekday(), 5); // Friday
}

TEST(TavrinDateValueTest, OrdersByYearMonthDayAndHashesConsistently) {
    EXPECT_LT(date(2023, 12, 31), date(2024, 1, 1));
    EXPECT_LT(date(2024, 1, 31), date(2024, 2, 1));
    EXPECT_GE(date(2024, 2, 2), date(2024, 2, 1));
    // Equal dates hash alike, so the duplicate collapses and the set holds two.
    std::unordered_set<TavrinDateValue> set{date(2024, 1, 1), date(2024, 1, 1), date(2024, 1, 2)};
    EXPECT_EQ(set.size(), 2u);
}

using Grid = std::vector<std::vector<TavrinCalendarCell>>;

// createCalendarGrid takes selected and today before firstDay, and this wrapper reorders them so
// tests can leave them out. With the defaults, no bounds or disabled dates apply, and a nullopt
// available set restricts nothing.
Grid grid(const TavrinDateValue& month, std::int64_t firstDay,
          std::optional<TavrinDateValue> min = std::nullopt,
          std::optional<TavrinDateValue> max = std::nullopt,
          std::set<TavrinDateValue> disabled = {},
          std::optional<std::set<TavrinDateValue>> available = std::nullopt,
          std::optional<TavrinDateValue> selected = std::nullopt,
          std::optional<TavrinDateValue> today = std::nullopt) {
    return TavrinCalendar::createCalendarGrid(month, selected, today, firstDay, min, max, disabled,
                                              available);
}

// Throwing instead of returning a placeholder makes a date missing from the grid fail the test.
const TavrinCalendarCell& cellOf(const Grid& rows, const TavrinDateValue& wanted) {
    for (const auto& row : rows) {
        for (const auto& cell : row) {
            if (cell.date == wanted) {
                return cell;
            }
        }
    }
    throw std::runtime_error("date not in grid: " + wanted.iso());
}

// Rows are leading cells from the previous month, plus the month's days, plus trailing cells,
// filled out to whole weeks. For 2015-02 with Monday first, 6 + 28 + 1 = 35 cells make 5 rows with
// 7 outside. The day within the month argument does not matter, since 2015-02-14 yields the
// February grid. A month that fills whole weeks adds no extra row.
TEST(TavrinCalendarTest, RowCountsFollowTheMonthsShape) {
    struct Case {
        TavrinDateValue month;
        std::int64_t firstDay;
        std::size_t rows;
        std::size_t outside;
    };
    const Case cases[] = {
        {date(2015, 2, 14), 0, 4, 0},  // starts on Sunday, 28 days
        {date(2015, 2, 1), 1, 5, 7},   // 6 leading January days, 1 trailing March day
        {date(2023, 1, 1), 0, 5, 4},   // 31 days starting on Sunday
        {date(2023, 1, 1), 1, 6, 11},  // ... with Monday first: 6 leading cells
        {date(2022, 10, 1), 0, 6, 11}, // 31 days starting on Saturday
        {date(2021, 2, 1), 1, 4, 0},   // 28 days starting on Monday
        {date(2024, 9, 1), 0, 5, 5},   // 30 days starting on Sunday
    };
    for (const auto& c : cases) {
        const auto rows = grid(c.month, c.firstDay);
        ASSERT_EQ(rows.size(), c.rows) << c.month.monthISO() << " first " << c.firstDay;
        std::size_t outside = 0;
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 7u);
            for (const auto& cell : row) {
                outside += cell.outsideMonth ? 1 : 0;
                // With no bounds or date sets, no cell is disabled.
                EXPECT_FALSE(cell.disabled);
            }
        }
        EXPECT_EQ(outside, c.outside) << c.month.monthISO();
        // The first cell always falls on the chosen first weekday.
        EXPECT_EQ(rows[0][0].date->weekday(), c.firstDay);
    }
    const auto february = grid(date(2015, 2, 1), 1);
    EXPECT_EQ(february[0][0].date, date(2015, 1, 26));
    EXPECT_EQ(february[0][6].date, date(2015, 2, 1));
}

// Grid slots before 0001-01-01 or after 9999-12-31 hold no date. By the expected values, such
// cells are disabled, outside the month, and neither selected nor today.
TEST(TavrinCalendarTest, CellsBeyondTheValidRangeHaveNoDate) {
    const auto first = grid(date(1, 1, 1), 0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0][0], (TavrinCalendarCell{std::nullopt, true, true, false, false}));
    EXPECT_EQ(first[0][1].date, date(1, 1, 1));

    const auto last = grid(date(9999, 12, 1), 0); // 9999-12-31 is a Friday
    const auto& tail = last.back();
    EXPECT_EQ(tail[5].date, date(9999, 12, 31));
    EXPECT_EQ(tail[6], (TavrinCalendarCell{std::nullopt, true, true, false, false}));
}

// min and max are inclusive bounds, and only the listed disabled date is disabled. An empty
// available set, unlike a nullopt one, disables every cell.
TEST(TavrinCalendarTest, FlagsFollowBoundsSetsSelectionAndToday) {
    const auto month = date(2024, 3, 1);
    auto rows = grid(month, 1, date(2024, 3, 5));
    EXPECT_FALSE(cellOf(rows, date(2024, 3, 5)).disabled);
    EXPECT_TRUE(cellOf(rows, date(2024, 3, 4)).disabled);

    rows = grid(month, 1, std::nullopt, date(2024, 3, 20));
    EXPECT_FALSE(cellOf(rows, date(2024, 3, 20)).disabled);
    EXPECT_TRUE(cellOf(rows, date(2024, 3, 21)).disabled);

    rows = grid(month, 1, std::nullopt, std::nullopt, {date(2024, 3, 10)});
    EXPECT_TRUE(cellOf(rows, date(2024, 3, 10)).disabled);
    EXPECT_FALSE(cellOf(rows, date(2024, 3, 11)).disabled);

    rows = grid(month, 1, std::nullopt, std::nullopt, {}, std::set<TavrinDateValue>{});
    for (const auto& row : rows) {
        for (const auto& cell : row) {
            EXPECT_TRUE(cell.disabled);
        }
    }

    // Days of the next month take every flag by the same rules.
    rows = grid(month, 0, std::nullopt, std::nullopt, {}, std::set{date(2024, 4, 1)},
                date(2024, 4, 1), date(2024, 4, 1));
    const auto& april = cellOf(rows, date(2024, 4, 1));
    EXPECT_EQ(april, (TavrinCalendarCell{date(2024, 4, 1), false, true, true, true}));
    // Selection marks only the exact date, so March 2 stays unselected.
    EXPECT_FALSE(cellOf(rows, date(2024, 3, 2)).selected);
}

// A firstDay outside 0 through 6, or a min after max, yields an empty grid. A min equal to max is
// accepted.
TEST(TavrinCalendarTest, RefusesInvalidArguments) {
    EXPECT_TRUE(grid(date(2024, 3, 1), 7).empty());
    EXPECT_TRUE(grid(date(2024, 3, 1), -1).empty());
    EXPECT_TRUE(grid(date(2024, 3, 1), 0, date(2024, 3, 2), date(2024, 3, 1)).empty());
    EXPECT_FALSE(grid(date(2024, 3, 1), 0, date(2024, 3, 2), date(2024, 3, 2)).empty());
}

} // namespace
} // namespace velmora
