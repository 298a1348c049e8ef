#include "platform/qt_conversions.hpp"

#include "velmora/ui/widget_font.hpp"

#include <QFontDatabase>

namespace velmora::detail {

QColor toQColor(VelmoraColor color) {
    return QColor(color.red, color.green, color.blue, color.alpha);
}

namespace {

QFont::Weight toQWeight(VelmoraFontWeight weight) {
    switch (weight) {
    case VelmoraFontWeight::regular:
        return QFont::Normal;
    case VelmoraFontWeight::medium:
        return QFont::Medium;
    case VelmoraFontWeight::semibold:
        return QFont::DemiBold;
    case VelmoraFontWeight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

} // namespace

QFont toQFont(const VelmoraFontSpec& spec) {
    const std::optional<QFont::Weight> weight =
        spec.weight ? std::optional(toQWeight(*spec.weight)) : std::nullopt;
    // The font spec's size already holds the text scale.
    QFont font = spec.bundledFamily
                     ? VelmoraWidgetFont::custom(spec.pointSize, VelmoraTextStyle::body, weight)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!spec.bundledFamily) {
        // Design points are device-independent pixels, not typographic points.
        font.setPixelSize(1); // clears a point size the system font may carry
        font.setPointSizeF(spec.pointSize * 72.0 / 96.0);
        if (weight)
            font.setWeight(*weight);
    }
    font.setItalic(spec.italic);
    return font;
}

} // namespace velmora::detail
