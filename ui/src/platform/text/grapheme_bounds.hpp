#pragma once

#include <QString>
#include <QStringView>

namespace velmora::detail {

namespace grapheme_bounds {
/// Code points of one grapheme that are laid out: more than any letter with its marks or any
/// emoji sequence carries, few enough that a grapheme of thousands of marks or of emoji joined
/// by zero-width joiners costs what an ordinary one does.
constexpr int codePoints = 32;
/// Pictographs of one grapheme that are laid out: a real emoji sequence joins at most four (a
/// family, a couple with a kiss), each with its skin tone and presentation selector; a longer
/// chain of emoji joined by zero-width joiners keeps its first four. Each is a colour glyph,
/// far dearer to shape and draw than a letter.
constexpr int joinedEmoji = 4;
/// Characters of a budget per colour emoji a prefix keeps: an emoji is wider than a letter
/// (fewer fit on a line) and far dearer to shape and draw.
constexpr int charactersPerEmoji = 24;
/// Colour emoji a prefix keeps at least, however small its budget.
constexpr int minimumEmoji = 16;
} // namespace grapheme_bounds

/// `text` with every grapheme of more than `grapheme_bounds::codePoints` code points, or of more
/// than `grapheme_bounds::joinedEmoji` pictographs, cut to its first ones (a cut chain of emoji
/// ends before the joiner of the first one left out); everything else is kept as it is. Time linear
/// in the text; a text in which no grapheme can be that long is returned at once.
QString withBoundedGraphemes(const QString& text);

/// A prefix of a text for display, graphemes bounded as in `withBoundedGraphemes`.
struct GraphemePrefix {
    QString text;
    /// Graphemes of the text were left out (not counting code points of a cut grapheme).
    bool cut = false;
};

/// The longest prefix of `text` of at most `maxCharacters` graphemes, of which at most
/// `maxCharacters / grapheme_bounds::charactersPerEmoji` (and no fewer than
/// `grapheme_bounds::minimumEmoji`) colour emoji, and of at most `maxUnits` UTF-16 units once
/// graphemes are bounded. Only the prefix and the grapheme it ends in are looked at.
GraphemePrefix graphemePrefix(QStringView text, int maxCharacters, int maxUnits);

} // namespace velmora::detail
