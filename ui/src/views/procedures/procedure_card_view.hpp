#pragma once

#include "platform/redraw_scheduler.hpp"
#include "velmora/ui/observation.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/procedures/procedure_card_model.hpp"
#include "views/procedures/procedure_view_context.hpp"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace velmora::detail {

class ProcedureCalendarView;
class ProcedureChoiceListView;
class VelmoraProgressLabel;
class VelmoraStyledButton;
class ButtonTypeGroup;

/// The current step of a procedure run as a bordered card: title, prompt, the choices or the
/// calendar, the busy label, the confirmation details, back, confirm and decline, the checkout
/// link and the expiry note. Every tap is one procedure action sent through the controller with
/// the card as drawn; the answer arrives later as a new card (`setCard`). The card is held once,
/// shared with the calendar: a button keeps only the action and value it sends, so a step with
/// many choices costs memory in proportion to them. The choices are one painted list that a
/// redraw (a new step, an action starting or ending) updates in place, keeping every choice
/// that did not change. The other controls are kept too, so the keyboard stays where the
/// visitor pressed: a redraw adds or removes only the parts the step gains or loses.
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
    /// The parts of the card, top to bottom.
    enum Part { title, prompt, calendar, choices, busy, details, back, decision, link, note };

    void redraw();
    void send(const ProcedureActionCall& call);
    /// Where `part` goes in the layout, after the parts above it that are shown.
    int layoutIndex(Part part) const;
    void place(Part part, QWidget* widget);
    template <class T> void remove(Part part, T*& widget);
    /// Shows or updates a text part; a changed text is drawn anew.
    void syncText(Part part, QWidget*& view, const std::string* text, const VelmoraFontSpec& font,
                  bool changed);
    /// A button of the card that sends what `model_` holds for it when clicked.
    VelmoraStyledButton*
    makeButton(const std::optional<ProcedureButtonModel> ProcedureCardModel::*);
    void syncButton(VelmoraStyledButton& view, const ProcedureButtonModel& button);
    void syncLink();

    std::shared_ptr<const VelmoraProcedureCard> card_;
    ProcedureViewContext context_;
    ProcedureCardModel model_;
    QVBoxLayout* layout_;
    std::array<bool, 10> shown_{};
    QWidget* title_ = nullptr;
    QWidget* prompt_ = nullptr;
    ProcedureCalendarView* calendar_ = nullptr;
    ProcedureChoiceListView* choices_ = nullptr;
    VelmoraProgressLabel* busy_ = nullptr;
    QWidget* details_ = nullptr;
    VelmoraStyledButton* back_ = nullptr;
    /// Confirm and decline, side by side.
    QHBoxLayout* decision_ = nullptr;
    VelmoraStyledButton* confirm_ = nullptr;
    VelmoraStyledButton* decline_ = nullptr;
    /// Back, confirm and decline read alike: one type.
    ButtonTypeGroup* buttonType_;
    QLabel* link_ = nullptr;
    QWidget* note_ = nullptr;
    bool drawn_ = false;
    KeptFocus focus_{*this};
    RedrawScheduler redraw_{this, [this] { redraw(); }};
    VelmoraObservation observation_;
};

} // namespace velmora::detail
