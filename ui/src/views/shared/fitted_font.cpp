#include "views/shared/fitted_font.hpp"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

double pixelSizeOf(const QFont& font) {
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // A point size becomes pixels at the resolution fonts without a device are shaped at.
    if (font.pointSizeF() > 0) {
        const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::primaryScreen()
                                    : nullptr;
        const double dpi = screen ? std::round(screen->logicalDotsPerInchY()) : 96;
        return font.pointSizeF() * dpi / 72;
    }
    return QFontInfo(font).pixelSize();
}

QFont fontAtPixelSize(const QFont& font, double pixels) {
    QFont sized = font;
    if (font.pixelSize() > 0) {
        sized.setPixelSize(std::max(1, static_cast<int>(std::floor(pixels))));
        return sized;
    }
    const double size = pixelSizeOf(font);
    if (size > 0 && font.pointSizeF() > 0)
        sized.setPointSizeF(font.pointSizeF() * pixels / size);
    return sized;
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

bool wordsFit(const QString& text, const QFont& font, double width) {
    return widestUnbreakable(text, font) <= width;
}

QFont fittedFont(const QString& text, const QFont& font, double width) {
    const double widest = widestUnbreakable(text, font);
    if (widest <= width || widest <= 0 || width <= 0)
        return font;
    const double size = pixelSizeOf(font);
    if (size <= kSmallestFittedPixelSize)
        return font;
    // Aims a pixel inside the room, which a layout's own rounding of advances may take.
    const double room = width - 1;
    // Advances do not scale exactly with the size (hinting): a few steps down from the estimate.
    double pixels = std::max(kSmallestFittedPixelSize, size * room / widest);
    QFont fitted = fontAtPixelSize(font, pixels);
    for (int step = 0;
         step < 8 && pixels > kSmallestFittedPixelSize && widestUnbreakable(text, fitted) > room;
         ++step) {
        pixels = std::max(kSmallestFittedPixelSize, pixels * 0.97);
        fitted = fontAtPixelSize(font, pixels);
    }
    // A word too long for the room even in the smallest type breaks inside (or is elided) there:
    // the others stay whole beside it, in the smallest type too.
    return fitted;
}

QFont fittedFont(const QStringList& texts, const QFont& font, double width) {
    // The group's widest word decides: the texts' words, side by side, are the group's.
    return fittedFont(texts.join(QLatin1Char(' ')), font, width);
}

} // namespace velmora::detail
