/*
 * Pure functions behind the date field: the month it opens on, the month paging lands on, and the
 * drawable model of one month, built from the calendar grid with a per-field identifier on each
 * dated cell.
 */
#include "views/forms/form_date_field_model.hpp"

#include "views/calendar/calendar_text.hpp"

namespace velmora::detail {

namespace {

TavrinDateValue firstOfMonth(const TavrinDateValue& date) {
    return *TavrinDateValue::make(date.year(), date.month(), 1);
}

} // namespace

TavrinDateValue initialVisibleMonth(std::string_view value, const TavrinDateValue& fallback) {
    // An empty or unparseable value falls back to the given month.
    if (const auto date = TavrinDateValue::fromISO(value))
        return firstOfMonth(*date);
    return firstOfMonth(fallback);
}

TavrinDateValue movedMonth(const TavrinDateValue& visibleMonth, std::int64_t count) {
    // Past the range's ends `addingMonths` yields nothing and the month stays as it was.
    if (const auto moved = visibleMonth.addingMonths(count))
        return firstOfMonth(*moved);
    return visibleMonth;
}

FormDateFieldModel formDateFieldModel(std::string_view fieldId, std::string_view value,
                                      std::string_view locale, const TavrinDateValue& visibleMonth,
                                      const std::optional<TavrinDateValue>& today) {
    FormDateFieldModel model;
    model.title = monthTitle(locale, visibleMonth);
    model.previousLabel = previousMonthLabel(locale);
    model.nextLabel = nextMonthLabel(locale);
    model.weekdays = weekdaySymbolsMondayFirst(locale);
    const auto grid =
        TavrinCalendar::createCalendarGrid(visibleMonth, TavrinDateValue::fromISO(value), today, 1,
                                           std::nullopt, std::nullopt, {}, std::nullopt);
    for (const auto& row : grid) {
        std::vector<CalendarDayModel> week;
        for (const auto& cell : row) {
            auto day = calendarDayModel(cell);
            // Cells without a date get no identifier; a field "dob" on 2024-03-05 gives
            // "velmora.widget.form.date.dob.2024-03-05".
            if (day.date)
                day.identifier =
                    "velmora.widget.form.date." + std::string(fieldId) + "." + day.date->iso();
            week.push_back(std::move(day));
        }
        model.weeks.push_back(std::move(week));
    }
    // An empty value leaves `valueText` absent, which makes the view remove its value line.
    if (!value.empty())
        model.valueText = std::string(value);
    return model;
}

} // namespace velmora::detail
