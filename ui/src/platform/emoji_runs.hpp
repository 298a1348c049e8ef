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
};

/// The runs of `text` drawn from colour emoji (a pictograph or a flag with what joins, modifies
/// or tags it), when the text holds at least `minimumEmoji` of them; none otherwise. Runs less
/// than `gap` units apart are one run, so that letters and emoji taking turns cost a few runs,
/// not one per emoji; a run longer than `longest` units is split where an emoji sequence starts,
/// never inside one. An ordinary text costs one pass over its code units.
std::vector<TextRun> colourEmojiRuns(QStringView text, int minimumEmoji, int gap, int longest);

} // namespace velmora::detail
