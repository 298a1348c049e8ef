/*
 * Lays out one line of text so that all its digits have equal advances, and then measures, paints
 * and locates those digits. The constructor does all the work: it finds the widest digit advance,
 * gives each digit absolute letter spacing equal to the shortfall, and lays the text out as one
 * unwrapped line. width, paint and digitCells only read that first laid-out line and return zero,
 * nothing or an empty list when there is no line.
 */
#include "views/commerce/tabular_digits.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velmora::detail {

TabularDigitsLine::TabularDigitsLine(const QString& text, const QFont& font)
    : layout_(std::make_unique<QTextLayout>(text, font)) {
    // Qt has no switch for a font's tabular figures: each digit gets the letter spacing that
    // makes its advance the widest digit's.
    const QFontMetricsF metrics(font);
    // The widest advance covers both the digits that occur in the text (which may be non-ASCII
    // digits) and ASCII 0-9. This way ASCII columns line up even between lines that use different
    // digits.
    double widest = 0;
    for (const QChar c : text)
        if (c.isDigit())
            widest = std::max(widest, metrics.horizontalAdvance(c));
    for (char c = '0'; c <= '9'; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
    QList<QTextLayout::FormatRange> ranges;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isDigit())
            continue;
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(i);
        range.length = 1;
        range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // If '1' advances 5 and the widest digit advances 7, then '1' gets 2 of extra spacing and
        // the widest digit gets 0.
        range.format.setFontLetterSpacing(widest - metrics.horizontalAdvance(text[i]));
        ranges.push_back(range);
    }
    layout_->setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // The direction comes from the text itself, so right-to-left text lays its runs out from the
    // right.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout_->setTextOption(option);
    // With NoWrap set, the whole text goes into this single line. If no line can be created,
    // lineCount stays 0, which the other methods check for.
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout_->endLayout();
}

TabularDigitsLine::~TabularDigitsLine() = default;

double TabularDigitsLine::width() const {
    return layout_->lineCount() > 0 ? layout_->lineAt(0).naturalTextWidth() : 0;
}

void TabularDigitsLine::paint(QPainter& painter, const QRectF& box) const {
    if (layout_->lineCount() == 0)
        return;
    const QTextLine line = layout_->lineAt(0);
    layout_->draw(&painter, QPointF(box.left() - line.naturalTextRect().left(),
                                    box.top() + (box.height() - line.height()) / 2));
}

std::vector<std::pair<double, double>> TabularDigitsLine::digitCells() const {
    std::vector<std::pair<double, double>> cells;
    if (layout_->lineCount() == 0)
        return cells;
    const QTextLine line = layout_->lineAt(0);
    const QString& text = layout_->text();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].isDigit()) {
            const double start = line.cursorToX(static_cast<int>(i));
            const double end = line.cursorToX(static_cast<int>(i + 1));
            // In right-to-left runs the cursor for i + 1 lies left of the one for i. min and abs
            // turn start 30, end 22 into the cell (22, 8).
            cells.emplace_back(std::min(start, end), std::abs(end - start));
        }
    return cells;
}

} // namespace velmora::detail
