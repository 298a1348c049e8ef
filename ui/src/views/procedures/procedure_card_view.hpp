#pragma once

#include "platform/redraw_scheduler.hpp"
#include "velmora/ui/observation.hpp"
#include "views/procedures/procedure_card_model.hpp"
#include "views/procedures/procedure_view_context.hpp"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace velmora::detail {

class ProcedureCalendarView;
class ProcedureChoiceListView;

/// The current step of a procedure run as a bordered card: title, prompt, the choices or the
/// calendar, the busy label, the confirmation details, back, confirm and decline, the checkout
/// link and the expiry note. Every tap is one procedure action sent through the controller with
/// the card as drawn; the answer arrives later as a new card (`setCard`). The card is held once,
/// shared with the calendar: a button keeps only the action and value it sends, so a step with
/// many choices costs memory in proportion to them. The choices are one painted list that a
/// redraw (a new step, an action starting or ending) updates in place, keeping every choice
/// that did not change.
class ProcedureCardView final : public QWidget {
    Q_OBJECT

public:
    ProcedureCardView(VelmoraProcedureCard card, ProcedureViewContext context,
                      QWidget* parent = nullptr);
    ~ProcedureCardView() override;

    /// The next step of the run. A calendar already shown stays, with its month.
    void setCard(VelmoraProcedureCard card, ProcedureViewContext context);
    const VelmoraProcedureCard& card() const noexcept { return *card_; }
    /// The one copy of the card the view and its buttons act on.
    const std::shared_ptr<const VelmoraProcedureCard>& sharedCard() const noexcept { return card_; }
    /// The choices drawn; null while the step shows none.
    ProcedureChoiceListView* choiceList() const noexcept { return choices_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void send(const ProcedureActionCall& call);

    std::shared_ptr<const VelmoraProcedureCard> card_;
    ProcedureViewContext context_;
    ProcedureCardModel model_;
    QVBoxLayout* layout_;
    ProcedureCalendarView* calendar_ = nullptr;
    ProcedureChoiceListView* choices_ = nullptr;
    RedrawScheduler redraw_{this, [this] { rebuild(); }};
    VelmoraObservation observation_;
};

} // namespace velmora::detail
