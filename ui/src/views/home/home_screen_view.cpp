/*
 * Keeps the home column in step with a model. Each apply creates, updates or destroys every
 * optional part: the loading label, contact card, availability card, help card, unavailable note
 * and two error views. Removal always goes through `focus_`. The layout and the keyboard order are
 * then rebuilt. `focus_.note()` before the changes and `focus_.restore()` after them bracket the
 * redraw, so the keyboard can come back to a control that survives. An apply whose four inputs all
 * equal the last ones returns at once.
 */
#include "views/home/home_screen_view.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "views/help/content_error_view.hpp"
#include "views/help/help_text.hpp"
#include "views/home/contact_card_view.hpp"
#include "views/home/help_unavailable_note.hpp"
#include "views/home/home_help_card_view.hpp"
#include "views/keyboard/focus_mark_item.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/styled_button.hpp"
#include "views/transcript/transcript_rows.hpp"

#include <QBoxLayout>

#include <algorithm>
#include <vector>

namespace velmora::detail {

namespace {
/// The column's padding along every edge.
constexpr int kPadding = 12;
} // namespace

HomeScreenView::HomeScreenView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    column_ = stack(this, kPadding, 10);
}

HomeScreenView::~HomeScreenView() = default;

void HomeScreenView::setRoomAroundPage(int room) {
    // For example, with `kPadding` 12 and a room of 4 the margins become 8; a room of 12 or more
    // gives 0, never a negative margin.
    const int inside = std::max(0, kPadding - room);
    column_->setContentsMargins(inside, inside, inside, inside);
}

void HomeScreenView::syncError(ContentErrorView*& view,
                               const std::optional<ContentErrorModel>& model) {
    // An absent model removes the view through `focus_`, so a retry button that had the keyboard
    // can hand it on.
    if (!model) {
        focus_.destroy(view);
        return;
    }
    if (!view)
        view = makeQtChild<ContentErrorView>(
            [this](const HelpAction& action) {
                if (onAction)
                    onAction(action);
            },
            focus_, this);
    view->apply(*model);
}

void HomeScreenView::apply(const HomeScreenModel& model,
                           const std::optional<AvailabilityCardModel>& availability,
                           bool reduceMotion, double textScale) {
    // `model_` is empty until the first apply finishes, so the first call always runs in full.
    if (model_ && model_ == model && availabilityModel_ == availability &&
        reduceMotion_ == reduceMotion && textScale_ == textScale)
        return;
    // This comes before any part is destroyed, so `focus_` can see where the keyboard was.
    focus_.note();
    const auto perform = [this](const HelpAction& action) {
        if (onAction)
            onAction(action);
    };

    if (model.loading) {
        auto progress = progressLabelModel(model.loading->text, reduceMotion, textScale);
        progress.objectName = "velmora.widget.content.loading";
        if (!loading_)
            loading_ = makeQtChild<VelmoraProgressLabel>(progress, this);
        else
            loading_->apply(progress);
        loading_->setColor(toQColor(model.loading->color));
    } else {
        focus_.destroy(loading_);
    }

    if (model.contact) {
        if (!contact_)
            contact_ = makeQtChild<ContactCardView>(perform, this);
        contact_->apply(*model.contact);
    } else {
        focus_.destroy(contact_);
    }

    // The card takes no keyboard: one that shows something else is made anew.
    if (!availability || !availability_ || availability_->model() != *availability)
        focus_.destroy(availability_);
    // A matching card is kept untouched; a differing one was destroyed above and is built here
    // from the new model, since it takes its model at construction.
    if (availability && !availability_)
        availability_ = makeQtChild<AvailabilityCardView>(*availability, this);

    if (model.help) {
        if (!help_)
            help_ = makeQtChild<HomeHelpCardView>(perform, focus_, this);
        help_->apply(*model.help);
    } else {
        focus_.destroy(help_);
    }

    if (model.helpUnavailable) {
        if (!note_)
            note_ = makeQtChild<HelpUnavailableNote>(this);
        note_->apply(*model.helpUnavailable);
    } else {
        focus_.destroy(note_);
    }

    syncError(contentError_, model.contentError);
    syncError(configurationError_, model.configurationError);

    // Placing comes after every part is created or destroyed, so the layout holds exactly this
    // apply's parts.
    place(static_cast<int>(model.loadingPadding));
    // Keyboard order runs top to bottom: contact card, then the help header and rows, then each
    // error's retry control.
    std::vector<QWidget*> order{contact_};
    if (help_)
        for (QWidget* control : help_->controls())
            order.push_back(control);
    for (const ContentErrorView* error : {contentError_, configurationError_})
        if (error)
            order.push_back(error->retry());
    KeptFocus::order(order);

    // The inputs are recorded only once every change has been made, so the early-return check
    // compares against what is actually shown.
    model_ = model;
    availabilityModel_ = availability;
    reduceMotion_ = reduceMotion;
    textScale_ = textScale;
    // Restoring comes after the new order is set, so a control that went hands the keyboard on
    // within that order.
    focus_.restore();
}

void HomeScreenView::place(int loadingPadding) {
    // The layout is emptied and every live part is added again, so the column follows the list
    // below rather than the order in which parts were created.
    emptyLayout(*column_);
    if (loading_) {
        // The loading label gets equal padding above and below.
        column_->addSpacing(loadingPadding);
        column_->addWidget(loading_);
        loading_->show();
        column_->addSpacing(loadingPadding);
    }
    for (QWidget* part : std::vector<QWidget*>{contact_, availability_, help_, note_, contentError_,
                                               configurationError_})
        if (part) {
            // The contact card lines up with the cards below it: its mark's room comes out of
            // the margins and spacing around it.
            if (part == contact_)
                addFocusMarkItem(*column_, *part);
            else
                column_->addWidget(part);
            // At once, not on the layout's next turn: a part is there when the redraw ends.
            part->show();
        }
    // The trailing stretch keeps the parts packed at the top when the column is taller than they
    // are.
    column_->addStretch(1);
}

} // namespace velmora::detail
