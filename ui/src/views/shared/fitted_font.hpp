#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace velmora::detail {

/// The smallest type, in pixels, any text a visitor reads is drawn at: a label shrinks to it so
/// that its words show whole, and past it a word still too long for its room breaks inside (or a
/// one-line label ends in an ellipsis) instead.
constexpr double kSmallestFittedPixelSize = 11;

/// The pixel size `font` is drawn at, fractions included.
double pixelSizeOf(const QFont& font);

/// `font` drawn at `pixels`, in the unit it is given in.
QFont fontAtPixelSize(const QFont& font, double pixels);

/// The width of the widest stretch of `text` that no line may break (a word, with the punctuation
/// that clings to it) in `font`.
double widestUnbreakable(const QString& text, const QFont& font);

/// `font` shrunk just enough that every word of `text` fits `width` on a line of its own, but never
/// below `kSmallestFittedPixelSize` (nor larger than it is): a label too long for its share takes
/// smaller type before a word of it breaks inside. Where the words already fit, `font` itself;
/// where a word would not fit even in the smallest type, the smallest type, so that only that
/// word breaks (or is elided) and the others stay whole.
QFont fittedFont(const QString& text, const QFont& font, double width);

/// The one type a group of texts that stand together (the tabs, a row of weekday names, the
/// buttons of one decision) shows in, each text in a room `width` wide: the smallest any of them
/// needs, not below the floor, so that they read alike.
QFont fittedFont(const QStringList& texts, const QFont& font, double width);

/// Whether every word of `text` fits `width` in `font`.
bool wordsFit(const QString& text, const QFont& font, double width);

} // namespace velmora::detail
