/*
 * Shows one step of a procedure as a bordered card and keeps it in step with the card and with
 * whether an action is running. Each redraw derives a ProcedureCardModel, compares it with the
 * previous one, and adds, updates or removes only the parts that differ. The parts sit in one
 * vertical layout in the order of the Part enum, and shown_ tells where each one goes. Buttons,
 * the choice list and the calendar all end in send, which passes the action to the controller with
 * the shared card. The constructor and setCard redraw at once, while a change of the controller's
 * in-flight state goes through redraw_.
 */
#include "views/procedures/procedure_card_view.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "views/keyboard/focus_mark_item.hpp"
#include "views/procedures/procedure_calendar_view.hpp"
#include "views/procedures/procedure_choice_list.hpp"
#include "views/procedures/procedure_details_view.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/one_link_label.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/styled_button.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velmora::detail {

// The card is held through a shared pointer to const, so the calendar and every send act on the
// same copy; the layout and the button group are parented to the view.
ProcedureCardView::ProcedureCardView(VelmoraProcedureCard card, ProcedureViewContext context,
                                     QWidget* parent)
    : QWidget(parent), card_(std::make_shared<const VelmoraProcedureCard>(std::move(card))),
      context_(std::move(context)), layout_(makeQtChild<QVBoxLayout>(this)),
      buttonType_(makeQtChild<ButtonTypeGroup>(this)) {
    setObjectName("velmora.widget.procedure");
    // Height follows width, since wrapped texts grow taller when the card narrows.
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding));
    layout_->setSpacing(8);
    layout_->setContentsMargins(12, 12, 12, 12);
    // Only a change of isActionInFlight is observed, and the callback asks redraw_ for a redraw
    // instead of redrawing inside the controller's notification.
    observation_ =
        context_.controller->observe(VelmoraWidgetProperty::isActionInFlight,
                                     [this](VelmoraWidgetProperty) { redraw_.request(); });
    // The first redraw finds no earlier model, so it builds every part the step has.
    redraw();
}

ProcedureCardView::~ProcedureCardView() = default;

// The card is replaced before the calendar gets it, so both share the new copy. A shown calendar
// is handed the new card only while that card is in calendar mode, which keeps its month;
// otherwise redraw decides whether it stays.
void ProcedureCardView::setCard(VelmoraProcedureCard card, ProcedureViewContext context) {
    card_ = std::make_shared<const VelmoraProcedureCard>(std::move(card));
    context_ = std::move(context);
    if (calendar_ && card_->calendarMode)
        calendar_->setCard(card_, context_);
    redraw();
}

void ProcedureCardView::send(const ProcedureActionCall& call) {
    // Held for the call: the answer may replace the card, or the view, before it returns.
    const auto card = card_;
    // The controller is copied for the same reason as the card.
    const auto controller = context_.controller;
    controller->performProcedureAction(*card, call.action, call.value);
}

// Counts the shown parts that come before `part` in enum order. Example: with title, prompt and
// choices shown, the busy label goes in at 3. The confirm and decline row counts as one item,
// because it is one nested layout.
int ProcedureCardView::layoutIndex(Part part) const {
    return static_cast<int>(std::count(shown_.begin(), shown_.begin() + part, true));
}

// Must run while shown_[part] is still false, because the index is taken from the parts above
// before the flag is set.
void ProcedureCardView::place(Part part, QWidget* widget) {
    // A control lines up with the texts of the card: its mark's room comes out of the card's
    // margins and of the spacing between the parts.
    if (followsFocusMark(*widget))
        insertFocusMarkItem(*layout_, layoutIndex(part), *widget);
    else
        layout_->insertWidget(layoutIndex(part), widget);
    shown_[part] = true;
}

// A part that is not shown is left alone. The widget leaves focus_'s keeping before it is
// destroyed, and shown_ is cleared so later parts are placed one slot higher.
template <class T> void ProcedureCardView::remove(Part part, T*& widget) {
    if (!widget)
        return;
    focus_.release(*widget);
    layout_->removeWidget(widget);
    destroyQtChild(widget);
    shown_[part] = false;
}

