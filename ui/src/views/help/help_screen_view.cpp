/*
 * Drives the help screen: a search field in an outlined row above a results column that shows an
 * error, a loading indicator, an empty message or a list of result cards, as the model's state
 * says. apply keeps the field in step with the controller's query, does nothing more when the
 * model, motion setting and text scale are unchanged, then restyles the search row and hands over
 * to updateResults. Result widgets are kept across redraws and reused where they can be; the focus
 * keeper notes the keyboard before they change and restores it once the tab order is rebuilt.
 * Typing and taps leave the view only through onQueryChanged and onAction.
 */
#include "views/help/help_screen_view.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/help/content_error_view.hpp"
#include "views/help/help_glyph.hpp"
#include "views/help/help_result_card.hpp"
#include "views/help/help_text.hpp"
#include "views/keyboard/scroll_area_focus_mark.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/silent_placeholder.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/text_block_view.hpp"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace velmora::detail {

namespace {

/// The search row's square outline, in the design's border width (none when that is 0).
class SearchRow final : public QWidget {
public:
    explicit SearchRow(QWidget* parent) : QWidget(parent) {}
    void setOutline(VelmoraColor color, double width) {
        color_ = toQColor(color);
        width_ = width;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A width of zero or less draws no outline.
        if (width_ <= 0)
            return;
        QPainter p(this);
        p.setPen(QPen(color_, width_));
        // Inset by half the pen so the whole stroke lies inside: with width 2 the rectangle runs
        // from (1, 1) to one pixel short of each far edge.
        const double half = width_ / 2;
        p.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }

private:
    QColor color_;
    double width_ = 0;
};

} // namespace

HelpScreenView::HelpScreenView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    column_ = makeQtChild<QVBoxLayout>(this);
    searchRow_ = makeQtChild<SearchRow>(this);
    searchRow_->setMinimumHeight(44);
    field_ = makeQtChild<QLineEdit>(searchRow_);
    field_->setObjectName("velmora.widget.help.search");
    // The outlined row is what the visitor sees of the field: it comes into view whole with it.
    setFocusMarkRow(*field_, *searchRow_);
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    keepLeading(*field_);
    // textEdited fires only for the visitor's edits, not for setText, so the controller's own
    // query never echoes back to it.
    QObject::connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onQueryChanged)
            onQueryChanged(text.toStdString());
    });
    results_ = makeQtChild<QWidget>(this);
    results_->setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    list_ = stack(results_, 0, 0);
    column_->addWidget(searchRow_);
    column_->addWidget(results_);
    column_->addStretch(1);
}

HelpScreenView::~HelpScreenView() = default;

void HelpScreenView::setRoomAroundPage(int room) {
    roomAroundPage_ = room;
    if (model_) {
        // The room the page already has around it is taken from the padding: padding 16 and room
        // 12 leave 4, and never less than 0. Before the first model, apply sets these margins.
        const int inside = std::max(0, static_cast<int>(model_->padding) - room);
        column_->setContentsMargins(inside, inside, inside, inside);
    }
}

void HelpScreenView::apply(const HelpScreenModel& model, const std::string& query,
                           bool reduceMotion, double textScale) {
    // The field follows the controller unless it already shows that text (typing).
    if (field_->text().toStdString() != query)
        field_->setText(toQString(query));
    if (model_ && model_ == model && reduceMotion_ == reduceMotion && textScale_ == textScale)
        return;
    // The first apply also builds the search row's layout and icon.
    const bool first = !model_;

    const int padding = static_cast<int>(model.padding);
    const int inside = std::max(0, padding - roomAroundPage_);
    column_->setContentsMargins(inside, inside, inside, inside);
    column_->setSpacing(static_cast<int>(model.spacing));
    if (first) {
        // The row's layout is made here, not in the constructor, because the icon's colour comes
        // from the model; the field moves into it beside the icon.
        auto* row = makeQtChild<QHBoxLayout>(searchRow_);
        searchIcon_ =
            makeQtChild<GlyphView>(Glyph::magnifier, toQColor(model.searchIcon), 20, searchRow_);
        row->addWidget(searchIcon_);
        row->addWidget(field_, 1);
    }
    static_cast<GlyphView*>(searchIcon_)->setColor(toQColor(model.searchIcon));
    auto* row = static_cast<QHBoxLayout*>(searchRow_->layout());
    // The row's side inset uses the screen spacing; icon and field are separated by the small
    // spacing.
    const int inset = static_cast<int>(model.spacing);
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(static_cast<int>(model.smallSpacing));
    static_cast<SearchRow*>(searchRow_)->setOutline(model.searchBorder, model.searchBorderWidth);
    field_->setFont(toQFont(model.fieldFont));
    field_->setAccessibleName(accessibleText(toQString(model.searchLabel)));
    // Its name is the same text: read once.
    setSilentPlaceholder(
        *field_, model.placeholder ? displayText(toQString(model.placeholder->text), TextForm::line)
                                   : QString());
    QPalette palette = field_->palette();
    // A transparent base lets the row's outline show around the field; the text takes this view's
    // own text colour.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, this->palette().color(QPalette::Text));
    if (model.placeholder)
        palette.setColor(QPalette::PlaceholderText, toQColor(model.placeholder->color));
    field_->setPalette(palette);

    updateResults(model, reduceMotion, textScale);
    // Stored only after the update, so a repeat with the same inputs returns early above.
    model_ = model;
    reduceMotion_ = reduceMotion;
    textScale_ = textScale;
}

