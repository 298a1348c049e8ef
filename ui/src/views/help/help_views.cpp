/*
 * Builds the help screen's widgets and maps their actions onto the controller. performHelpAction
 * turns each HelpAction kind into controller calls; widgets pass actions up through onAction
 * callbacks that are read at click time. The home screen is rebuilt whole whenever its model,
 * availability, motion or text scale changes. The help screen keeps its search row and updates
 * results in place: HelpResultCard objects are kept by kind and identifier, and each update notes
 * the focus, updates or destroys parts, empties the layouts and refills them in drawing order,
 * then sets the tab order and restores the focus.
 */
#include "views/help/help_views.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/focus_mark.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/silent_placeholder.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/text_block_view.hpp"
#include "views/shared/widget_icon.hpp"
#include "views/transcript/transcript_rows.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

namespace velmora::detail {

void performHelpAction(VelmoraWidgetController& c, const HelpAction& action) {
    using Kind = HelpAction::Kind;
    // none does nothing, and selectOption without an option does nothing either.
    switch (action.kind) {
    case Kind::none:
        break;
    case Kind::showHelp:
        c.setScreen(VelmoraWidgetViewMode::help);
        break;
    case Kind::openFAQ:
        // Switching screen before the toggle lets a question chosen from the home screen open on
        // the help screen.
        c.setScreen(VelmoraWidgetViewMode::help);
        c.toggleFAQ(action.id);
        break;
    case Kind::toggleFAQ:
        c.toggleFAQ(action.id);
        break;
    case Kind::startWorkflow:
        c.startWorkflow(action.id, action.prefill);
        break;
    case Kind::openContact:
        c.openContact(action.prefill);
        break;
    case Kind::selectOption:
        if (action.option)
            c.selectWorkflowOption(*action.option);
        break;
    case Kind::retryContent:
        c.retryContent();
        break;
    case Kind::retryConfiguration:
        c.retryConfiguration();
        break;
    case Kind::retryConfigurationAndContent:
        // Configuration is retried before content.
        c.retryConfiguration();
        c.retryContent();
        break;
    }
}

namespace {

// The symbols GlyphView can draw; chevronRight is the only one that depends on layout direction.
enum class Glyph { chevronUp, chevronDown, chevronRight, magnifier, info, warning };

/// The small line symbols of the help content, drawn in one colour.
class GlyphView final : public QWidget {
public:
    GlyphView(Glyph glyph, QColor color, int box, QWidget* parent = nullptr)
        : QWidget(parent), glyph_(glyph), color_(color) {
        // A fixed square box; the symbol is drawn in a 14-pixel square centred inside it and
        // presses pass through to the parent.
        setFixedSize(box, box);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor& color) { setGlyph(glyph_, color); }
    void setGlyph(Glyph glyph, QColor color) {
        // An unchanged glyph and colour skip the repaint.
        if (glyph == glyph_ && color == color_)
            return;
        glyph_ = glyph;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With a box of 20, r starts at (3, 3), so at(0.5, 0.5) is (10, 10), the box's centre.
        const double s = 14; // the symbol's own square, centred in the box
        const QRectF r((width() - s) / 2, (height() - s) / 2, s, s);
        QPen pen(color_, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Points are given as fractions of the 14-pixel square.
        const auto at = [&](double x, double y) {
            return QPointF(r.left() + x * s, r.top() + y * s);
        };
        switch (glyph_) {
        case Glyph::chevronUp:
            p.drawPolyline(QPolygonF{at(0.15, 0.68), at(0.5, 0.32), at(0.85, 0.68)});
            break;
        case Glyph::chevronDown:
            p.drawPolyline(QPolygonF{at(0.15, 0.32), at(0.5, 0.68), at(0.85, 0.32)});
            break;
        case Glyph::chevronRight:
            // Points to the trailing edge, the left in a right-to-left layout.
            if (layoutDirection() == Qt::RightToLeft)
                p.drawPolyline(QPolygonF{at(0.64, 0.15), at(0.32, 0.5), at(0.64, 0.85)});
            else
                p.drawPolyline(QPolygonF{at(0.36, 0.15), at(0.68, 0.5), at(0.36, 0.85)});
            break;
        case Glyph::magnifier:
            // The lens spans 0.05 to 0.7 and the handle starts at 0.64, just inside it, so the two
            // join.
            p.drawEllipse(QRectF(at(0.05, 0.05), at(0.7, 0.7)));
            p.drawLine(at(0.64, 0.64), at(0.95, 0.95));
            break;
        case Glyph::info:
            // A thinner pen for the circle that fills the whole square.
            pen.setWidthF(1.4);
            p.setPen(pen);
            p.drawEllipse(QRectF(at(0.02, 0.02), at(0.98, 0.98)));
            p.drawLine(at(0.5, 0.45), at(0.5, 0.75));
            p.drawPoint(at(0.5, 0.28));
            break;
        case Glyph::warning: {
            QPainterPath triangle;
            triangle.moveTo(at(0.5, 0.04));
            triangle.lineTo(at(0.98, 0.94));
            triangle.lineTo(at(0.02, 0.94));
            triangle.closeSubpath();
            // The triangle is filled in the glyph's colour and the mark drawn in white on it,
            // whatever the palette.
            p.fillPath(triangle, color_);
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(at(0.5, 0.38), at(0.5, 0.64));
            p.drawPoint(at(0.5, 0.8));
            break;
        }
        }
    }

private:
    Glyph glyph_;
    QColor color_;
};

/// A plain box with a square outline; its children sit in a vertical stack.
class CardFrame : public QWidget {
public:
    CardFrame(VelmoraColor fill, VelmoraColor border, QWidget* parent = nullptr)
        : QWidget(parent), fill_(toQColor(fill)), border_(toQColor(border)) {
        setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    }
    void setColors(VelmoraColor fill, VelmoraColor border) {
        if (toQColor(fill) == fill_ && toQColor(border) == border_)
            return;
        fill_ = toQColor(fill);
        border_ = toQColor(border);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), fill_);
        p.setPen(QPen(border_, 1));
        // Half-pixel inset keeps the 1-pixel outline inside the widget.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor fill_;
    QColor border_;
};

/// How much of a body text shows: a bounded prefix, or all of it as a message in the transcript
/// shows (only the lines in view are laid out at once).
enum class BodyExtent { bounded, whole };

void applyText(TextBlockView& view, const StyledText& text,
               BodyExtent extent = BodyExtent::bounded) {
    // Restyles in place; only the shown text is bounded, the accessible name keeps the whole text.
    view.apply(extent == BodyExtent::whole ? toQString(text.text)
                                           : boundedText(text.text, text_bounds::bodyCharacters),
               toQFont(text.font), toQColor(text.color), 0);
    view.setAccessibleName(accessibleText(toQString(text.text)));
}

/// A body text (an answer, a step's prompt, a notice): wrapped.
TextBlockView* textBlock(const StyledText& text, QWidget* parent,
                         BodyExtent extent = BodyExtent::bounded) {
    auto* view = makeQtChild<TextBlockView>(parent);
    applyText(*view, text, extent);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

/// A title from the help content (a question, a workflow's title or description), or a copy
/// text in its place: whole, on as many lines as it takes. A title is one line that wraps; a
/// description keeps its line breaks.
/// `whole` is the text converted once for every element that names it (it may be long).
BoundedTextView* titleBlock(const StyledText& text, const QString& whole, QWidget* parent,
                            TextLines lines = TextLines::single) {
    auto* view = makeQtChild<BoundedTextView>(parent);
    // Titles are cut past text_bounds::titleCharacters; `lines` picks one wrapping line or the
    // kept breaks.
    view->applyWhole(whole, toQFont(text.font), toQColor(text.color), text_bounds::titleCharacters,
                     lines);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

BoundedTextView* titleBlock(const StyledText& text, QWidget* parent,
                            TextLines lines = TextLines::single) {
    return titleBlock(text, toQString(text.text), parent, lines);
}

QVBoxLayout* stack(QWidget* widget, int margin, int spacing) {
    auto* layout = makeQtChild<QVBoxLayout>(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

/// Pads a child horizontally inside a stack.
void addInset(QVBoxLayout* layout, QWidget* child, int inset) {
    // A plain inset row: no focus-mark room is taken out here.
    auto* row = makeQtChild<QHBoxLayout>();
    row->setContentsMargins(inset, 0, inset, 0);
    row->addWidget(child);
    layout->addLayout(row);
}

/// Shows `model` on a button made for another model (or the same one, restyled).
void applyButton(VelmoraStyledButton& button, const HelpButtonModel& model, KeptFocus& focus) {
    // Restyles a kept button: the label is cut to labelCharacters while the accessible name gets
    // the whole title; enabling goes through `focus` rather than setEnabled directly.
    button.setObjectName(toQString(model.identifier));
    button.setAccessibleName(accessibleText(toQString(model.title)));
    button.setText(boundedLabel(model.title, text_bounds::labelCharacters));
    button.setButtonStyle(model.style);
    focus.setEnabled(button, model.enabled);
}

QWidget* helpButton(const HelpButtonModel& model, const HelpActionHandler& perform,
                    QWidget* parent) {
    // A button made here keeps the action it was made with for its whole life; `perform` is
    // checked for emptiness at each click.
    auto* button = makeQtChild<VelmoraStyledButton>(
        boundedLabel(model.title, text_bounds::labelCharacters), model.style, parent);
    button->setObjectName(toQString(model.identifier));
    button->setAccessibleName(accessibleText(toQString(model.title)));
    button->setEnabled(model.enabled);
    QObject::connect(button, &QAbstractButton::clicked, button, [perform, action = model.action] {
        if (perform)
            perform(action);
    });
    return button;
}

QWidget* contentErrorView(const ContentErrorModel& model, const HelpActionHandler& perform,
                          QWidget* parent) {
    // The warning glyph is top-aligned beside the wrapping text; a retry button is added only when
    // the model has one.
    auto* block = makeQtChild<QWidget>(parent);
    block->setObjectName(toQString(model.identifier));
    // A container of separate elements: the warning is its label's, read once.
    block->setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    auto* column = stack(block, static_cast<int>(model.padding), static_cast<int>(model.spacing));
    auto* line = makeQtChild<QHBoxLayout>();
    line->setSpacing(6);
    line->addWidget(
        makeQtChild<GlyphView>(Glyph::warning, toQColor(model.warning.color), 18, block), 0,
        Qt::AlignTop);
    line->addWidget(textBlock(model.warning, block), 1);
    column->addLayout(line);
    if (model.retry)
        column->addWidget(helpButton(*model.retry, perform, block));
    return block;
}

VelmoraProgressLabel* progress(const std::string& text, const std::string& identifier,
                               bool reduceMotion, double textScale, VelmoraColor color,
                               QWidget* parent) {
    // The identifier becomes the label's object name; the colour is set after construction.
    auto model = progressLabelModel(text, reduceMotion, textScale);
    model.objectName = identifier;
    auto* label = makeQtChild<VelmoraProgressLabel>(model, parent);
    label->setColor(toQColor(color));
    return label;
}

QWidget* contactCard(const ContactCardModel& model, const HelpActionHandler& perform,
                     QWidget* parent) {
    // No top rule and a least height of 72; margins 16 across and 14 down.
    auto* card = makeQtChild<HelpTapArea>(
        HelpTapArea::Look{model.background, model.border, std::nullopt, 72}, parent);
    card->setObjectName(toQString(model.identifier));
    card->setAccessibleName(accessibleText(toQString(model.title.text)));
    card->setMargins(16, 14, 16, 14, static_cast<int>(model.spacing));
    // The texts share one transparent widget so title and detail stack beside the icon and take
    // the row's stretch.
    auto* texts = makeQtChild<QWidget>(card);
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding));
    auto* column = stack(texts, 0, 4);
    column->addWidget(titleBlock(model.title, texts));
    column->addWidget(titleBlock(model.detail, texts, TextLines::kept));
    card->add(texts, 1);
    // The forward arrow on a faint accent square.
    card->addIcon(VelmoraWidgetIconView(VelmoraWidgetIconKind::forward, 18, toQColor(model.accent)),
                  toQColor(model.accent.withOpacity(0.1)), 36);
    card->finish();
    // The action is captured by value, so later model changes do not reach this card; the home
    // screen rebuilds it instead.
    QObject::connect(card, &QAbstractButton::clicked, card, [perform, action = model.action] {
        if (perform)
            perform(action);
    });
    return card;
}

QWidget* homeHelpCard(const HomeHelpCardModel& model, const HelpActionHandler& perform,
                      QWidget* parent) {
    // An outlined frame with 10 of padding; rowSpacing serves both as the rows' inset and as their
    // spacing.
    auto* card = makeQtChild<CardFrame>(model.background, model.border, parent);
    card->setObjectName(toQString(model.identifier));
    // A container of separate elements: its header reads the title, once.
    auto* column = stack(card, 10, static_cast<int>(model.spacing));
    const int inset = static_cast<int>(model.rowSpacing);

    // The header has a fill but no border or rule, and a magnifier at its trailing end.
    auto* header = makeQtChild<HelpTapArea>(HelpTapArea::Look{model.headerFill, {}, {}, 44}, card);
    header->setObjectName(toQString(model.headerIdentifier));
    header->setAccessibleName(accessibleText(toQString(model.header.text)));
    header->setMargins(inset, 0, inset, 0, inset);
    header->add(titleBlock(model.header, header), 1);
    header->add(makeQtChild<GlyphView>(Glyph::magnifier, toQColor(model.header.color), 20, header));
    header->finish();
    QObject::connect(header, &QAbstractButton::clicked, header,
                     [perform, action = model.headerAction] {
                         if (perform)
                             perform(action);
                     });
    column->addWidget(header);

    for (const auto& row : model.rows) {
        // Each row draws only its optional top rule; the trailing margin is 4 more than the
        // leading one to leave room beside the chevron.
        auto* button = makeQtChild<HelpTapArea>(HelpTapArea::Look{{}, {}, row.rule, 44}, card);
        // Converted once for both the accessible name and the title view.
        const QString title = toQString(row.title.text);
        button->setAccessibleName(accessibleText(title));
        button->setMargins(inset, 0, inset + 4, 0, inset);
        button->add(titleBlock(row.title, title, button), 1);
        button->add(makeQtChild<GlyphView>(Glyph::chevronRight, toQColor(row.chevron), 24, button));
        button->finish();
        QObject::connect(button, &QAbstractButton::clicked, button, [perform, action = row.action] {
            if (perform)
                perform(action);
        });
        column->addWidget(button);
    }
    return card;
}

/// A tap area as one button for assistive technology, named as the area is: the texts inside
/// it are its label, not elements of their own (the contact card's detail is not read out).
class TapAreaAccessible final : public QAccessibleWidget {
public:
    // Keeps the area so state and press can read it later.
    explicit TapAreaAccessible(HelpTapArea* area)
        : QAccessibleWidget(area, QAccessible::Button), area_(area) {}

    // No children are reported, so screen readers hear the area as one button.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Pressed mirrors isDown.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = area_->isDown();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // Press clicks only while the area is enabled.
    void doAction(const QString& action) override {
        if (action != pressAction())
            QAccessibleWidget::doAction(action);
        else if (area_->isEnabled())
            area_->click();
    }

private:
    HelpTapArea* area_;
};

QAccessibleInterface* tapAreaAccessible(const QString&, QObject* object) {
    // Non-area objects get nullptr, leaving them to Qt's other factories.
    if (auto* area = qobject_cast<HelpTapArea*>(object))
        return makeQtChild<TapAreaAccessible>(area);
    return nullptr;
}

} // namespace

// Here the least height comes straight from the look and the row starts with zero margins; no
// focus-mark room is added.
HelpTapArea::HelpTapArea(const Look& look, QWidget* parent) : QAbstractButton(parent), look_(look) {
    static const bool accessible = [] {
        QAccessible::installFactory(&tapAreaAccessible);
        return true;
    }();
    (void)accessible;
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    setMinimumHeight(static_cast<int>(look.minimumHeight));
    followFocusMark(*this);
    auto* row = makeQtChild<QHBoxLayout>(this);
    row->setContentsMargins(0, 0, 0, 0);
}

void HelpTapArea::add(QWidget* child, int stretch) {
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QHBoxLayout*>(layout())->addWidget(child, stretch, Qt::AlignVCenter);
}

void HelpTapArea::setMargins(int leading, int top, int trailing, int bottom, int spacing) {
    margins_ = QMargins(leading, top, trailing, bottom);
    applyMargins();
    layout()->setSpacing(spacing);
}

void HelpTapArea::applyMargins() {
    // A layout keeps its margins on the sides they were given whatever the direction.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    layout()->setContentsMargins(rtl ? margins_.right() : margins_.left(), margins_.top(),
                                 rtl ? margins_.left() : margins_.right(), margins_.bottom());
}

void HelpTapArea::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        applyMargins();
}

void HelpTapArea::addIcon(const VelmoraWidgetIconView& icon, const QColor& badge, int side) {
    // Every call adds another room to the row and replaces icon_, so only the last room is
    // painted.
    auto* room = makeQtChild<DecorationRoom>(side);
    layout()->addItem(room);
    icon_ = Icon{icon, badge, room};
}

void HelpTapArea::finish() {
    updateGeometry();
}

QSize HelpTapArea::sizeHint() const {
    // At least the look's height, whatever the row asks for.
    return layout()->sizeHint().expandedTo(QSize(0, static_cast<int>(look_.minimumHeight)));
}

void HelpTapArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fill, tint, border and rule cover the whole rectangle here, with the focus mark painted over
    // them last.
    if (look_.fill)
        p.fillRect(rect(), toQColor(*look_.fill));
    if (isDown())
        p.fillRect(rect(), QColor(127, 127, 127, 30));
    if (look_.border) {
        p.setPen(QPen(toQColor(*look_.border), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (look_.topRule)
        p.fillRect(QRect(0, 0, width(), 1), toQColor(*look_.topRule));
    if (icon_) {
        const QRect square = icon_->room->square();
        p.fillRect(square, icon_->badge);
        icon_->view.paint(p, square, layoutDirection());
    }
    // Square, as the cards are.
    paintFocusMark(p, *this, QRectF(rect()), 0);
}

// ---- Home screen ----

HomeScreenView::HomeScreenView(QWidget* parent) : QWidget(parent) {
    // Holds one body widget in a margin-free column; apply replaces the body.
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    auto* column = makeQtChild<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
}

void HomeScreenView::apply(const HomeScreenModel& model,
                           const std::optional<AvailabilityCardModel>& availability,
                           bool reduceMotion, double textScale) {
    // Nothing is rebuilt when the body exists and every input is equal.
    if (body_ && model_ == model && availability_ == availability &&
        reduceMotion_ == reduceMotion && textScale_ == textScale)
        return;
    model_ = model;
    availability_ = availability;
    reduceMotion_ = reduceMotion;
    textScale_ = textScale;
    // The old body and everything in it are destroyed, so every card is made afresh on each
    // change.
    destroyQtChild(body_);
    body_ = makeQtChild<QWidget>(this);
    body_->setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    auto* column = stack(body_, 12, 10);
    // onAction is read at click time, so a handler set after apply is still used.
    const auto perform = [this](const HelpAction& action) {
        if (onAction)
            onAction(action);
    };
    // The loading label is padded by loadingPadding above and below.
    if (model.loading) {
        auto* loading = progress(model.loading->text, "velmora.widget.content.loading",
                                 reduceMotion, textScale, model.loading->color, body_);
        column->addSpacing(static_cast<int>(model.loadingPadding));
        column->addWidget(loading);
        column->addSpacing(static_cast<int>(model.loadingPadding));
    }
    if (model.contact)
        column->addWidget(contactCard(*model.contact, perform, body_));
    if (availability)
        column->addWidget(makeQtChild<AvailabilityCardView>(*availability, body_));
    if (model.help)
        column->addWidget(homeHelpCard(*model.help, perform, body_));
    if (model.helpUnavailable) {
        auto* note = makeQtChild<QWidget>(body_);
        note->setObjectName("velmora.widget.help.unavailable");
        // Its text is read by the label inside it, once.
        note->setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
        auto* line = makeQtChild<QHBoxLayout>(note);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(6);
        line->addWidget(
            makeQtChild<GlyphView>(Glyph::info, toQColor(model.helpUnavailable->color), 16, note),
            0, Qt::AlignTop);
        line->addWidget(textBlock(*model.helpUnavailable, note), 1);
        column->addWidget(note);
    }
    if (model.contentError)
        column->addWidget(contentErrorView(*model.contentError, perform, body_));
    if (model.configurationError)
        column->addWidget(contentErrorView(*model.configurationError, perform, body_));
    // The stretch keeps the cards at the top of the body.
    column->addStretch(1);
    layout()->addWidget(body_);
    // A child made after its parent is shown stays hidden until shown.
    body_->show();
}

// ---- Help screen ----

namespace {

/// The search row's square outline, in the design's border width (none when that is 0).
class SearchRow final : public QWidget {
public:
    explicit SearchRow(QWidget* parent) : QWidget(parent) {}
    // Stores colour and width and repaints; a width of 0 or less draws no outline.
    void setOutline(VelmoraColor color, double width) {
        color_ = toQColor(color);
        width_ = width;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (width_ <= 0)
            return;
        QPainter p(this);
        p.setPen(QPen(color_, width_));
        // With width 2 the rectangle is inset by 1, so the stroke lies inside the row.
        const double half = width_ / 2;
        p.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }

private:
    QColor color_;
    double width_ = 0;
};

/// Takes every item out of `layout`, leaving the widgets alive; nested rows go with it.
void emptyLayout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QLayout* nested = item->layout())
            emptyLayout(*nested);
        std::unique_ptr<QLayoutItem> owned(item);
    }
}

} // namespace

