#include "platform/text/emoji_runs.hpp"

#include <unicode/uchar.h>

namespace velmora::detail {

namespace {

/// Whether a code unit may belong to a colour emoji: a surrogate (most emoji lie beyond the
/// basic plane) or the symbol blocks of the basic plane that hold pictographs.
bool mayBeEmoji(char16_t unit) {
    return (unit >= 0xD800 && unit <= 0xDFFF) || (unit >= 0x2000 && unit <= 0x2BFF) ||
           unit == 0x00A9 || unit == 0x00AE || (unit >= 0x3030 && unit <= 0x3299);
}

bool startsEmoji(char32_t c) {
    return isPictograph(c) || isRegionalIndicator(c);
}

bool hasEmojiPresentation(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
}

bool isEmojiModifier(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER);
}

} // namespace

char32_t codePointAt(QStringView text, qsizetype index) {
    const QChar high = text[index];
    if (high.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(high, text[index + 1]);
    return high.unicode();
}

bool isPictograph(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

bool isRegionalIndicator(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_REGIONAL_INDICATOR);
}

std::vector<TextRun> emojiSequences(QStringView text) {
    bool candidates = false;
    for (const QChar unit : text)
        candidates = candidates || mayBeEmoji(unit.unicode());
    if (!candidates)
        return {};
    std::vector<TextRun> found;
    const auto size = static_cast<int>(text.size());
    for (int at = 0; at < size;) {
        const char32_t first = codePointAt(text, at);
        const int start = at;
        at += unitsOf(first);
        if (!startsEmoji(first))
            continue;
        bool picture = hasEmojiPresentation(first);
        if (isRegionalIndicator(first)) {
            // Two indicators make a flag; one alone is a letter in a box.
            if (at < size && isRegionalIndicator(codePointAt(text, at)))
                at += 2;
        } else {
            while (at < size) {
                const char32_t c = codePointAt(text, at);
                if (c == 0xFE0F || c == 0x20E3 || isEmojiModifier(c)) {
                    picture = true;
                } else if (c == 0xFE0E) {
                    picture = false;
                } else if (c >= 0xE0020 && c <= 0xE007F) {
                    // A tag sequence (a subdivision's flag) follows its pictograph.
                } else if (c == 0x200D && at + 1 < size &&
                           isPictograph(codePointAt(text, at + 1))) {
                    picture = true;
                    at += 1;
                    at += unitsOf(codePointAt(text, at));
                    continue;
                } else {
                    break;
                }
                at += unitsOf(c);
            }
        }
        if (picture)
            found.push_back({start, at - start});
    }
    return found;
}

} // namespace velmora::detail
