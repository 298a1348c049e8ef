#pragma once

#include "platform/redraw_scheduler.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/procedures/procedure_card_model.hpp"
#include "views/procedures/procedure_view_context.hpp"

#include "velmora/ui/observation.hpp"

#include <QWidget>

class QVBoxLayout;

namespace velmora::detail {

class VelmoraProgressLabel;
class VelmoraStyledButton;

/// The procedures the user can start, one button each below the transcript; a tap starts the
/// procedure through the controller. Buttons stop responding and the busy label shows while an
/// action runs. A redraw updates the buttons it has, so the keyboard stays on the one pressed.
class ProcedureQuickActionsView final : public QWidget {
    Q_OBJECT

public:
    ProcedureQuickActionsView(std::vector<VelmoraProcedureQuickAction> actions,
                              ProcedureViewContext context, QWidget* parent = nullptr);

    /// The actions of a later snapshot.
    void setActions(std::vector<VelmoraProcedureQuickAction> actions, ProcedureViewContext context);

private:
    void redraw();

    std::vector<VelmoraProcedureQuickAction> actions_;
    ProcedureViewContext context_;
    QVBoxLayout* layout_;
    std::vector<VelmoraStyledButton*> buttons_;
    VelmoraProgressLabel* busy_ = nullptr;
    KeptFocus focus_{*this};
    RedrawScheduler redraw_{this, [this] { redraw(); }};
    VelmoraObservation observation_;
};

} // namespace velmora::detail