/// One card of the help results, a FAQ or a workflow. It stays while its entry is listed and
/// each redraw updates its parts in place: the header keeps the keyboard through an opening, a
/// closing and a restart, an option through a host action run; a control that goes hands the
/// keyboard to the first control of the card, its header.
class HelpResultCard final : public CardFrame {
public:
    enum class Kind { faq, workflow };

    // Colours and texts start empty and are filled by the first apply; a FAQ header is at least 44
    // high, a workflow header 56.
    HelpResultCard(Kind kind, const std::string& identifier, HelpActionHandler perform,
                   QWidget* parent)
        : CardFrame({}, {}, parent), kind_(kind), identifier_(identifier),
          perform_(std::move(perform)) {
        setObjectName(toQString(identifier));
        column_ = stack(this, 0, 0);
        header_ = makeQtChild<HelpTapArea>(
            HelpTapArea::Look{{}, {}, {}, kind == Kind::faq ? 44.0 : 56.0}, this);
        header_->setObjectName(toQString(identifier + ".header"));
        chevron_ = makeQtChild<GlyphView>(Glyph::chevronDown, QColor(), 20, header_);
        if (kind == Kind::faq) {
            // A FAQ header shows only the question; a workflow header stacks title and description
            // in a transparent widget.
            title_ = titleBlock({}, header_);
            header_->add(title_, 1);
        } else {
            auto* texts = makeQtChild<QWidget>(header_);
            texts->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding));
            auto* titles = stack(texts, 0, 2);
            title_ = titleBlock({}, texts);
            description_ = titleBlock({}, texts, TextLines::kept);
            titles->addWidget(title_);
            titles->addWidget(description_);
            header_->add(texts, 1);
        }
        header_->add(chevron_);
        header_->finish();
        // The header is connected once; what it does is looked up on each click.
        connectAction(header_);
    }

    Kind kind() const noexcept { return kind_; }
    const std::string& identifier() const noexcept { return identifier_; }

    void apply(const FAQCardModel& model) {
        // The focus is noted before any part changes so finishUpdate can put it back.
        focus_.note();
        setColors(model.background, model.border);
        const QString question = toQString(model.question.text);
        // The card holds separate elements: its header reads the question, once.
        applyHeader(model.question, question, nullptr, model.open, model.chevron, model.toggle,
                    static_cast<int>(model.inset));
        // The answer is shown whole and restyled in place when it stays.
        if (model.answer) {
            // An answer may run to a few pages of a help article.
            if (!answer_) {
                answer_ = textBlock(*model.answer, this, BodyExtent::whole);
                answer_->setObjectName(toQString(model.identifier + ".answer"));
            } else {
                applyText(*answer_, *model.answer, BodyExtent::whole);
            }
        } else {
            // Removal goes through focus_, which is given the destroy so it can handle a focused
            // control that goes.
            focus_.destroy(answer_);
        }
        syncButton(action_, model.action ? &*model.action : nullptr);

        // The column is emptied and refilled on every apply because parts may have come or gone;
        // the widgets survive the emptying.
        emptyLayout(*column_);
        placeColumn(static_cast<int>(model.spacing), static_cast<int>(model.verticalPadding));
        const int inset = static_cast<int>(model.inset);
        if (answer_)
            addInset(column_, answer_, inset);
        if (action_)
            addInset(column_, action_, inset);
        finishUpdate();
    }

    void apply(const WorkflowCardModel& model, double textScale) {
        // Notes the focus before the header, step and options change.
        focus_.note();
        setColors(model.background, model.border);
        // The card holds separate elements: its header reads the title, once.
        applyHeader(model.title, toQString(model.title.text), &model.description, model.expanded,
                    model.chevron, model.start, static_cast<int>(model.inset));
        emptyLayout(*column_);
        placeColumn(static_cast<int>(model.spacing), static_cast<int>(model.verticalPadding));
        if (!model.step) {
            // step_ is destroyed and clearStep then forgets the pointers to its children, which
            // went with it.
            focus_.destroy(step_);
            clearStep();
        } else {
            applyStep(model, *model.step, textScale);
            // The step widget always follows the header.
            column_->addWidget(step_);
        }
        finishUpdate();
    }

    /// The card's controls in the order they are drawn.
    std::vector<QWidget*> controls() const {
        // Missing action or escalation buttons appear here as null entries; options follow in
        // their drawn order.
        std::vector<QWidget*> controls{header_, action_, escalation_};
        for (const auto& option : options_)
            controls.push_back(option.button);
        return controls;
    }

