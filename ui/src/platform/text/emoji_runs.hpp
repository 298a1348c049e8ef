#pragma once

#include <QStringView>

#include <vector>

namespace velmora::detail {

/// The code point that starts at `index` of `text` (a lone surrogate stands for itself).
char32_t codePointAt(QStringView text, qsizetype index);
/// UTF-16 units of a code point.
inline int unitsOf(char32_t c) {
    return c > 0xFFFF ? 2 : 1;
}
/// A pictograph: what an emoji, alone or joined into a sequence, is drawn from.
bool isPictograph(char32_t c);
/// One of the two letters of a flag.
bool isRegionalIndicator(char32_t c);

/// A range of a text in UTF-16 units.
struct TextRun {
    int start = 0;
    int length = 0;

    bool operator==(const TextRun&) const = default;
};

/// The emoji of `text` shown as pictures, in order: a pictograph with emoji presentation (its
/// own, or asked for with a presentation selector or a skin tone), a flag, or pictographs joined
/// into one sequence, each with what joins, modifies or tags it. A pictograph meant as text (a
/// copyright sign, a heart without a selector) and a keycap are left to the text's font. An
/// ordinary text costs one pass over its code units.
std::vector<TextRun> emojiSequences(QStringView text);

} // namespace velmora::detail
