#pragma once

#include "platform/text/emoji_pictures.hpp"
#include "platform/text/emoji_runs.hpp"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <vector>

class QPainter;
class QTextLine;

namespace velmora::detail {

/// A text laid out with a stand-in for each of its emoji, so that Qt shapes no emoji: each is
/// drawn from its picture (`EmojiPictures`) in the place its stand-in takes. A stand-in has the
/// emoji's length in UTF-16 units, so positions in the laid-out text are those of the text; it
/// takes an emoji's width, draws no ink, lets a line break after it and is neutral between
/// writing directions, as the emoji is.
struct EmojiStandIns {
    /// The text to lay out.
    QString text;
    /// The emoji of the text, in order.
    std::vector<TextRun> emoji;
    /// Formats giving the stand-ins their width and no ink; none when the text has no emoji.
    QList<QTextLayout::FormatRange> formats;
};

/// `text` with its emoji (see `emojiSequences`) replaced by stand-ins for `font`.
EmojiStandIns emojiStandIns(const QString& text, const QFont& font);

/// An emoji placed on a line: the left edge of its cell, from the line's left, and which one.
struct PlacedEmoji {
    double x = 0;
    std::size_t index = 0;
};

/// Where `line` of a layout of `standIns.text` shows its emoji, in cells `cell` wide.
std::vector<PlacedEmoji> placeEmoji(const QTextLine& line, const EmojiStandIns& standIns,
                                    double cell);

/// Paints the emoji placed on a line whose left edge and baseline are at `origin`, taking their
/// sequences from `text`. False when some picture is not made yet (see `EmojiPictures::paint`).
bool paintEmoji(QPainter& painter, const QPointF& origin, const std::vector<PlacedEmoji>& placed,
                const EmojiStandIns& standIns, const QString& text,
                const EmojiPictures::Style& style);

} // namespace velmora::detail