private:
    struct Option {
        std::string identifier;
        VelmoraStyledButton* button = nullptr;
        TextBlockView* failure = nullptr;
    };

    // Copies the current action out of actions_ before the call so the call works on its own value
    // even if the map changes meanwhile; a button with no entry does nothing.
    void connectAction(QAbstractButton* button) {
        // What the card shows when it is pressed, not what it showed when the button was made.
        QObject::connect(button, &QAbstractButton::clicked, this, [this, button] {
            const auto found = actions_.find(button);
            if (found == actions_.end() || !perform_)
                return;
            const HelpAction action = found->second;
            perform_(action);
        });
    }

    void applyHeader(const StyledText& title, const QString& whole, const StyledText* description,
                     bool open, VelmoraColor chevron, const HelpAction& action, int inset) {
        // The header takes the whole title as its accessible name and the inset as its margins and
        // spacing.
        header_->setAccessibleName(accessibleText(whole));
        header_->setMargins(inset, 0, inset, 0, inset);
        title_->applyWhole(whole, toQFont(title.font), toQColor(title.color),
                           text_bounds::titleCharacters, TextLines::single);
        // Only a workflow passes a description; a FAQ passes null and has no description view.
        if (description)
            description_->applyWhole(toQString(description->text), toQFont(description->font),
                                     toQColor(description->color), text_bounds::titleCharacters,
                                     TextLines::kept);
        // Chevron points up while the card is open, down while closed.
        chevron_->setGlyph(open ? Glyph::chevronUp : Glyph::chevronDown, toQColor(chevron));
        // Replaces the header's entry so the next click performs the current action.
        actions_[header_] = action;
    }

    void placeColumn(int spacing, int verticalPadding) {
        column_->setSpacing(spacing);
        // The vertical padding sits above the header and below the last part; the header always
        // comes first.
        column_->setContentsMargins(0, verticalPadding, 0, verticalPadding);
        column_->addWidget(header_);
    }

    /// Shows `model` on `button`, making it when the card had none, removing it when `model`
    /// is null.
    void syncButton(VelmoraStyledButton*& button, const HelpButtonModel* model,
                    QWidget* parent = nullptr) {
        if (!model) {
            // The entry is erased before the destroy because the button's pointer is its key.
            if (button)
                actions_.erase(button);
            focus_.destroy(button);
            return;
        }
        if (!button) {
            // Made with an empty label that applyButton fills; buttons of a step get step_ as
            // parent so they go with it.
            button =
                makeQtChild<VelmoraStyledButton>(QString(), model->style, parent ? parent : this);
            connectAction(button);
        }
        applyButton(*button, *model, focus_);
        actions_[button] = model->action;
    }

    void clearStep() {
        // Only forgets pointers: the widgets went with step_; options_ is cleared without
        // destroys.
        unknown_ = prompt_ = detail_ = nullptr;
        escalation_ = nullptr;
        spinner_ = nullptr;
        options_.clear();
        // Every entry but the header's is dropped, since every other button belonged to the step.
        for (auto it = actions_.begin(); it != actions_.end();)
            it = it->first == header_ ? std::next(it) : actions_.erase(it);
    }

    static void syncText(TextBlockView*& view, const StyledText* text, QWidget* parent,
                         KeptFocus& focus) {
        // A null text removes the view through `focus`; otherwise it is made or restyled in place.
        if (!text) {
            focus.destroy(view);
            return;
        }
        if (!view)
            view = textBlock(*text, parent);
        else
            applyText(*view, *text);
    }

    void applyStep(const WorkflowCardModel& card, const WorkflowStepModel& step, double textScale) {
        // The step widget is made once and kept across steps.
        if (!step_) {
            step_ = makeQtChild<QWidget>(this);
            step_->setObjectName(toQString(card.identifier + ".step"));
            step_->setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
            steps_ = stack(step_, 0, 0);
        }
        const int spacing = static_cast<int>(card.spacing);
        const int inset = static_cast<int>(card.inset);
        emptyLayout(*steps_);
        steps_->setSpacing(spacing);
        // Only a step that is shown has room below it.
        steps_->setContentsMargins(0, 0, 0, step.unknownStep ? 0 : spacing);

        const bool known = !step.unknownStep;
        // An unknown step keeps only the notice; prompt, detail, escalation and spinner are
        // destroyed through the syncs below.
        syncText(unknown_, step.unknownStep ? &*step.unknownStep : nullptr, step_, focus_);
        syncText(prompt_, known ? &step.prompt : nullptr, step_, focus_);
        syncText(detail_, known && step.detail ? &*step.detail : nullptr, step_, focus_);
        syncButton(escalation_, known && step.escalation ? &*step.escalation : nullptr, step_);
        if (known && step.progress) {
            // A spinner whatever the motion setting; its text is for assistive technology only.
            auto progress = progressLabelModel(*step.progress, false, textScale);
            progress.objectName = "velmora.widget.help.host-action-loading";
            if (!spinner_)
                spinner_ = makeQtChild<VelmoraProgressLabel>(progress, step_);
            else
                spinner_->apply(progress);
            spinner_->setColor(toQColor(card.chevron));
            // At least 44 high, as a tappable row.
            spinner_->setMinimumHeight(44);
        } else {
            focus_.destroy(spinner_);
        }

        // Options are kept by their identifier: a step that offers the same option again keeps
        // its button, and the keyboard on it.
        std::vector<Option> options;
        // An unknown step offers no options, so every old option is removed below.
        for (const auto& row : known ? step.options : std::vector<WorkflowOptionRowModel>{}) {
            Option option{row.button.identifier};
            // Only a kept option with a button matches; exchange empties its old slot, so the
            // sweep below leaves it alone and a repeated identifier gets a new button.
            const auto kept = std::find_if(options_.begin(), options_.end(), [&](const Option& o) {
                return o.identifier == option.identifier && o.button;
            });
            if (kept != options_.end())
                option = std::exchange(*kept, Option{});
            syncButton(option.button, &row.button, step_);
            syncText(option.failure, row.failure ? &*row.failure : nullptr, step_, focus_);
            if (option.failure)
                option.failure->setObjectName(toQString(row.button.identifier + ".failure"));
            options.push_back(option);
        }
        // Whatever was not claimed loses its action entry and is destroyed with its failure text.
        for (auto& gone : options_) {
            if (gone.button)
                actions_.erase(gone.button);
            focus_.destroy(gone.button);
            focus_.destroy(gone.failure);
        }
        options_ = std::move(options);

        // Drawn order: unknown notice, prompt, detail, escalation, spinner, then each option with
        // its failure text under it.
        for (QWidget* text :
             std::initializer_list<QWidget*>{unknown_, prompt_, detail_, escalation_})
            if (text)
                addInset(steps_, text, inset);
        // The spinner is added without the inset.
        if (spinner_)
            steps_->addWidget(spinner_);
        for (const auto& option : options_) {
            addInset(steps_, option.button, inset);
            if (option.failure)
                addInset(steps_, option.failure, inset);
        }
    }

    void finishUpdate() {
        // Tab order is set before the focus is restored.
        KeptFocus::order(controls());
        focus_.restore();
    }

    Kind kind_;
    std::string identifier_;
    HelpActionHandler perform_;
    QVBoxLayout* column_ = nullptr;
    HelpTapArea* header_ = nullptr;
    BoundedTextView* title_ = nullptr;
    BoundedTextView* description_ = nullptr;
    GlyphView* chevron_ = nullptr;
    TextBlockView* answer_ = nullptr;
    VelmoraStyledButton* action_ = nullptr;
    QWidget* step_ = nullptr;
    QVBoxLayout* steps_ = nullptr;
    TextBlockView* unknown_ = nullptr;
    TextBlockView* prompt_ = nullptr;
    TextBlockView* detail_ = nullptr;
    VelmoraStyledButton* escalation_ = nullptr;
    VelmoraProgressLabel* spinner_ = nullptr;
    std::vector<Option> options_;
    /// What each button of the card does now.
    std::map<const QAbstractButton*, HelpAction> actions_;
    // Tracks the card's keyboard focus across updates.
    KeptFocus focus_{*this};
};

