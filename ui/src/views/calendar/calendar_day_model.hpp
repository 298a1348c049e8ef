#pragma once

#include "velmora/calendar.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora::detail {

/// One day button of a month grid, or an empty cell (no date).
struct CalendarDayModel {
    std::optional<TavrinDateValue> date;
    /// The day of the month, without leading zero.
    std::string text;
    /// The date's ISO text.
    std::string accessibleName;
    std::string identifier;
    bool outsideMonth = false;
    /// Days of the neighbouring months are shown faded and cannot be picked.
    bool enabled = false;
    double opacity = 1;
    friend bool operator==(const CalendarDayModel&, const CalendarDayModel&) = default;
};

/// The label of a day cell of either calendar: its day, faded outside the visible month.
CalendarDayModel calendarDayModel(const TavrinCalendarCell& cell);

/// The texts of the month buttons in `locale`: the procedure texts' "previous" and "next"
/// labels, else those two English words.
std::string previousMonthLabel(std::string_view locale);
std::string nextMonthLabel(std::string_view locale);

} // namespace velmora::detail
