/*
 * Paints a plain-text label as centred, wrapped lines using a QTextLayout instead of QLabel's own
 * drawing. heightForWidth and paintEvent lay the text out through the same helper, so the height
 * that is measured matches the lines that are drawn. The size hints are based on a single line of
 * text.
 */
#include "views/calendar/month_title.hpp"

#include "platform/size_policy.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {

/// Lays out `layout`'s text in lines of `width`, each centred; returns the lines' height.
double layOutCentred(QTextLayout& layout, double width, Qt::LayoutDirection direction) {
    QTextOption option(Qt::AlignHCenter);
    // Breaking inside a word, when the word itself does not fit, keeps every character on screen.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width is kept at least 1 so that a zero or negative width still gives lines that
        // advance through the text.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

MonthTitleLabel::MonthTitleLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
}

// The preferred size is the whole text on one line, rounded up to whole pixels.
QSize MonthTitleLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(metrics.height()))};
}

// maxWidth is the widest glyph in the font, so the label can shrink to one character per line.
QSize MonthTitleLabel::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.maxWidth())),
            static_cast<int>(std::ceil(metrics.height()))};
}

int MonthTitleLabel::heightForWidth(int width) const {
    // Empty text still reserves one line's height, keeping the header's height steady while it has
    // no title.
    if (text().isEmpty())
        return static_cast<int>(std::ceil(QFontMetricsF(font()).height()));
    QTextLayout layout(text(), font());
    return static_cast<int>(std::ceil(layOutCentred(layout, width, layoutDirection())));
}

void MonthTitleLabel::paintEvent(QPaintEvent*) {
    if (text().isEmpty())
        return;
    QTextLayout layout(text(), font());
    const double height = layOutCentred(layout, width(), layoutDirection());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // The lines are centred vertically; when they are taller than the widget, the offset is
    // clamped to 0 so drawing starts at the top.
    layout.draw(&painter, QPointF(0, std::max(0.0, (this->height() - height) / 2)));
}

} // namespace velmora::detail
