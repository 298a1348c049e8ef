#include "views/shared/line_height_text.hpp"

#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/fitted_font.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

VelmoraLineHeightText::VelmoraLineHeightText(const LineHeightTextModel& model, const QFont& font,
                                             QWidget* parent)
    : QWidget(parent) {
    if (model.accessibilityIdentifier)
        setObjectName(toQString(*model.accessibilityIdentifier));
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    apply(model, font);
}

void VelmoraLineHeightText::apply(const LineHeightTextModel& model, const QFont& font) {
    model_ = model;
    const QString text = toQString(model.text);
    block_.setText(boundedText(text, text_bounds::titleCharacters));
    block_.setLayoutDirection(layoutDirection());
    font_ = font;
    setFont(font);
    block_.setColor(toQColor(model.color));
    const double fontLineHeight = QFontMetricsF(font).height();
    // Lines lower than the font's own hang its descenders below the last one: the widget keeps
    // that room, so they are not cut.
    overhang_ = static_cast<int>(std::ceil(std::max(0.0, (fontLineHeight - model.lineHeight) / 2)));
    widestWord_ = widestUnbreakable(block_.text(), font);
    block_.setFont(font);
    block_.setMetrics({.lineHeight = model.lineHeight,
                       .glyphOffset = lineHeightBaselineOffset(model.lineHeight, fontLineHeight),
                       .lineSpacing = 0});
    // The text is also what assistive technology reads as the element's value.
    setAccessibleName(accessibleText(text));
    updateGeometry();
    update();
}

void VelmoraLineHeightText::setBlockFont(const QFont& font) const {
    if (font == block_.font())
        return;
    block_.setFont(font);
    block_.setMetrics(
        {.lineHeight = model_.lineHeight,
         .glyphOffset = lineHeightBaselineOffset(model_.lineHeight, QFontMetricsF(font).height()),
         .lineSpacing = 0});
}

QSizeF VelmoraLineHeightText::layOut(double wrap) const {
    // A word wider than the line takes smaller type before it breaks inside; the lines keep
    // their height.
    setBlockFont(widestWord_ > wrap ? fittedFont(block_.text(), font_, wrap) : font_);
    return block_.layout(wrap);
}

double VelmoraLineHeightText::wrapWidth(double width) const {
    return model_.preferredMaxWidth > 0 ? std::min(width, model_.preferredMaxWidth) : width;
}

QSize VelmoraLineHeightText::sizeHint() const {
    const double width = model_.preferredMaxWidth > 0 ? model_.preferredMaxWidth : 320;
    const QSizeF size = layOut(width);
    return {static_cast<int>(std::ceil(size.width())), withOverhang(size.height())};
}

QSize VelmoraLineHeightText::minimumSizeHint() const {
    return {0, heightForWidth(width())};
}

int VelmoraLineHeightText::heightForWidth(int width) const {
    return withOverhang(layOut(wrapWidth(width)).height());
}

int VelmoraLineHeightText::withOverhang(double linesHeight) const {
    const int height = static_cast<int>(std::ceil(linesHeight));
    return height > 0 ? height + overhang_ : 0;
}

int VelmoraLineHeightText::lineCount() const {
    layOut(wrapWidth(width()));
    return static_cast<int>(block_.lineRanges().size());
}

void VelmoraLineHeightText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // Lines broken the other way may be more or fewer.
        block_.setLayoutDirection(layoutDirection());
        updateGeometry();
        update();
    }
}

void VelmoraLineHeightText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double wrap = wrapWidth(width());
    layOut(wrap);
    // Wrapped narrower than the widget, the lines keep to its leading edge.
    block_.paint(painter, {layoutDirection() == Qt::RightToLeft ? width() - wrap : 0, 0});
}

} // namespace velmora::detail
