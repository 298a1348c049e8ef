#pragma once

#include <QStringView>

#include <vector>

namespace velmora::detail {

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
