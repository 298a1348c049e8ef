/*
 * Shows a procedure's quick actions as a column of styled buttons 8 apart, followed by a busy
 * label while an action runs. The constructor and setActions both run redraw, which builds a model
 * from the actions, the controller's in-flight state and the panel, then reuses, adds or removes
 * buttons to match it. A change of the in-flight property only requests a redraw through redraw_.
 * A click performs the action at the button's index in actions_ as they stand at the click.
 */
#include "views/procedures/procedure_quick_actions_view.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/styled_button.hpp"

#include <QVBoxLayout>

namespace velmora::detail {

ProcedureQuickActionsView::ProcedureQuickActionsView(
    std::vector<VelmoraProcedureQuickAction> actions, ProcedureViewContext context, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), context_(std::move(context)),
      layout_(makeQtChild<QVBoxLayout>(this)) {
    setObjectName("velmora.widget.procedure.quick-actions");
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    // Held in observation_ while the view lives; the observer requests a redraw rather than
    // running one inside the callback.
    observation_ =
        context_.controller->observe(VelmoraWidgetProperty::isActionInFlight,
                                     [this](VelmoraWidgetProperty) { redraw_.request(); });
    redraw();
}

void ProcedureQuickActionsView::setActions(std::vector<VelmoraProcedureQuickAction> actions,
                                           ProcedureViewContext context) {
    actions_ = std::move(actions);
    context_ = std::move(context);
    redraw();
}

void ProcedureQuickActionsView::redraw() {
    // Noted before buttons are removed or disabled, and restored after the rebuild, so keyboard
    // focus can be put back.
    focus_.note();
    const auto model = procedureQuickActionsModel(actions_, context_.controller->isActionInFlight(),
                                                  context_.panel());
    // One button a row, kept from the last redraw where there is one.
    while (buttons_.size() > model.buttons.size()) {
        focus_.release(*buttons_.back());
        destroyQtChild(buttons_.back());
        buttons_.pop_back();
    }
    for (std::size_t index = 0; index < model.buttons.size(); ++index) {
        const auto& button = model.buttons[index];
        if (index == buttons_.size()) {
            auto* view = makeQtChild<VelmoraStyledButton>(QString(), model.style);
            // The action the row shows when it is clicked.
            QObject::connect(view, &QAbstractButton::clicked, this, [this, index] {
                if (index < actions_.size())
                    context_.controller->performProcedureQuickAction(actions_[index]);
            });
            // Inserted at its index so new buttons stay above the busy label, which is always
            // added last.
            layout_->insertWidget(static_cast<int>(index), view);
            buttons_.push_back(view);
        }
        auto& view = *buttons_[index];
        view.setObjectName(toQString(button.identifier));
        view.setAccessibleName(accessibleText(toQString(button.action.title)));
        view.setText(toQString(button.action.title));
        view.setButtonStyle(model.style);
        focus_.setEnabled(view, model.enabled);
    }
    if (!model.busy) {
        destroyQtChild(busy_);
    } else {
        if (!busy_) {
            busy_ = makeQtChild<VelmoraProgressLabel>(*model.busy);
            layout_->addWidget(busy_, 0, Qt::AlignLeading);
        } else {
            busy_->apply(*model.busy);
        }
        busy_->setColor(toQColor(model.style.foreground));
    }
    focus_.restore();
    // Tells the enclosing procedure content that this view's size may have changed after buttons
    // or the busy label were added or removed.
    procedureContentResized(this);
}

} // namespace velmora::detail
