#include "views/calendar/centred_label.hpp"

#include "platform/size_policy.hpp"
#include "views/shared/fitted_font.hpp"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {

/// The box that `line`'s glyphs cover when painted, in the layout's coordinates.
QRectF inkOf(const QTextLine& line) {
    QRectF ink;
    for (const QGlyphRun& run : line.glyphRuns())
        ink |= run.boundingRect();
    return ink;
}

/// Lays out `layout`'s text in lines of `width` in `wrap` mode, the glyphs of each centred in
/// it; returns whether every line's glyphs fit the width.
bool layOutLines(QTextLayout& layout, double width, QTextOption::WrapMode wrap) {
    QTextOption option(Qt::AlignAbsolute | Qt::AlignLeft);
    option.setWrapMode(wrap);
    // The text's own direction, whatever the layout's: a name or title of a left-to-right
    // language keeps its trailing full stop at its end in a right-to-left layout.
    option.setTextDirection(layout.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    bool fits = true;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        const QRectF ink = inkOf(line);
        fits = fits && ink.width() <= width;
        line.setPosition(QPointF((width - ink.width()) / 2 - ink.left(), y));
        y += line.height();
    }
    layout.endLayout();
    return fits;
}

/// Lays out `layout`'s text centred in `width`; returns the lines' height. The text takes one
/// line when its glyphs fit, even where the advance of its last letter reaches a little past
/// them; otherwise it wraps at word boundaries, and only when the glyphs of one word are wider
/// than the width, inside words too.
double layOutCentred(QTextLayout& layout, double width) {
    width = std::max(1.0, width);
    if (!layOutLines(layout, width, QTextOption::NoWrap) &&
        !layOutLines(layout, width, QTextOption::WordWrap))
        layOutLines(layout, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
    const int count = layout.lineCount();
    return count == 0 ? 0 : layout.lineAt(count - 1).rect().bottom();
}

/// Whether `text`'s glyphs fit `width` on one line.
bool fitsOnOneLine(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    return layOutLines(layout, std::max(1.0, width), QTextOption::NoWrap);
}

} // namespace

CentredLabel::CentredLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
}

QSize CentredLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(metrics.height()))};
}

QSize CentredLabel::minimumSizeHint() const {
    // Any width will do: the text wraps, inside words where it must. A row that cannot give it
    // the font's widest glyph (the month title between its chevrons in a narrow bubble at a large
    // text size) then asks its height at the width it gives.
    return {0, static_cast<int>(std::ceil(QFontMetricsF(font()).height()))};
}

void CentredLabel::setNarrowText(const QString& narrow) {
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    updateGeometry();
    update();
}

void CentredLabel::setShowsNarrow(bool narrow) {
    if (narrow == showsNarrow_)
        return;
    showsNarrow_ = narrow;
    update();
}

bool CentredLabel::textFits(int width) const {
    return text().isEmpty() || fitsOnOneLine(text(), font(), width);
}

QString CentredLabel::shownText(int width) const {
    if (narrow_.isEmpty() || (!showsNarrow_ && textFits(width)))
        return text();
    return narrow_;
}

void CentredLabel::setGroupFont(const std::optional<QFont>& font) {
    if (font == groupFont_)
        return;
    groupFont_ = font;
    updateGeometry();
    update();
}

QFont CentredLabel::fontAt(int width) const {
    if (groupFont_)
        return *groupFont_;
    // A word too long for the room takes smaller type before it breaks (a long month name
    // between the chevrons of a narrow bubble); the glyphs' ink may reach a little past their
    // advances.
    return fittedFont(shownText(width), font(), width - 2);
}

int CentredLabel::heightForWidth(int width) const {
    if (text().isEmpty())
        return static_cast<int>(std::ceil(QFontMetricsF(font()).height()));
    QTextLayout layout(shownText(width), fontAt(width));
    return static_cast<int>(std::ceil(layOutCentred(layout, width)));
}

double CentredLabel::layOutToPaint(QTextLayout& layout) const {
    const double height = layOutCentred(layout, width());
    return std::max(0.0, (this->height() - height) / 2);
}

std::vector<QRectF> CentredLabel::paintedLines() const {
    std::vector<QRectF> lines;
    if (text().isEmpty())
        return lines;
    QTextLayout layout(shownText(width()), fontAt(width()));
    const double top = layOutToPaint(layout);
    for (int i = 0; i < layout.lineCount(); ++i)
        lines.push_back(inkOf(layout.lineAt(i)).translated(0, top));
    return lines;
}

void CentredLabel::paintEvent(QPaintEvent*) {
    if (text().isEmpty())
        return;
    QTextLayout layout(shownText(width()), fontAt(width()));
    const double top = layOutToPaint(layout);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(0, top));
}

} // namespace velmora::detail
