/*
 * Builds and then updates the transcript's place for a procedure. A private slot widget holds at
 * most one child in a vertical layout: a card view when the snapshot has a valid card, otherwise a
 * quick actions view. Each `apply` builds the views' context, notes where the keyboard is, swaps
 * or updates the child, then puts the keyboard back. A child that stays is updated in place
 * instead of being rebuilt. The two free functions wrap this: one makes the slot, or returns null
 * when there is nothing to show; the other updates a slot that already exists.
 */
#include "views/procedures/procedure_slot.hpp"

#include "platform/qt_child.hpp"
#include "platform/size_policy.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/procedures/procedure_card_view.hpp"
#include "views/procedures/procedure_quick_actions_view.hpp"

#include <QVBoxLayout>

namespace velmora::detail {

namespace {

/// Holds the card, or the quick actions when there is no card.
class ProcedureSlotView final : public QWidget {
public:
    ProcedureSlotView() : layout_(makeQtChild<QVBoxLayout>(this)) {
        setObjectName("velmora.widget.procedure-slot");
        // With a height-for-width policy, the parent measures the slot's height at the width it
        // offers.
        setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding));
        layout_->setContentsMargins(0, 0, 0, 0);
    }

    bool apply(const VelmoraSnapshot& snapshot, const ProcedureSlotContext& slotContext) {
        // The context points at the caller's experience rather than copying it, and shares the
        // controller pointer.
        const ProcedureViewContext context{slotContext.controller, &slotContext.experience,
                                           slotContext.dark, slotContext.reduceMotion,
                                           slotContext.textScale};
        // The keyboard inside a card that ends is handed to the quick actions that follow.
        focus_.note();
        const bool shown = show(snapshot, slotContext, context);
        focus_.restore();
        return shown;
    }

private:
    bool show(const VelmoraSnapshot& snapshot, const ProcedureSlotContext& slotContext,
              const ProcedureViewContext& context) {
        // A card wins over quick actions, but only if `procedureCardFromJSON` accepts the action;
        // an action that does not parse falls through to the quick actions.
        std::optional<VelmoraProcedureCard> card;
        if (snapshot.procedureAction)
            card = procedureCardFromJSON(*snapshot.procedureAction);
        if (card) {
            // The quick actions go first, so the slot never holds both children.
            remove(quickActions_);
            if (card_) {
                // Updating the existing card in place keeps what the user set up in it.
                card_->setCard(std::move(*card), context);
            } else {
                card_ = makeQtChild<ProcedureCardView>(std::move(*card), context);
                layout_->addWidget(card_);
            }
            procedureContentResized(this);
            return true;
        }
        // With no valid card, any old card goes. This happens whether or not quick actions follow.
        remove(card_);
        // A missing list becomes an empty one. `shownQuickActions` then picks, for the locale, the
        // actions that are shown.
        auto actions =
            snapshot.procedureQuickActions
                ? shownQuickActions(*snapshot.procedureQuickActions, slotContext.experience.locale)
                : std::vector<VelmoraProcedureQuickAction>{};
        if (actions.empty()) {
            remove(quickActions_);
            // False tells the caller that the place is now empty.
            return false;
        }
        if (quickActions_) {
            quickActions_->setActions(std::move(actions), context);
        } else {
            quickActions_ = makeQtChild<ProcedureQuickActionsView>(std::move(actions), context);
            layout_->addWidget(quickActions_);
        }
        procedureContentResized(this);
        return true;
    }

    // Passing a null view does nothing, so `show` can remove a child without first checking that
    // it exists.
    template <class T> void remove(T*& view) {
        if (!view)
            return;
        // `focus_` releases the view before it is taken out of the layout and destroyed.
        focus_.release(*view);
        layout_->removeWidget(view);
        destroyQtChild(view);
    }

    QVBoxLayout* layout_;
    ProcedureCardView* card_ = nullptr;
    ProcedureQuickActionsView* quickActions_ = nullptr;
    KeptFocus focus_{*this};
};

} // namespace

std::unique_ptr<QWidget> makeProcedureSlotView(const VelmoraSnapshot& snapshot,
                                               const ProcedureSlotContext& context) {
    auto slot = std::make_unique<ProcedureSlotView>();
    // When nothing is shown, the slot is destroyed here and the caller gets null.
    if (!slot->apply(snapshot, context))
        return nullptr;
    return slot;
}

bool updateProcedureSlotView(QWidget& slot, const VelmoraSnapshot& snapshot,
                             const ProcedureSlotContext& context) {
    // A widget that was not made by `makeProcedureSlotView` fails the cast, so the call returns
    // false.
    auto* view = dynamic_cast<ProcedureSlotView*>(&slot);
    return view && view->apply(snapshot, context);
}

} // namespace velmora::detail
