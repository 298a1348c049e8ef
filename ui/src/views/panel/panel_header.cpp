#include "views/panel/panel_header.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/panel/panel_buttons.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/fitted_font.hpp"
#include "views/shared/line_height_text.hpp"
#include "views/shared/progress_label.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace velmora::detail {

namespace {

constexpr double brandSize = 42;

/// A title or subtitle as written, its line breaks kept, on as many lines as it takes at the
/// band's width. The tall home band's greeting grows with it, bounded as any title; the compact
/// band's title and subtitle (a workspace name from the service) are names, bounded as names
/// are, so that a hostile one cannot push the screen out of the panel.
BoundedTextView* textView(QWidget* parent, const std::string& text, const VelmoraFontSpec& spec,
                          VelmoraColor color, bool homeGreeting = false) {
    auto* view = makeQtChild<BoundedTextView>(parent);
    view->applyWhole(toQString(text), toQFont(spec), toQColor(color),
                     homeGreeting ? text_bounds::titleCharacters : text_bounds::labelCharacters,
                     TextLines::kept);
    return view;
}

/// The home form's question wraps at this width, however wide the band.
constexpr double questionWidth = 310;
constexpr int closeInset = 16;
constexpr int closeSide = 44;
constexpr int bandPadding = 16;
constexpr int compactSpacing = 12;

/// The largest size, from `spec`'s own down to `kSmallestHeaderTitleSize`, at which every word
/// of `text` fits `room`, and whether one does; the smallest size when none does.
std::pair<VelmoraFontSpec, bool> fontFitting(const QString& text, VelmoraFontSpec spec,
                                             double room) {
    // A pixel inside the room, which a layout's own rounding of advances may take.
    const auto fits = [&](double size) {
        VelmoraFontSpec sized = spec;
        sized.pointSize = size;
        return widestUnbreakable(text, toQFont(sized)) <= room - 1;
    };
    const double full = spec.pointSize;
    if (fits(full))
        return {spec, true};
    if (full <= kSmallestHeaderTitleSize || !fits(kSmallestHeaderTitleSize)) {
        spec.pointSize = std::min(full, kSmallestHeaderTitleSize);
        return {spec, false};
    }
    // Advances do not scale exactly with the size (hinting): search the size that fits.
    double low = kSmallestHeaderTitleSize;
    double high = full;
    for (int step = 0; step < 10; ++step) {
        const double middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    spec.pointSize = low;
    return {spec, true};
}

/// Shows `text` in `view` in the type `spec` describes, its empty line as tall as the type's.
void showIn(BoundedTextView& view, const std::string& text, const VelmoraFontSpec& spec,
            VelmoraColor color) {
    const QFont font = toQFont(spec);
    view.applyWhole(toQString(text), font, toQColor(color), text_bounds::labelCharacters,
                    TextLines::kept);
    view.setMinimumHeight(static_cast<int>(std::ceil(QFontMetricsF(font).height())));
}

} // namespace

BrandMarkView::BrandMarkView(double size, const QColor& surface, QWidget* parent)
    : QWidget(parent), size_(size), surface_(surface) {
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    setAccessibleName(QString());
}

void BrandMarkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double u = size_ / 42.0;
    const QPointF centre(size_ / 2, size_ / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x7d, 0xff));
    painter.drawEllipse(centre, size_ / 2, size_ / 2);
    painter.setPen(QPen(QColor(255, 255, 255, 41), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, size_ / 2 - 0.5, size_ / 2 - 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(surface_);
    painter.drawRect(QRectF(centre.x() - 11 * u, centre.y() - 9 * u, 22 * u, 18 * u));
    painter.save();
    painter.translate(centre + QPointF(5.5 * u, 8.5 * u));
    painter.rotate(35);
    painter.drawRect(QRectF(-3.5 * u, -3.5 * u, 7 * u, 7 * u));
    painter.restore();
    painter.setBrush(QColor(0x00, 0x5c, 0xff));
    for (int i = -1; i <= 1; ++i)
        painter.drawEllipse(centre + QPointF(i * 5 * u, 0), 1.5 * u, 1.5 * u);
}

PanelHeaderView::PanelHeaderView(QWidget* parent) : QWidget(parent) {
    setObjectName("velmora.widget.header");
    auto* layout = makeQtChild<QVBoxLayout>(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void PanelHeaderView::apply(const PanelHeaderModel& model, double textScale, bool reduceMotion) {
    if (built_ && model == model_ && reduceMotion == reduceMotion_)
        return;
    model_ = model;
    reduceMotion_ = reduceMotion;
    built_ = true;
    rebuild(textScale, reduceMotion);
}

void PanelHeaderView::rebuild(double textScale, bool reduceMotion) {
    // Runs from the panel's posted redraw, never inside one of these buttons' handlers.
    focus_.note();
    focus_.destroy(content_);
    subtitle_ = nullptr;
    homeBand_ = nullptr;
    closeOverlay_ = nullptr;
    compactBrand_ = nullptr;
    compactRow_ = nullptr;
    title_ = nullptr;
    content_ = makeQtChild<QWidget>(this);
    auto* outer = makeQtChild<QVBoxLayout>(content_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* band = makeQtChild<QWidget>(content_);
    buildTextArea(band);
    if (model_.homeForm)
        layOutHomeBand(band);
    else
        layOutCompactBand(band);
    outer->addWidget(band);
    if (model_.voiceStatus)
        addVoiceStatus(*outer, textScale, reduceMotion);
    addDivider(*outer);

    layout()->addWidget(content_);
    content_->show();
    fitHeight();
    update();
    focus_.restore();
}

void PanelHeaderView::buildTextArea(QWidget* band) {
    textArea_ = makeQtChild<QWidget>(band);
    textArea_->installEventFilter(this);
    auto* text = makeQtChild<QVBoxLayout>(textArea_);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(model_.homeForm ? 2 : 4);
    title_ =
        textView(textArea_, model_.title, model_.titleFont, model_.titleColor, model_.homeForm);
    title_->setObjectName("velmora.widget.header.title");
    titleFont_ = model_.titleFont;
    subtitleFont_ = model_.subtitleFont;
    titleFittedWidth_ = -1;
    // An empty title still takes its line, so the question or subtitle stays where it stands.
    title_->setMinimumHeight(
        static_cast<int>(std::ceil(QFontMetricsF(toQFont(model_.titleFont)).height())));
    text->addWidget(title_);
    if (!model_.showsSubtitle)
        return;
    if (model_.homeForm) {
        // Each line exactly the question's line height, its glyphs centred in it.
        subtitle_ = makeQtChild<VelmoraLineHeightText>(
            LineHeightTextModel{.text = model_.subtitle,
                                .color = model_.subtitleColor,
                                .lineHeight = model_.subtitleLineHeight,
                                .preferredMaxWidth = questionWidth},
            toQFont(model_.subtitleFont), textArea_);
    } else {
        subtitle_ = textView(textArea_, model_.subtitle, model_.subtitleFont, model_.subtitleColor);
    }
    text->addWidget(subtitle_);
}

PanelIconButton* PanelHeaderView::makeCloseButton(QWidget* band) {
    auto* close = makeQtChild<PanelIconButton>(
        PanelIconButton::Look{VelmoraWidgetIconKind::close, 20, model_.closeColor}, band);
    close->setObjectName("velmora.widget.close");
    close->setAccessibleName(accessibleText(toQString(model_.closeLabel)));
    QObject::connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    return close;
}

void PanelHeaderView::layOutHomeBand(QWidget* band) {
    auto* column = makeQtChild<QVBoxLayout>(band);
    // The question's descenders hang into the band's bottom margin, as far as they go below
    // its last line: the band stands as tall as without them.
    const auto* question = dynamic_cast<const VelmoraLineHeightText*>(subtitle_);
    column->setContentsMargins(16, 16, 16, 22 - (question ? question->overhang() : 0));
    column->setSpacing(20);
    column->addWidget(makeQtChild<BrandMarkView>(brandSize, toQColor(model_.background), band), 0,
                      Qt::AlignLeading | Qt::AlignTop);
    column->addWidget(textArea_);
    column->addStretch(1);
    band->setMinimumHeight(136);
    // Laid over the band's corner, out of the column: showing it moves no text.
    homeBand_ = band;
    if (model_.showsClose) {
        closeOverlay_ = makeCloseButton(band);
        band->installEventFilter(this);
        placeCloseOverlay();
    }
}

void PanelHeaderView::placeCloseOverlay() {
    if (!closeOverlay_ || !homeBand_)
        return;
    closeOverlay_->setGeometry(
        inLayoutDirection(*homeBand_, QRect(homeBand_->width() - closeInset - closeSide, closeInset,
                                            closeSide, closeSide)));
    closeOverlay_->raise();
}

void PanelHeaderView::layOutCompactBand(QWidget* band) {
    auto* row = makeQtChild<QHBoxLayout>(band);
    row->setContentsMargins(bandPadding, bandPadding, bandPadding, bandPadding);
    row->setSpacing(compactSpacing);
    compactBrand_ = makeQtChild<BrandMarkView>(brandSize, toQColor(model_.background), band);
    // Asks for no width of its own (see `fitBrand`).
    compactBrand_->setMinimumWidth(0);
    row->addWidget(compactBrand_);
    row->addWidget(textArea_, 1);
    for (const auto* button : {&model_.muteButton, &model_.voiceButton}) {
        if (!*button)
            continue;
        auto* view = makeQtChild<PanelIconButton>(
            PanelIconButton::Look{(*button)->glyph, 20, model_.iconColor}, band);
        view->setObjectName(toQString((*button)->identifier));
        view->setAccessibleName(accessibleText(toQString((*button)->accessibleName)));
        QObject::connect(view, &QAbstractButton::clicked, this, [this, action = (*button)->action] {
            if (onVoiceAction)
                onVoiceAction(action);
        });
        row->addWidget(view);
    }
    if (model_.showsClose)
        row->addWidget(makeCloseButton(band));
    // Where the band is too narrow for the mark beside its buttons and the title (the voice
    // buttons and the close button in a 240-point panel), the title gives way, then the mark.
    compactRow_ = row;
    fitCompactTitle();
}

void PanelHeaderView::fitCompactTitle() {
    if (!compactBrand_ || !title_ || !testAttribute(Qt::WA_Resized) || titleFittedWidth_ == width())
        return;
    titleFittedWidth_ = width();
    // The texts' room: the band less its padding and the buttons at its trailing end, and less
    // the mark and its spacing while the mark shows.
    int room = width() - 2 * bandPadding;
    for (int i = 0; i < compactRow_->count(); ++i) {
        const QWidget* item = compactRow_->itemAt(i)->widget();
        if (item && item != compactBrand_ && item != textArea_)
            room -= item->sizeHint().width() + compactSpacing;
    }
    const int beside = room - static_cast<int>(std::ceil(brandSize)) - compactSpacing;
    // The title and the subtitle (a workspace name) each in the largest type their words fit.
    auto* subtitle = qobject_cast<BoundedTextView*>(subtitle_);
    const QString titleText = boundedLabel(model_.title, text_bounds::labelCharacters);
    const QString subtitleText =
        subtitle ? boundedLabel(model_.subtitle, text_bounds::labelCharacters) : QString();
    const auto fit = [&](int width) {
        const auto [title, titleFits] = fontFitting(titleText, model_.titleFont, width);
        auto [sub, subtitleFits] = fontFitting(subtitleText, model_.subtitleFont, width);
        // A subtitle never stands larger than the title that gave way above it.
        if (model_.subtitleFont.pointSize <= model_.titleFont.pointSize)
            sub.pointSize = std::min(sub.pointSize, title.pointSize);
        return std::tuple(title, sub, titleFits && subtitleFits);
    };
    auto [title, sub, fits] = fit(beside);
    if (!fits)
        std::tie(title, sub, std::ignore) = fit(room);
    if (fits == compactBrand_->isVisibleTo(this) && title == titleFont_ && sub == subtitleFont_)
        return;
    compactBrand_->setHidden(!fits);
    if (title != titleFont_)
        showIn(*title_, model_.title, titleFont_ = title, model_.titleColor);
    if (subtitle && sub != subtitleFont_)
        showIn(*subtitle, model_.subtitle, subtitleFont_ = sub, model_.subtitleColor);
    // The heights kept for this width were measured with the mark and type before: the band's
    // height is measured again from here (see `fitHeight`).
    for (QWidget* measured : {textArea_, compactRow_->parentWidget(), content_})
        measured->updateGeometry();
    for (QLayout* measured :
         {textArea_->layout(), static_cast<QLayout*>(compactRow_), content_->layout(), layout()})
        measured->invalidate();
}

void PanelHeaderView::addVoiceStatus(QVBoxLayout& outer, double textScale, bool reduceMotion) {
    auto progress = progressLabelModel(model_.voiceStatus->text,
                                       reduceMotion || !model_.voiceStatus->spinning, textScale);
    progress.objectName = "velmora.widget.voice.status";
    auto* status = makeQtChild<VelmoraProgressLabel>(progress, content_);
    status->setColor(toQColor(model_.closeColor));
    status->setEnabled(model_.voiceStatus->enabled);
    // The whole width, its text or spinner at the leading edge.
    status->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    auto* holder = makeQtChild<QHBoxLayout>();
    holder->setContentsMargins(16, 0, 16, 8);
    holder->addWidget(status, 1);
    outer.addLayout(holder);
}

void PanelHeaderView::addDivider(QVBoxLayout& outer) {
    auto* divider = makeQtChild<QWidget>(content_);
    divider->setFixedHeight(static_cast<int>(std::ceil(model_.dividerHeight)));
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, toQColor(model_.divider));
    divider->setPalette(palette);
    outer.addWidget(divider);
}

void PanelHeaderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitCompactTitle();
    fitHeight();
}

void PanelHeaderView::fitHeight() {
    // The panel's column sizes the header by its hint; a subtitle that wraps at the real width
    // needs the height for that width.
    // Before a layout gives it a width, its width is Qt's default for a new widget: a text
    // wrapped that narrow would hold the panel taller than it is ever shown.
    if (!testAttribute(Qt::WA_Resized) || width() <= 0 || !layout()->hasHeightForWidth())
        return;
    const int height = layout()->heightForWidth(width());
    if (minimumHeight() != height)
        setMinimumHeight(height);
}

bool PanelHeaderView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == homeBand_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        placeCloseOverlay();
    if (watched == textArea_ && event->type() == QEvent::MouseButtonRelease && onTitleTapped)
        onTitleTapped();
    return QWidget::eventFilter(watched, event);
}

void PanelHeaderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(model_.background));
    // The home band's tint lies behind the band alone: the voice line and the divider below it
    // stand on the plain surface.
    if (model_.tint.alpha > 0 && homeBand_)
        painter.fillRect(QRect(homeBand_->mapTo(this, QPoint(0, 0)), homeBand_->size()),
                         toQColor(model_.tint));
}

} // namespace velmora::detail
