/*
 * Builds each day cell's display model for the month grid and the texts of its two month buttons.
 * Button texts come from the procedure locale catalogue, else from fixed English words.
 */
#include "views/calendar/calendar_day_model.hpp"

#include "velmora/procedure_locale_catalog.hpp"

namespace velmora::detail {

namespace {

// The catalogue's text for `key` in `locale` when it has one, else `fallback` as given.
std::string catalogueText(std::string_view locale, const char* key, const char* fallback) {
    if (auto text = WidgetProcedureLocaleCatalog::message(locale, key, {}, std::nullopt))
        return std::move(*text);
    return fallback;
}

} // namespace

CalendarDayModel calendarDayModel(const TavrinCalendarCell& cell) {
    CalendarDayModel day;
    day.date = cell.date;
    day.outsideMonth = cell.outsideMonth;
    // An empty cell keeps the defaults: no text, disabled, at full opacity.
    if (!cell.date)
        return day;
    day.text = std::to_string(cell.date->day());
    day.accessibleName = cell.date->iso();
    day.enabled = !cell.outsideMonth;
    day.opacity = cell.outsideMonth ? 0.45 : 1.0;
    return day;
}

std::string previousMonthLabel(std::string_view locale) {
    return catalogueText(locale, "procedure.action.records.previous", "previous");
}

std::string nextMonthLabel(std::string_view locale) {
    return catalogueText(locale, "procedure.action.records.next", "next");
}

} // namespace velmora::detail
