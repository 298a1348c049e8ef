#include "views/procedures/procedure_calendar_view.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "views/calendar/calendar_buttons.hpp"
#include "views/calendar/calendar_text.hpp"
#include "views/calendar/month_grid.hpp"
#include "views/shared/progress_label.hpp"

#include <QVBoxLayout>

namespace velmora::detail {

ProcedureCalendarView::ProcedureCalendarView(std::shared_ptr<const VelmoraProcedureCard> card,
                                             ProcedureViewContext context, QWidget* parent)
    : QWidget(parent), card_(std::move(card)), context_(std::move(context)),
      visibleMonth_(procedureCalendarMonth(*card_, currentMonth())),
      layout_(makeQtChild<QVBoxLayout>(this)), grid_(makeQtChild<MonthGridView>(this)) {
    setObjectName("velmora.widget.procedure.calendar");
    // Measured through its layout: only a status line makes its height follow the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    layout_->addWidget(grid_);
    grid_->onPage = [this](int count) { moveMonth(count); };
    grid_->onPick = [this](const TavrinDateValue& date) { pick(date.iso()); };
    // An action ending, or the widget opening or coming to the foreground, may let a dropped
    // request through. Closing or going to the background ends a request still out unanswered:
    // it counts as dropped. (Told as it happens: both come before the request's task is
    // stopped, and an answer after that is no longer this widget's.)
    observation_ = context_.controller->observe([this](VelmoraWidgetProperty property) {
        switch (property) {
        case VelmoraWidgetProperty::isActionInFlight:
            if (!context_.controller->isActionInFlight() && takesRequests())
                retry_.ended();
            break;
        case VelmoraWidgetProperty::isOpen:
        case VelmoraWidgetProperty::isForeground:
            if (!takesRequests())
                retry_.cutShort();
            break;
        default:
            return;
        }
        redraw_.request();
    });
    redraw();
}

void ProcedureCalendarView::setCard(std::shared_ptr<const VelmoraProcedureCard> card,
                                    ProcedureViewContext context) {
    const auto previousMonth =
        card_->dateAvailability ? std::optional(card_->dateAvailability->month) : std::nullopt;
    card_ = std::move(card);
    context_ = std::move(context);
    // The service's answer may move the calendar to the month it reports; a card without an
    // availability leaves the month alone.
    if (card_->dateAvailability && card_->dateAvailability->month != previousMonth)
        if (const auto month = TavrinDateValue::fromISO(card_->dateAvailability->month + "-01"))
            visibleMonth_ = *month;
    redraw();
}

void ProcedureCalendarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    requestAvailabilityIfNeeded();
}

void ProcedureCalendarView::requestAvailabilityIfNeeded() {
    if (!procedureAvailabilityLoaded(*card_, visibleMonth_))
        askFor(visibleMonth_);
}

bool ProcedureCalendarView::takesRequests() const {
    const auto& controller = *context_.controller;
    return controller.isOpen() && controller.isForeground();
}

void ProcedureCalendarView::askFor(const TavrinDateValue& month) {
    const auto card = card_;
    const auto controller = context_.controller;
    // The controller takes one action at a time, and none while the widget is closed or in the
    // background (a host may show the view before it opens the widget): it drops this one then.
    const bool dropped = controller->isActionInFlight() || !takesRequests();
    controller->requestProcedureAvailability(*card, month.monthISO());
    retry_.asked(month, dropped);
}

void ProcedureCalendarView::pick(const std::string& iso) {
    // Held for the call: the answer may replace the card, or the view, before it returns.
    const auto card = card_;
    const auto controller = context_.controller;
    controller->performProcedureAction(*card, "calendar_date", iso);
}

void ProcedureCalendarView::moveMonth(std::int64_t count) {
    const auto moved = visibleMonth_.addingMonths(count);
    if (!moved)
        return;
    visibleMonth_ = *TavrinDateValue::make(moved->year(), moved->month(), 1);
    askFor(visibleMonth_);
    redraw_.request();
}

void ProcedureCalendarView::redraw() {
    // A request the controller dropped is asked again as soon as it takes requests, whatever
    // came between: an action ended, or the widget was closed or sent to the background, if only
    // for a moment (a host hiding and showing it within one turn of the event loop).
    if (!context_.controller->isActionInFlight() && takesRequests() && isVisible() &&
        retry_.askAgainAfterAction(*card_, visibleMonth_))
        askFor(visibleMonth_);

    const auto panel = context_.panel();
    model_ = procedureCalendarModel(*card_, visibleMonth_, context_.controller->isActionInFlight(),
                                    context_.reduceMotion, context_.textScale, calendarToday());
    focus_.note();
    const QColor text = toQColor(panel.color(&VelmoraWidgetPalette::text));
    const QColor muted = toQColor(panel.color(&VelmoraWidgetPalette::mutedText));

    // Days that cannot be picked are drawn faint, so the available ones stand out.
    QColor unavailable = text;
    unavailable.setAlphaF(unavailable.alphaF() * 0.35);
    grid_->apply({model_.title, model_.previousLabel, model_.nextLabel, model_.weeks,
                  model_.monthButtonsEnabled},
                 {.locale = card_->locale.value_or("en"),
                  .identifier = "velmora.widget.procedure.calendar",
                  .text = text,
                  .unavailableDay = unavailable,
                  .weekdays = muted,
                  .textScale = context_.textScale,
                  .spacing = 8,
                  .titleIsHeading = true},
                 focus_);
    grid_->previous()->setObjectName("velmora.widget.procedure.month.previous");
    grid_->next()->setObjectName("velmora.widget.procedure.month.next");

    // The line under the grid: the loading label is kept while it shows, the status drawn again.
    destroyQtChild(status_);
    if (model_.loading) {
        if (loading_) {
            loading_->apply(*model_.loading);
        } else {
            loading_ = makeQtChild<VelmoraProgressLabel>(*model_.loading, this);
            layout_->addWidget(loading_, 0, Qt::AlignLeading);
        }
        loading_->setColor(text);
    } else {
        destroyQtChild(loading_);
        if (!model_.statusMessage.empty()) {
            status_ = procedureText(
                model_.statusMessage,
                systemFontSpec(VelmoraTextStyle::footnote, std::nullopt, context_.textScale),
                panel.color(&VelmoraWidgetPalette::mutedText));
            status_->setObjectName("velmora.widget.procedure.calendar.status");
            layout_->addWidget(status_);
        }
    }
    focus_.restore();
    procedureContentResized(this);
}

} // namespace velmora::detail
