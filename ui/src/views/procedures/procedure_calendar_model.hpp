#pragma once

#include "velmora/ui/procedure_card.hpp"
#include "views/calendar/calendar_day_model.hpp"
#include "views/shared/progress_label_model.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::detail {

/// The month a procedure calendar opens on, and moves to when a card reports another month:
/// the first day of the availability's month, else `fallback`.
TavrinDateValue procedureCalendarMonth(const VelmoraProcedureCard& card,
                                       const TavrinDateValue& fallback);

/// The card answers for `visibleMonth`: its availability is loaded and is of that month.
bool procedureAvailabilityLoaded(const VelmoraProcedureCard& card,
                                 const TavrinDateValue& visibleMonth);

/// The days that may be picked in `visibleMonth` (empty until its availability is loaded);
/// listed texts that are no real date are skipped.
std::set<TavrinDateValue> procedureAvailableDates(const VelmoraProcedureCard& card,
                                                  const TavrinDateValue& visibleMonth);

/// The text under the grid for the card's status code, or empty.
std::string procedureCalendarStatusMessage(const VelmoraProcedureCard& card);

/// Everything the procedure calendar draws.
struct ProcedureCalendarModel {
    std::string title;
    std::string previousLabel;
    std::string nextLabel;
    bool monthButtonsEnabled = true;
    std::vector<std::string> weekdays;
    /// Day identifiers are "velmora.widget.procedure.date.<ISO date>".
    std::vector<std::vector<CalendarDayModel>> weeks;
    /// The loading label while the month's availability is awaited, else the status text.
    std::optional<ProgressLabelModel> loading;
    std::string statusMessage;
    bool loaded = false;
};

ProcedureCalendarModel procedureCalendarModel(const VelmoraProcedureCard& card,
                                              const TavrinDateValue& visibleMonth,
                                              bool actionInFlight, bool reduceMotion,
                                              double textScale,
                                              const std::optional<TavrinDateValue>& today);

/// Remembers a month whose availability request the controller dropped because another action
/// was running or the widget was closed, or cut short when the widget closed or went to the
/// background while it was out, so that it is asked for again once the controller takes
/// requests, as long as the month is still shown and not loaded (otherwise every day of it would
/// stay disabled).
class ProcedureAvailabilityRetry {
public:
    /// The controller was asked for `month`; `dropped` when it did not take it.
    void asked(const TavrinDateValue& month, bool dropped);
    /// The request the controller took has ended with its answer (or its failure).
    void ended();
    /// The widget closed or went to the background: a request still out ends unanswered.
    void cutShort();
    /// The controller takes requests again: whether to ask for `visibleMonth` again. Forgets
    /// the drop.
    bool askAgainAfterAction(const VelmoraProcedureCard& card, const TavrinDateValue& visibleMonth);

private:
    std::optional<TavrinDateValue> dropped_;
    std::optional<TavrinDateValue> out_;
};

} // namespace velmora::detail
