#include "platform/text/emoji_stand_ins.hpp"

#include <QTextLine>

#include <algorithm>

namespace velmora::detail {

namespace {

/// A stand-in is word joiners closed by a zero-width space: no ink and no width in any font,
/// neutral between writing directions, no line break inside and one after. Every unit is a
/// cluster of its own, and letter spacing, added once per cluster, gives it the emoji's width.
constexpr char16_t kJoiner = 0x2060;
constexpr char16_t kBreak = 0x200B;

/// Stand-ins of one format: an item of its own that Qt shapes when a line reaches it. Bounded so
/// that a long run of emoji is shaped a line's worth at a time.
constexpr int kLongestItem = 64;

QTextLayout::FormatRange standInFormat(int start, int length, double spacing) {
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = length;
    range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    range.format.setFontLetterSpacing(spacing);
    range.format.setForeground(Qt::transparent);
    return range;
}

} // namespace

EmojiStandIns emojiStandIns(const QString& text, const QFont& font) {
    EmojiStandIns standIns{.text = text, .emoji = emojiSequences(text), .formats = {}};
    if (standIns.emoji.empty())
        return standIns;
    const double cell = EmojiPictures::instance().cellWidth(font);
    QChar* units = standIns.text.data();
    for (const TextRun& emoji : standIns.emoji) {
        for (int i = 0; i + 1 < emoji.length; ++i)
            units[emoji.start + i] = QChar(kJoiner);
        units[emoji.start + emoji.length - 1] = QChar(kBreak);
        const double spacing = cell / emoji.length;
        QTextLayout::FormatRange* last =
            standIns.formats.isEmpty() ? nullptr : &standIns.formats.last();
        if (last && last->start + last->length == emoji.start &&
            last->format.fontLetterSpacing() == spacing &&
            last->length + emoji.length <= kLongestItem) {
            last->length += emoji.length;
        } else {
            standIns.formats.append(standInFormat(emoji.start, emoji.length, spacing));
        }
    }
    return standIns;
}

std::vector<PlacedEmoji> placeEmoji(const QTextLine& line, const EmojiStandIns& standIns,
                                    double cell) {
    std::vector<PlacedEmoji> placed;
    const int start = line.textStart();
    const int end = start + line.textLength();
    auto emoji = std::lower_bound(standIns.emoji.cbegin(), standIns.emoji.cend(), start,
                                  [](const TextRun& run, int at) { return run.start < at; });
    for (; emoji != standIns.emoji.cend() && emoji->start < end; ++emoji) {
        // The cell starts at the stand-in's leading edge and runs the way the line does.
        const double leading = line.cursorToX(emoji->start);
        const double trailing = line.cursorToX(emoji->start, QTextLine::Trailing);
        const double x = trailing >= leading ? leading : leading - cell;
        placed.push_back({x, static_cast<std::size_t>(emoji - standIns.emoji.cbegin())});
    }
    return placed;
}

bool paintEmoji(QPainter& painter, const QPointF& origin, const std::vector<PlacedEmoji>& placed,
                const EmojiStandIns& standIns, const QString& text,
                const EmojiPictures::Style& style) {
    bool all = true;
    EmojiPictures& pictures = EmojiPictures::instance();
    for (const PlacedEmoji& emoji : placed) {
        const TextRun& run = standIns.emoji[emoji.index];
        all = pictures.paint(painter, origin.x() + emoji.x, origin.y(),
                             QStringView(text).mid(run.start, run.length), style) &&
              all;
    }
    return all;
}

} // namespace velmora::detail
