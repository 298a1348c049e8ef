#include "views/shared/fitted_font.hpp"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

double pixelSizeOf(const QFont& font) {
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return QFontInfo(font).pixelSize();
}

double widestUnbreakable(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = breaks.toNextBoundary();
        if (end < 0)
            end = text.size();
        widest =
            std::max(widest, metrics.horizontalAdvance(text.mid(start, end - start).trimmed()));
        start = end;
    }
    return widest;
}

namespace {

/// `font` at `scale` times its size.
QFont scaledFont(const QFont& font, double scale) {
    QFont scaled = font;
    if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * scale);
    else
        scaled.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * scale))));
    return scaled;
}

} // namespace

QFont fittedFont(const QString& text, const QFont& font, double width) {
    const double widest = widestUnbreakable(text, font);
    if (widest <= width || widest <= 0 || width <= 0)
        return font;
    const double size = pixelSizeOf(font);
    if (size <= kSmallestFittedPixelSize)
        return font;
    const double floor = kSmallestFittedPixelSize / size;
    // Aims a pixel inside the room, which a layout's own rounding of advances may take.
    const double room = width - 1;
    // Advances do not scale exactly with the size (hinting): a few steps down from the estimate.
    double scale = std::max(floor, room / widest);
    QFont fitted = scaledFont(font, scale);
    for (int step = 0; step < 8 && scale > floor && widestUnbreakable(text, fitted) > room;
         ++step) {
        scale = std::max(floor, scale * 0.97);
        fitted = scaledFont(font, scale);
    }
    // A word too long for the room even in the smallest type (a number of hundreds of digits)
    // breaks inside whatever the size: it keeps the text's own.
    return widestUnbreakable(text, fitted) <= room ? fitted : font;
}

} // namespace velmora::detail
