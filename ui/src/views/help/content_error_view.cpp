/*
 * The constructor builds a fixed row of a warning glyph and a text block inside a vertical column;
 * apply then restyles that row and keeps the retry button in step with the model. The button is
 * made, updated or destroyed through syncHelpButton, and it is added to the column only on the
 * call that made it, so repeated apply calls reuse the same widgets. A press runs perform_ with
 * the action stored from the latest model.
 */
#include "views/help/content_error_view.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/help/help_action_button.hpp"
#include "views/help/help_glyph.hpp"
#include "views/help/help_text.hpp"
#include "views/keyboard/focus_mark_item.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/text_block_view.hpp"

#include <QBoxLayout>

namespace velmora::detail {

ContentErrorView::ContentErrorView(HelpActionHandler perform, KeptFocus& focus, QWidget* parent)
    : QWidget(parent), perform_(std::move(perform)), focus_(focus) {
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    auto* column = stack(this, 0, 0);
    auto* line = makeQtChild<QHBoxLayout>();
    line->setSpacing(6);
    glyph_ = makeQtChild<GlyphView>(Glyph::warning, QColor(), 18, this);
    warning_ = textBlock({}, this);
    line->addWidget(glyph_, 0, Qt::AlignTop);
    line->addWidget(warning_, 1);
    column->addLayout(line);
}

void ContentErrorView::apply(const ContentErrorModel& model) {
    setObjectName(toQString(model.identifier));
    // A container of separate elements: the warning is its label's, read once.
    auto* column = static_cast<QVBoxLayout*>(layout());
    const int padding = static_cast<int>(model.padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(static_cast<int>(model.spacing));
    glyph_->setColor(toQColor(model.warning.color));
    applyText(*warning_, model.warning);
    // Recorded before the sync: true only when no button existed yet, so the layout takes a newly
    // made button exactly once.
    const bool made = !retry_;
    syncHelpButton(retry_, model.retry ? &*model.retry : nullptr, *this, focus_,
                   [this](VelmoraStyledButton&) {
                       // What the error offers when it is pressed.
                       if (perform_)
                           perform_(action_);
                   });
    // Kept across applies: the click lambda reads action_ when pressed, so a new model retargets
    // the same button without reconnecting it.
    if (model.retry)
        action_ = model.retry->action;
    if (retry_ && made) {
        // Its shape lines up with the warning; its mark's room lies in the padding and spacing.
        addFocusMarkItem(*column, *retry_);
        retry_->show();
    }
}

} // namespace velmora::detail