// Text parts are never edited in place. A changed text, font or colour removes the widget and
// makes a new one at the same position, and a null text just removes it. Example: a new title with
// the same font and colour gives changed = true, so the old label goes and procedureText draws the
// new one.
void ProcedureCardView::syncText(Part part, QWidget*& view, const std::string* text,
                                 const VelmoraFontSpec& font, bool changed) {
    if (view && (!text || changed))
        remove(part, view);
    if (text && !view) {
        view = procedureText(*text, font, model_.text);
        place(part, view);
    }
}

// The style comes from `model_` now, so the option must hold a value when the button is made;
// syncButton refreshes title, style and state later. A click while the option is empty sends
// nothing.
VelmoraStyledButton* ProcedureCardView::makeButton(
    const std::optional<ProcedureButtonModel> ProcedureCardModel::*which) {
    auto* view = makeQtChild<VelmoraStyledButton>(QString(), (model_.*which)->style);
    // What the card shows when it is clicked, not what it showed when the button was made.
    QObject::connect(view, &QAbstractButton::clicked, this, [this, which] {
        if (const auto& button = model_.*which)
            send(button->call);
    });
    return view;
}

// The identifier becomes the object name, so an empty identifier leaves the button unnamed;
// enabling goes through focus_ rather than straight to the widget.
void ProcedureCardView::syncButton(VelmoraStyledButton& view, const ProcedureButtonModel& button) {
    view.setObjectName(toQString(button.identifier));
    view.setAccessibleName(accessibleText(toQString(button.title)));
    view.setText(toQString(button.title));
    view.setButtonStyle(button.style);
    focus_.setEnabled(view, button.enabled);
}

// The link label is made once and kept. Its text is an HTML anchor built from the escaped URL, the
// link colour and the title cut to the label bound, while the accessible name keeps the whole
// title.
void ProcedureCardView::syncLink() {
    if (!model_.checkout) {
        remove(link, link_);
        return;
    }
    if (!link_) {
        link_ = makeQtChild<OneLinkLabel>();
        link_->setOpenExternalLinks(true);
        link_->setWordWrap(true);
        setFocusRole(*link_, "procedure.checkout");
        keepLeading(*link_);
        place(link, link_);
    }
    const QString text =
        QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
            .arg(
                toQString(model_.checkout->url).toHtmlEscaped(), toQColor(model_.link).name(),
                boundedLabel(model_.checkout->title, text_bounds::labelCharacters).toHtmlEscaped());
    if (link_->text() != text)
        link_->setText(text);
    link_->setFont(toQFont(model_.bodyFont));
    link_->setAccessibleName(accessibleText(toQString(model_.checkout->title)));
}