// The field is made here; the icon and the row's layout are added by the first apply, once the
// model gives the icon's colour.
HelpScreenView::HelpScreenView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    column_ = makeQtChild<QVBoxLayout>(this);
    searchRow_ = makeQtChild<SearchRow>(this);
    // The row is at least 44 high whatever the field's font.
    searchRow_->setMinimumHeight(44);
    field_ = makeQtChild<QLineEdit>(searchRow_);
    field_->setObjectName("velmora.widget.help.search");
    field_->setFrame(false);
    // The row's own outline replaces the macOS focus ring.
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    keepLeading(*field_);
    // textEdited fires only for edits by the user, not for setText, so apply's own updates are not
    // sent back through onQueryChanged.
    QObject::connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onQueryChanged)
            onQueryChanged(text.toStdString());
    });
    results_ = makeQtChild<QWidget>(this);
    results_->setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    list_ = stack(results_, 0, 0);
    column_->addWidget(searchRow_);
    column_->addWidget(results_);
    // The stretch keeps the results at the top.
    column_->addStretch(1);
}

HelpScreenView::~HelpScreenView() = default;

void HelpScreenView::apply(const HelpScreenModel& model, const std::string& query,
                           bool reduceMotion, double textScale) {
    // The field follows the controller unless it already shows that text (typing).
    if (field_->text().toStdString() != query)
        field_->setText(toQString(query));
    // The query is synced even when nothing else changed; an equal model, motion and scale then
    // return early.
    if (model_ && model_ == model && reduceMotion_ == reduceMotion && textScale_ == textScale)
        return;
    const bool first = !model_;

    const int padding = static_cast<int>(model.padding);
    column_->setContentsMargins(padding, padding, padding, padding);
    column_->setSpacing(static_cast<int>(model.spacing));
    // The row's layout is built only once; later applies restyle it.
    if (first) {
        auto* row = makeQtChild<QHBoxLayout>(searchRow_);
        searchIcon_ =
            makeQtChild<GlyphView>(Glyph::magnifier, toQColor(model.searchIcon), 20, searchRow_);
        row->addWidget(searchIcon_);
        row->addWidget(field_, 1);
    }
    static_cast<GlyphView*>(searchIcon_)->setColor(toQColor(model.searchIcon));
    auto* row = static_cast<QHBoxLayout*>(searchRow_->layout());
    // The row is inset by the spacing only when the screen has padding; with padding 0 icon and
    // field sit flush with the outline.
    const int inset = padding > 0 ? static_cast<int>(model.spacing) : 0;
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(static_cast<int>(model.smallSpacing));
    static_cast<SearchRow*>(searchRow_)->setOutline(model.searchBorder, model.searchBorderWidth);
    field_->setFont(toQFont(model.fieldFont));
    field_->setAccessibleName(accessibleText(toQString(model.searchLabel)));
    // Its name is the same text: read once.
    setSilentPlaceholder(
        *field_, model.placeholder ? displayText(toQString(model.placeholder->text), TextForm::line)
                                   : QString());
    // A transparent base lets the row's outline and background show; text takes this view's
    // palette colour.
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, this->palette().color(QPalette::Text));
    if (model.placeholder)
        palette.setColor(QPalette::PlaceholderText, toQColor(model.placeholder->color));
    field_->setPalette(palette);

    // Results are updated before model_ is replaced, since updateResults compares model_'s error
    // with the new one.
    updateResults(model, reduceMotion, textScale);
    model_ = model;
    reduceMotion_ = reduceMotion;
    textScale_ = textScale;
}

