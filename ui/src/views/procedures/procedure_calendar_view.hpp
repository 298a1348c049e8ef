#pragma once

#include "platform/redraw_scheduler.hpp"
#include "velmora/ui/observation.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/procedures/procedure_view_context.hpp"
// moc cannot parse the standard library headers the calendar types bring in.
#ifndef Q_MOC_RUN
#include "views/procedures/procedure_calendar_model.hpp"
#endif

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace velmora::detail {

class MonthGridView;
class VelmoraProgressLabel;

/// The date picker of a procedure step: one month at a time, paged with two chevrons, where only
/// the days the service reported available for the shown month can be picked. It asks the
/// controller for the availability of every month it shows ("availability"), and a picked day
/// is sent as "calendar_date". A request the controller dropped because another action ran is
/// asked again once that action ends, and one dropped because the widget was closed or in the
/// background once it opens, while its month is still shown and not loaded.
class ProcedureCalendarView final : public QWidget {
    Q_OBJECT

public:
    /// `card` is shared with the card view that shows the calendar.
    ProcedureCalendarView(std::shared_ptr<const VelmoraProcedureCard> card,
                          ProcedureViewContext context, QWidget* parent = nullptr);

    /// A new card of the same step: when it reports another month, that month is shown.
    void setCard(std::shared_ptr<const VelmoraProcedureCard> card, ProcedureViewContext context);
    const TavrinDateValue& visibleMonth() const noexcept { return visibleMonth_; }
    const ProcedureCalendarModel& model() const noexcept { return model_; }
    void moveMonth(std::int64_t count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void requestAvailabilityIfNeeded();
    /// Whether the controller takes a request now, an action aside: the widget is open and in
    /// the foreground.
    bool takesRequests() const;
    void askFor(const TavrinDateValue& month);
    void pick(const std::string& iso);

    std::shared_ptr<const VelmoraProcedureCard> card_;
    ProcedureViewContext context_;
    TavrinDateValue visibleMonth_;
    ProcedureCalendarModel model_;
    ProcedureAvailabilityRetry retry_;
    QVBoxLayout* layout_;
    MonthGridView* grid_;
    /// Under the grid: the loading label while the month is awaited, else the status text.
    VelmoraProgressLabel* loading_ = nullptr;
    QWidget* status_ = nullptr;
    KeptFocus focus_{*this};
    RedrawScheduler redraw_{this, [this] { redraw(); }};
    VelmoraObservation observation_;
};

} // namespace velmora::detail
