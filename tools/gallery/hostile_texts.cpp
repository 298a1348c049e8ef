/*
 * Builds UTF-8 test strings that stress text layout. hostileText picks a shape and emits roughly
 * the requested number of code points, encoding each one through appendUtf8. mark and emoji cycle
 * through fixed code point ranges. hostileShapes lists every shape with a label for tests, and
 * withControlCharacters wraps two strings in terminal escape and control bytes.
 */
#include "hostile_texts.hpp"

namespace velmora::fixtures {

namespace {

// Standard UTF-8 by range: one byte below 0x80, two below 0x800, three below 0x10000, four
// otherwise. For example, U+0301 becomes 0xC0|0x0C = 0xCC followed by 0x80|0x01 = 0x81.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// The combining diacritical marks block, one after another.
char32_t mark(std::size_t index) {
    // Wraps every 0x70 indices: index 1 gives U+0301, and index 0x70 gives U+0300 again.
    return static_cast<char32_t>(0x0300 + index % 0x70);
}

/// Faces and people that join into sequences.
char32_t emoji(std::size_t index) {
    static constexpr char32_t faces[] = {0x1F469, 0x1F468, 0x1F467, 0x1F466,
                                         0x1F600, 0x1F60D, 0x1F44D, 0x2764};
    // Index 8 wraps back to the first entry. The last entry lies below 0x10000, so it encodes in
    // three bytes, not four.
    return faces[index % std::size(faces)];
}

} // namespace

const std::vector<HostileText>& hostileShapes() {
    // Built once on the first call; every later call returns the same vector.
    static const std::vector<HostileText> shapes = {
        {HostileShape::stackedMarks, "stacked_marks"},
        {HostileShape::markGraphemes, "mark_graphemes"},
        {HostileShape::joinedEmoji, "joined_emoji"},
        {HostileShape::emojiRun, "emoji_run"},
        {HostileShape::colourEmojiRun, "colour_emoji_run"},
    };
    return shapes;
}

std::string hostileText(HostileShape shape, std::size_t codePoints) {
    std::string text;
    // Four bytes is the longest UTF-8 encoding, so this is enough for codePoints code points.
    // joinedEmoji can end up to two code points past codePoints, because a joiner, its emoji and
    // the trailing space are appended without rechecking the count.
    text.reserve(codePoints * 4);
    std::size_t count = 0;
    switch (shape) {
    case HostileShape::stackedMarks:
        // Appended even when codePoints is 0, so this shape always yields at least one code point.
        appendUtf8(text, U'Z');
        for (count = 1; count < codePoints; ++count)
            appendUtf8(text, mark(count));
        break;
    case HostileShape::markGraphemes:
        while (count < codePoints) {
            // The base letter advances every 10,000 code points: count 0 gives 'A', count 10,000
            // gives 'B', and it wraps after 'Z'.
            appendUtf8(text, U'A' + static_cast<char32_t>(count / 10'000 % 26));
            ++count;
            // Marks start at i = 1, so each grapheme is its base plus up to 9,999 marks, 10,000 in
            // all. This keeps the next base at a multiple of 10,000.
            for (std::size_t i = 1; i < 10'000 && count < codePoints; ++i, ++count)
                appendUtf8(text, mark(i));
        }
        break;
    case HostileShape::joinedEmoji:
        while (count < codePoints) {
            for (std::size_t i = 0; i < 300 && count < codePoints; ++i) {
                if (i > 0) {
                    // U+200D goes only between emoji, never before the first, and counts as its
                    // own code point.
                    appendUtf8(text, 0x200D);
                    ++count;
                }
                appendUtf8(text, emoji(i));
                ++count;
            }
            // The space ends each chain's grapheme. It is appended even when the chain has already
            // reached codePoints.
            appendUtf8(text, U' ');
            ++count;
        }
        break;
    case HostileShape::emojiRun:
        for (; count < codePoints; ++count)
            appendUtf8(text, 0x1F600 + static_cast<char32_t>(count % 0x50));
        break;
    case HostileShape::colourEmojiRun:
        for (; count < codePoints; ++count)
            appendUtf8(text, 0x1F980 + static_cast<char32_t>(count % 0x50));
        break;
    }
    return text;
}

std::string withControlCharacters(std::string_view first, std::string_view second) {
    std::string text = "\x1b[1;31m";
    text += first;
    // The NUL needs a std::string of explicit length 1, since a plain "\0" literal would end at
    // once. The literal is split so the hex escape stops before "2J" instead of swallowing the
    // "2".
    text += std::string("\0", 1) + "\x1b]0;owned\x07\n\xC2\x9B"
                                   "2J\x07";
    text += second;
    text += "\x1b[0m\r\n";
    return text;
}

} // namespace velmora::fixtures