void HelpScreenView::updateResults(const HelpScreenModel& model, bool reduceMotion,
                                   double textScale) {
    using State = HelpScreenModel::State;
    focus_.note();
    const auto perform = [this](const HelpAction& action) {
        if (onAction)
            onAction(action);
    };
    // The error view stays only while the state is still error with an equal error model;
    // otherwise it is destroyed and made again below.
    if (model.state != State::error || !model_ || model_->error != model.error)
        focus_.destroy(error_);
    // In the error state model.error is read, so it must then be set; loading and empty read their
    // own fields likewise.
    if (model.state == State::error && !error_)
        error_ = contentErrorView(*model.error, perform, results_);

    if (model.state == State::loading) {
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
        // Natural width at up to 10000 plus 1 keeps a short message from stretching, so it centres
        // between the stretches in placeResults.
        empty_->setMaximumWidth(empty_->naturalWidth(10000) + 1);
    } else {
        focus_.destroy(empty_);
    }

    // Cards are updated before placement, which reads cards_.
    updateCards(model, textScale);
    placeResults(static_cast<int>(model.padding), static_cast<int>(model.spacing));

    // Tab walks from the search field through the cards as they are drawn, whenever each
    // control was made.
    std::vector<QWidget*> order{field_};
    // The error's retry button is found among its children and comes right after the field.
    if (error_)
        for (auto* button : error_->findChildren<QAbstractButton*>())
            order.push_back(button);
    for (auto* card : cards_)
        for (QWidget* control : card->controls())
            order.push_back(control);
    // Order first, then restore, as in the cards.
    KeptFocus::order(order);
    focus_.restore();
}