void HelpScreenView::updateResults(const HelpScreenModel& model, bool reduceMotion,
                                   double textScale) {
    using State = HelpScreenModel::State;
    focus_.note();
    // Reads onAction when a tap happens, so a handler set after the widgets were made is still
    // used.
    const auto perform = [this](const HelpAction& action) {
        if (onAction)
            onAction(action);
    };
    if (model.state == State::error) {
        if (!error_)
            error_ = makeQtChild<ContentErrorView>(perform, focus_, results_);
        error_->apply(*model.error);
    } else {
        focus_.destroy(error_);
    }

    if (model.state == State::loading) {
        // Unlike a workflow step's spinner, this one follows the motion setting.
        auto progress = progressLabelModel(model.loading->text, reduceMotion, textScale);
        progress.objectName = "velmora.widget.help.loading";
        if (!loading_)
            loading_ = makeQtChild<VelmoraProgressLabel>(progress, results_);
        else
            loading_->apply(progress);
        loading_->setColor(toQColor(model.loading->color));
    } else {
        focus_.destroy(loading_);
    }

    if (model.state == State::empty) {
        if (!empty_) {
            empty_ = textBlock(*model.empty, results_);
            empty_->setObjectName("velmora.widget.help.empty");
        } else {
            applyText(*empty_, *model.empty);
        }
        // Caps the empty message at its one-line natural width plus one pixel, so the stretches
        // either side centre it.
        empty_->setMaximumWidth(empty_->naturalWidth(10000) + 1);
    } else {
        focus_.destroy(empty_);
    }

    updateCards(model, textScale);
    placeResults(static_cast<int>(model.padding), static_cast<int>(model.spacing));

    // Tab walks from the search field through the cards as they are drawn, whenever each
    // control was made.
    std::vector<QWidget*> order{field_};
    if (error_)
        order.push_back(error_->retry());
    for (auto* card : cards_)
        for (QWidget* control : card->controls())
            order.push_back(control);
    KeptFocus::order(order);
    focus_.restore();
}

void HelpScreenView::updateCards(const HelpScreenModel& model, double textScale) {
    using Kind = HelpResultCard::Kind;
    // Only the results state has cards; in any other state nothing is kept and every card is
    // removed below.
    const bool results = model.state == HelpScreenModel::State::results;
    const auto perform = [this](const HelpAction& action) {
        if (onAction)
            onAction(action);
    };
    // Cards are kept by their entry: a search that hides one and shows it again, or a change of
    // another card, leaves the others as they are.
    std::vector<HelpResultCard*> kept;
    const auto take = [&](Kind kind, const std::string& identifier) {
        const auto found = std::find_if(cards_.begin(), cards_.end(), [&](HelpResultCard* card) {
            // Matched on kind and identifier, so a FAQ and a workflow with one identifier are
            // separate cards; null entries were already taken.
            return card && card->kind() == kind && card->identifier() == identifier;
        });
        HelpResultCard* card = nullptr;
        if (found != cards_.end())
            card = std::exchange(*found, nullptr);
        else
            card = makeQtChild<HelpResultCard>(kind, identifier, perform, results_);
        kept.push_back(card);
        return card;
    };
    if (results) {
        for (const auto& faq : model.faqs)
            take(Kind::faq, faq.identifier)->apply(faq);
        for (const auto& workflow : model.workflows)
            take(Kind::workflow, workflow.identifier)->apply(workflow, textScale);
    }
    // Cards still in cards_ are no longer listed; the null entries left by reuse are among them.
    for (auto* gone : cards_)
        focus_.destroy(gone);
    cards_ = std::move(kept);
}

void HelpScreenView::placeResults(int padding, int spacing) {
    // Emptied and refilled each time: error, loading, empty message, then cards, only those that
    // exist.
    emptyLayout(*list_);
    list_->setSpacing(spacing);
    if (error_)
        list_->addWidget(error_);
    if (loading_)
        list_->addWidget(loading_);
    if (empty_) {
        auto* line = makeQtChild<QHBoxLayout>();
        // The empty message sits in its own row, centred, with the screen padding above and below
        // it.
        line->setContentsMargins(0, padding, 0, padding);
        line->addStretch(1);
        line->addWidget(empty_, 0);
        line->addStretch(1);
        list_->addLayout(line);
    }
    for (auto* card : cards_)
        list_->addWidget(card);
}

} // namespace velmora::detail
