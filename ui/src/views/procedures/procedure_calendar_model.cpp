/*
 * Turns a procedure card into what its calendar draws: the month to show, whether that month's
 * availability is loaded, the days that can be picked, the status text, and the full day grid with
 * its labels. Every text comes from the locale catalog by key for the card's locale and revision.
 * ProcedureAvailabilityRetry tracks one availability request at a time, either dropped or still
 * out. Once the controller takes requests again, it decides whether to ask again for the month on
 * screen.
 */
#include "views/procedures/procedure_calendar_model.hpp"

#include "velmora/procedure_locale_catalog.hpp"
#include "views/calendar/calendar_text.hpp"

#include <utility>

namespace velmora::detail {

namespace {

std::string cardText(const VelmoraProcedureCard& card, const char* key) {
    // A missing locale falls back to "en". A key the catalog cannot resolve yields an empty
    // string.
    return WidgetProcedureLocaleCatalog::message(card.locale.value_or("en"), key, {},
                                                 card.procedureRevision)
        .value_or("");
}

} // namespace

TavrinDateValue procedureCalendarMonth(const VelmoraProcedureCard& card,
                                       const TavrinDateValue& fallback) {
    if (card.dateAvailability)
        if (const auto first = TavrinDateValue::fromISO(card.dateAvailability->month + "-01"))
            return *first;
    return fallback;
}

bool procedureAvailabilityLoaded(const VelmoraProcedureCard& card,
                                 const TavrinDateValue& visibleMonth) {
    // The card's month is compared as text with the visible month's monthISO form. A card loaded
    // for another month therefore counts as not loaded.
    return card.calendarAvailabilityLoaded && card.dateAvailability &&
           card.dateAvailability->month == visibleMonth.monthISO();
}

std::set<TavrinDateValue> procedureAvailableDates(const VelmoraProcedureCard& card,
                                                  const TavrinDateValue& visibleMonth) {
    std::set<TavrinDateValue> dates;
    if (!procedureAvailabilityLoaded(card, visibleMonth))
        return dates;
    // Duplicate dates in the list collapse into one entry of the set.
    for (const auto& text : card.dateAvailability->availableDates)
        if (const auto date = TavrinDateValue::fromISO(text))
            dates.insert(*date);
    return dates;
}

std::string procedureCalendarStatusMessage(const VelmoraProcedureCard& card) {
    if (!card.statusCode)
        return {};
    const std::string& code = *card.statusCode;
    // Any code other than these three, including an empty one, gives no status text.
    if (code == "action_month_no_availability")
        return cardText(card, "procedure.action.status.action_month_no_availability");
    if (code == "action_availability_unavailable")
        return cardText(card, "procedure.action.date_picker_unavailable");
    if (code == "action_no_availability")
        return cardText(card, "procedure.action.status.action_no_availability");
    return {};
}

ProcedureCalendarModel procedureCalendarModel(const VelmoraProcedureCard& card,
                                              const TavrinDateValue& visibleMonth,
                                              bool actionInFlight, bool reduceMotion,
                                              double textScale,
                                              const std::optional<TavrinDateValue>& today) {
    const std::string locale = card.locale.value_or("en");
    ProcedureCalendarModel model;
    model.title = monthTitle(locale, visibleMonth);
    model.previousLabel = cardText(card, "procedure.action.records.previous");
    model.nextLabel = cardText(card, "procedure.action.records.next");
    model.monthButtonsEnabled = !actionInFlight;
    model.weekdays = weekdaySymbolsMondayFirst(locale);
    model.loaded = procedureAvailabilityLoaded(card, visibleMonth);
    // The available dates passed to the grid are empty until the month is loaded. Every day is
    // then disabled by the check below anyway.
    const auto grid = TavrinCalendar::createCalendarGrid(
        visibleMonth, std::nullopt, today, 1, std::nullopt, std::nullopt, {},
        procedureAvailableDates(card, visibleMonth));
    for (const auto& row : grid) {
        std::vector<CalendarDayModel> week;
        for (const auto& cell : row) {
            auto day = calendarDayModel(cell);
            // Cells without a date keep the model calendarDayModel gave them, and get no
            // identifier.
            if (day.date) {
                day.identifier = "velmora.widget.procedure.date." + day.date->iso();
                // An available day of a neighbouring month may be picked too.
                day.enabled = !cell.disabled && model.loaded && !actionInFlight;
            }
            week.push_back(std::move(day));
        }
        model.weeks.push_back(std::move(week));
    }
    // The loading label replaces the status text only while an action runs and the month is not
    // yet loaded. A loaded month shows its status text even during an action.
    if (actionInFlight && !model.loaded) {
        model.loading = progressLabelModel(cardText(card, "procedure.action.loading_availability"),
                                           reduceMotion, textScale);
        model.loading->objectName = "velmora.widget.procedure.loading";
    } else {
        model.statusMessage = procedureCalendarStatusMessage(card);
    }
    return model;
}

void ProcedureAvailabilityRetry::asked(const TavrinDateValue& month, bool dropped) {
    // At most one month is tracked at a time. A dropped request replaces any request still out,
    // and a taken request clears an earlier drop.
    if (dropped) {
        dropped_ = month;
        out_.reset();
    } else {
        dropped_.reset();
        out_ = month;
    }
}

void ProcedureAvailabilityRetry::ended() {
    out_.reset();
}

void ProcedureAvailabilityRetry::cutShort() {
    // A request still out becomes a drop, so askAgainAfterAction can ask for it again. When
    // nothing is out, this does nothing.
    if (out_)
        dropped_ = std::exchange(out_, std::nullopt);
}

bool ProcedureAvailabilityRetry::askAgainAfterAction(const VelmoraProcedureCard& card,
                                                     const TavrinDateValue& visibleMonth) {
    // An empty dropped_ never equals a month, so this is false when no drop is tracked. The drop
    // is forgotten either way, so each drop yields at most one renewed request.
    const bool again = dropped_ == visibleMonth && !procedureAvailabilityLoaded(card, visibleMonth);
    dropped_.reset();
    return again;
}

} // namespace velmora::detail
