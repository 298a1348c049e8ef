/*
 * Builds a card that is one tappable area holding a title above a detail, and restyles it from a
 * model on each apply. The constructor places a column of two text blocks inside the tap area and
 * connects the click to the handler. `apply` then sets the look, names, margins, texts and forward
 * icon, and stores the action that the next click hands on.
 */
#include "views/home/contact_card_view.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/help/help_text.hpp"
#include "views/shared/bounded_text_view.hpp"

#include <QBoxLayout>

namespace velmora::detail {

ContactCardView::ContactCardView(HelpActionHandler perform, QWidget* parent)
    : HelpTapArea(Look{{}, {}, {}, 72}, parent), perform_(std::move(perform)) {
    auto* texts = makeQtChild<QWidget>(this);
    // The text column lets mouse events through, so a press anywhere on the card reaches the card,
    // which is the button.
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding));
    auto* column = stack(texts, 0, 4);
    title_ = titleBlock({}, texts);
    detail_ = titleBlock({}, texts);
    column->addWidget(title_);
    column->addWidget(detail_);
    add(texts, 1);
    // The lambda reads `action_` at click time, so a click after a later apply sends that apply's
    // action; an empty handler makes the click do nothing.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (perform_)
            perform_(action_);
    });
}

void ContactCardView::apply(const ContactCardModel& model) {
    setLook(Look{model.background, model.border, std::nullopt, 72});
    setObjectName(toQString(model.identifier));
    setAccessibleName(accessibleText(toQString(model.title.text)));
    setMargins(16, 14, 16, 14, static_cast<int>(model.spacing));
    applyTitle(*title_, model.title, toQString(model.title.text));
    applyTitle(*detail_, model.detail, toQString(model.detail.text));
    // The forward arrow on a faint accent square.
    setIcon(VelmoraWidgetIconView(VelmoraWidgetIconKind::forward, 18, toQColor(model.accent)),
            toQColor(model.accent.withOpacity(0.1)), 36);
    finish();
    action_ = model.action;
}

} // namespace velmora::detail