void HelpScreenView::updateCards(const HelpScreenModel& model, double textScale) {
    using Kind = HelpResultCard::Kind;
    // Only the results state takes cards; in every other state all cards are destroyed.
    const bool results = model.state == HelpScreenModel::State::results;
    const auto perform = [this](const HelpAction& action) {
        if (onAction)
            onAction(action);
    };
    // Cards are kept by their entry: a search that hides one and shows it again, or a change of
    // another card, leaves the others as they are.
    std::vector<HelpResultCard*> kept;
    // A found card's slot is nulled so it is claimed once; a repeated identifier gets a new card.
    // kept follows the model: FAQs first, then workflows.
    const auto take = [&](Kind kind, const std::string& identifier) {
        const auto found = std::find_if(cards_.begin(), cards_.end(), [&](HelpResultCard* card) {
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
    // Every card left unclaimed, along with the nulled slots, goes through focus_.destroy.
    for (auto* gone : cards_)
        focus_.destroy(gone);
    cards_ = std::move(kept);
}

void HelpScreenView::placeResults(int padding, int spacing) {
    // Placement order: error, loading, the empty message centred with padding above and below,
    // then the cards.
    emptyLayout(*list_);
    list_->setSpacing(spacing);
    if (error_)
        list_->addWidget(error_);
    if (loading_)
        list_->addWidget(loading_);
    if (empty_) {
        auto* line = makeQtChild<QHBoxLayout>();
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
