#pragma once

#include <QFont>
#include <QString>

namespace velmora::detail {

/// The smallest type, in pixels, a label shrinks to so that its words show whole: below it a word
/// still too long for its room breaks inside instead.
constexpr double kSmallestFittedPixelSize = 8;

/// The pixel size `font` is drawn at.
double pixelSizeOf(const QFont& font);

/// The width of the widest stretch of `text` that no line may break (a word, with the punctuation
/// that clings to it) in `font`.
double widestUnbreakable(const QString& text, const QFont& font);

/// `font` shrunk just enough that every word of `text` fits `width` on a line of its own, but never
/// below `kSmallestFittedPixelSize` (nor larger than it is): a label too long for its share takes
/// smaller type before a word of it breaks inside. Where the words already fit, or a word would
/// not fit even in the smallest type (and so breaks inside anyway), `font` itself.
QFont fittedFont(const QString& text, const QFont& font, double width);

} // namespace velmora::detail
