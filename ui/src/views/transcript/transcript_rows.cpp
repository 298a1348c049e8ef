/*
 * Draws three transcript rows by hand: the error row (a warning glyph, its sentence and an
 * optional retry button), the availability card (a coloured dot, a status line and a reply-time
 * line) and the support banner (a person badge and a line). In each row, `heightForWidth` repeats
 * the arithmetic that `placeChildren` uses for the children's geometry, so the reported height
 * matches what is placed. `HandPlacedRow` reruns placement on every resize and layout-direction
 * change. Child rectangles pass through `inLayoutDirection`, and painting goes through
 * `paintFromLeadingEdge` before drawing glyphs.
 */
#include "views/transcript/transcript_rows.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/one_element.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/text_block_view.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {
// The side of the glyph box and its gap to the text, shared by the error row and the support
// banner.
constexpr int glyphSide = 16;
constexpr int glyphGap = 6;

// The triangle sits a pixel inside the box at top and bottom and half a pixel at the sides, so its
// antialiased edges stay inside the box. The white bar and dot are placed at fixed fractions of
// the box height.
void paintWarning(QPainter& painter, const QRectF& box, const QColor& color) {
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top() + 1);
    triangle.lineTo(box.right() - 0.5, box.bottom() - 1);
    triangle.lineTo(box.left() + 0.5, box.bottom() - 1);
    triangle.closeSubpath();
    painter.fillPath(triangle, color);
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    const double x = box.center().x();
    painter.drawLine(QPointF(x, box.top() + box.height() * 0.38),
                     QPointF(x, box.top() + box.height() * 0.66));
    painter.drawPoint(QPointF(x, box.top() + box.height() * 0.8));
}
} // namespace

void HandPlacedRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Positions are measured from the leading edge, so a change of direction needs a new
    // placement, not just a repaint.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeChildren();
}

void HandPlacedRow::resizeEvent(QResizeEvent*) {
    placeChildren();
}

ErrorRowView::ErrorRowView(const ErrorRowModel& model, QWidget* parent)
    : HandPlacedRow(parent), model_(model), label_(makeQtChild<TextBlockView>(this)) {
    setObjectName(toQString(model.identifier));
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    // A container of separate elements: the sentence is its label's, read once.
    label_->apply(toQString(model.label), toQFont(model.labelFont), toQColor(model.foreground), 0);
    label_->setObjectName("velmora.widget.error.label");
    // Without a retry the button is never made and `retry_` stays null, which `heightForWidth` and
    // `placeChildren` check.
    if (model.showsRetry) {
        retry_ =
            makeQtChild<VelmoraStyledButton>(toQString(model.retryTitle), model.retryStyle, this);
        retry_->setObjectName(toQString(model.retryIdentifier));
        retry_->setEnabled(model.retryEnabled);
        // `onRetry` is read at click time, so it may be set after construction or left empty.
        QObject::connect(retry_, &QAbstractButton::clicked, this, [this] {
            if (onRetry)
                onRetry();
        });
    }
}

QMargins ErrorRowView::retryReach() const {
    // The smallest of the focus-mark room, the padding and the spacing: the button's bounds, grown
    // by this much on each side, stay within the padding and never reach the label above. With
    // padding 12 and spacing 8 the reach is at most 8.
    const int reach = std::min(
        {kFocusMarkRoom, static_cast<int>(model_.padding), static_cast<int>(model_.spacing)});
    return {reach, reach, reach, reach};
}

int ErrorRowView::retryHeight(int shapeWidth) const {
    const QMargins reach = retryReach();
    // The button is asked for its height at the grown width, then the vertical reach is taken off.
    // For example, a shape 300 wide with reach 4 asks for `heightForWidth(308)`; if that is 44,
    // the shape is 36 high.
    return retry_->heightForWidth(shapeWidth + reach.left() + reach.right()) - reach.top() -
           reach.bottom();
}

int ErrorRowView::heightForWidth(int width) const {
    const int padding = static_cast<int>(model_.padding);
    // The `max(1, …)` keeps widths positive in a very narrow row. With width 360 and padding 12,
    // inner is 336 and the label gets 336 − 16 − 6 = 314. The line is at least 16 high, and the
    // retry adds spacing plus the shape height before the 24 of padding.
    const int inner = std::max(1, width - 2 * padding);
    int height = std::max(glyphSide, label_->heightForWidth(inner - glyphSide - glyphGap));
    if (retry_)
        height += static_cast<int>(model_.spacing) + retryHeight(inner);
    return height + 2 * padding;
}

QSize ErrorRowView::sizeHint() const {
    // Before the row has a width, 360 serves as a nominal width.
    const int width = this->width() > 0 ? this->width() : 360;
    return {width, heightForWidth(width)};
}

void ErrorRowView::placeChildren() {
    const int padding = static_cast<int>(model_.padding);
    const int inner = std::max(1, width() - 2 * padding);
    const int labelWidth = inner - glyphSide - glyphGap;
    const int labelHeight = label_->heightForWidth(labelWidth);
    const int line = std::max(glyphSide, labelHeight);
    // A label shorter than the glyph is centred in the line: a 12-high label in a 16-high line
    // sits 2 lower.
    label_->setGeometry(inLayoutDirection(*this, QRect(padding + glyphSide + glyphGap,
                                                       padding + (line - labelHeight) / 2,
                                                       labelWidth, labelHeight)));
    // The button's shape lines up with the row's text; its mark's room lies in the padding
    // around it.
    if (retry_)
        retry_->setGeometry(inLayoutDirection(
            *this, QRect(padding, padding + line + static_cast<int>(model_.spacing), inner,
                         retryHeight(inner))
                       .marginsAdded(retryReach())));
}

void ErrorRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), toQColor(model_.background));
    const int padding = static_cast<int>(model_.padding);
    // Uses the label's placed height, not a fresh measure, so the glyph lines up with what
    // `placeChildren` last set.
    const int labelHeight = label_->height();
    const int line = std::max(glyphSide, labelHeight);
    paintFromLeadingEdge(painter, *this);
    paintWarning(painter, QRectF(padding, padding + (line - glyphSide) / 2.0, glyphSide, glyphSide),
                 toQColor(model_.foreground));
}

AvailabilityCardView::AvailabilityCardView(const AvailabilityCardModel& model, QWidget* parent)
    : HandPlacedRow(parent), model_(model), status_(makeQtChild<TextBlockView>(this)),
      reply_(makeQtChild<TextBlockView>(this)) {
    setObjectName(toQString(model.identifier));
    setAccessibleName(accessibleText(toQString(model.accessibleName)));
    // Read as one element, its two sentences in its name; the texts inside it are not reached
    // on their own.
    readAsOneElement(*this, QAccessible::StaticText);
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    status_->apply(toQString(model.status), toQFont(model.statusFont), toQColor(model.statusColor),
                   0);
    reply_->apply(toQString(model.reply), toQFont(model.replyFont), toQColor(model.replyColor), 0);
}

namespace {
constexpr int cardH = 14;
constexpr int cardV = 12;
constexpr int dotSide = 8;
int lineOrFont(const TextBlockView* view, int width) {
    // An empty text still keeps its line.
    const int height = view->heightForWidth(width);
    return height > 0 ? height
                      : static_cast<int>(std::ceil(QFontMetricsF(view->block().font()).height()));
}
} // namespace

int AvailabilityCardView::heightForWidth(int width) const {
    const int indent = dotSide + static_cast<int>(model_.dotSpacing);
    // With width 360 and `dotSpacing` 6, the indent is 14 and the text is 360 − 28 − 14 = 318
    // wide. The height is 24, plus the status, the spacing and the reply.
    const int inner = std::max(1, width - 2 * cardH - indent);
    return 2 * cardV + lineOrFont(status_, inner) + static_cast<int>(model_.spacing) +
           lineOrFont(reply_, inner);
}

QSize AvailabilityCardView::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 360;
    return {width, heightForWidth(width)};
}

void AvailabilityCardView::placeChildren() {
    const int indent = dotSide + static_cast<int>(model_.dotSpacing);
    const int inner = std::max(1, width() - 2 * cardH - indent);
    const int statusHeight = lineOrFont(status_, inner);
    status_->setGeometry(
        inLayoutDirection(*this, QRect(cardH + indent, cardV, inner, statusHeight)));
    reply_->setGeometry(inLayoutDirection(
        *this, QRect(cardH + indent, cardV + statusHeight + static_cast<int>(model_.spacing), inner,
                     lineOrFont(reply_, inner))));
}

void AvailabilityCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), toQColor(model_.background));
    painter.setPen(QPen(toQColor(model_.border), 1));
    // Inset by half a pixel so the 1-pixel pen falls on pixel centres inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(model_.dot));
    // The dot's vertical centre is the middle of the status block as placed, measured at the
    // status's current width; horizontally it sits just after the card's side margin.
    const double centreY = status_->geometry().top() + lineOrFont(status_, status_->width()) / 2.0;
    paintFromLeadingEdge(painter, *this);
    painter.drawEllipse(QPointF(cardH + dotSide / 2.0, centreY), dotSide / 2.0, dotSide / 2.0);
}

SupportBannerView::SupportBannerView(const std::string& text, const VelmoraFontSpec& font,
                                     VelmoraColor color, QWidget* parent)
    : HandPlacedRow(parent), label_(makeQtChild<TextBlockView>(this)), color_(toQColor(color)) {
    setObjectName("velmora.widget.support");
    setAccessibleName(accessibleText(toQString(text)));
    // Its badge and text are its name: read once, as one label.
    readAsOneElement(*this, QAccessible::StaticText);
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    label_->apply(toQString(text), toQFont(font), color_, 0);
}

int SupportBannerView::heightForWidth(int width) const {
    // The banner has no padding: its height is the taller of the glyph and the label.
    return std::max(glyphSide, label_->heightForWidth(std::max(1, width - glyphSide - glyphGap)));
}

QSize SupportBannerView::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 360;
    return {width, heightForWidth(width)};
}

void SupportBannerView::placeChildren() {
    const int labelWidth = std::max(1, width() - glyphSide - glyphGap);
    const int labelHeight = label_->heightForWidth(labelWidth);
    // The label is centred in the banner's actual height, which may exceed the label's when the
    // glyph is taller.
    label_->setGeometry(inLayoutDirection(
        *this, QRect(glyphSide + glyphGap, (height() - labelHeight) / 2, labelWidth, labelHeight)));
}

void SupportBannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, 1.4));
    painter.setBrush(Qt::NoBrush);
    paintFromLeadingEdge(painter, *this);
    // The badge lies in a 16-unit box centred vertically: a head of radius 3.2 centred 5 below the
    // box top, and a shoulder curve from x 2 to x 14 along the box's lower edge.
    const double top = (height() - glyphSide) / 2.0;
    painter.drawEllipse(QPointF(8, top + 5), 3.2, 3.2);
    QPainterPath shoulders;
    shoulders.moveTo(2, top + 15);
    shoulders.cubicTo(2, top + 9.5, 14, top + 9.5, 14, top + 15);
    painter.drawPath(shoulders);
}

} // namespace velmora::detail