void ProcedureCardView::redraw() {
    // Every part the step keeps stays, updated in place: the calendar its month, the choices
    // their rows, and the buttons and the link the keyboard.
    focus_.note();
    std::optional<ProcedureCardModel> before;
    // The first call finds drawn_ false and leaves `before` empty; later calls move the previous
    // model out before the new one is built.
    if (std::exchange(drawn_, true))
        before = std::move(model_);
    model_ = procedureCardModel(*card_, context_.controller->isActionInFlight(), context_.panel());
    // With no earlier model, recoloured is true, which short-circuits every `before->` comparison
    // below so none of them reads an empty optional.
    const bool recoloured = !before || before->text != model_.text;

    syncText(title, title_, model_.title.empty() ? nullptr : &model_.title, model_.titleFont,
             recoloured || before->title != model_.title || before->titleFont != model_.titleFont);
    syncText(prompt, prompt_, model_.prompt.empty() ? nullptr : &model_.prompt, model_.promptFont,
             recoloured || before->prompt != model_.prompt ||
                 before->promptFont != model_.promptFont);

    // The calendar is removed only when the step no longer shows one; otherwise it stays with its
    // own month.
    if (calendar_ && !model_.showsCalendar)
        remove(calendar, calendar_);
    if (model_.showsCalendar && !calendar_) {
        calendar_ = makeQtChild<ProcedureCalendarView>(card_, context_);
        place(calendar, calendar_);
    }
    if (model_.choices.empty()) {
        remove(choices, choices_);
    } else {
        if (!choices_) {
            choices_ = makeQtChild<ProcedureChoiceListView>(
                [this](const ProcedureActionCall& call) { send(call); });
            place(choices, choices_);
        }
        // The list stays and takes the new choices in place, reusing rows that did not change.
        choices_->setChoices(model_.choices);
    }

    if (!model_.busy) {
        remove(busy, busy_);
    } else {
        if (!busy_) {
            busy_ = makeQtChild<VelmoraProgressLabel>(*model_.busy);
            // The busy label is inserted directly, aligned to the leading edge, rather than
            // through place, so shown_ is set by hand.
            layout_->insertWidget(layoutIndex(busy), busy_, 0, Qt::AlignLeading);
            shown_[busy] = true;
        } else {
            busy_->apply(*model_.busy);
        }
        busy_->setColor(toQColor(model_.text));
    }

    // The details view takes the model when it is made and is never updated, so any change to the
    // details, their fonts or the text colour rebuilds it.
    if (details_ &&
        (model_.details.empty() || recoloured || before->details != model_.details ||
         before->bodyFont != model_.bodyFont || before->captionFont != model_.captionFont))
        remove(details, details_);
    if (!model_.details.empty() && !details_) {
        details_ = makeQtChild<ProcedureConfirmationDetailsView>(model_.details, model_);
        place(details, details_);
    }

    if (!model_.back) {
        remove(back, back_);
    } else {
        if (!back_) {
            back_ = makeButton(&ProcedureCardModel::back);
            setFocusRole(*back_, "procedure.back");
            place(back, back_);
        }
        syncButton(*back_, *model_.back);
    }

    // The row is a layout, not a widget. It is taken into a unique_ptr so it is deleted once
    // removed from the card's layout, and its two buttons leave focus_ and are destroyed
    // separately.
    if (!model_.confirm && decision_) {
        focus_.release(*confirm_);
        focus_.release(*decline_);
        std::unique_ptr<QHBoxLayout> row(std::exchange(decision_, nullptr));
        layout_->removeItem(row.get());
        destroyQtChild(confirm_);
        destroyQtChild(decline_);
        shown_[decision] = false;
    }
    if (model_.confirm) {
        // The row is built once, with both buttons, the first time a confirm appears; later
        // redraws only refresh the two buttons.
        if (!decision_) {
            decision_ = makeQtChild<QHBoxLayout>();
            decision_->setSpacing(8);
            confirm_ = makeButton(&ProcedureCardModel::confirm);
            decline_ = makeButton(&ProcedureCardModel::decline);
            // The two share the row equally, whatever their labels' lengths.
            for (auto* button : {confirm_, decline_}) {
                QSizePolicy policy = button->sizePolicy();
                policy.setHorizontalPolicy(QSizePolicy::Ignored);
                button->setSizePolicy(policy);
                addFocusMarkItem(*decision_, *button, 1);
            }
            layout_->insertLayout(layoutIndex(decision), decision_);
            shown_[decision] = true;
        }
        syncButton(*confirm_, *model_.confirm);
        syncButton(*decline_, *model_.decline);
    }

    // Buttons that are not shown are passed as null.
    buttonType_->setButtons({back_, confirm_, decline_});
    syncLink();
    syncText(note, note_, model_.expiryNote ? &*model_.expiryNote : nullptr, model_.bodyFont,
             recoloured || before->expiryNote != model_.expiryNote ||
                 before->bodyFont != model_.bodyFont);

    // The keyboard walks the card as it is drawn, whichever controls are newer.
    KeptFocus::order({calendar_, choices_, back_, confirm_, decline_, link_});
    // focus_.note at the start of redraw and restore here bracket every removal and insertion in
    // between.
    focus_.restore();
    update();
    procedureContentResized(this);
}

void ProcedureCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole card, then strokes the border over it.
    painter.fillRect(rect(), toQColor(model_.background));
    // A plain rectangle, square corners, drawn inside the card's bounds.
    const double width = model_.borderWidth;
    QPen pen(toQColor(model_.border), width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The rectangle is inset by half the pen width so that the stroke, centred on the path, lies
    // wholly inside. With a width of 1, the path runs 0.5 in from each edge and the line covers
    // the outermost pixels.
    painter.drawRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

} // namespace velmora::detail
