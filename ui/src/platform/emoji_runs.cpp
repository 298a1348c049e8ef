#include "platform/emoji_runs.hpp"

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

/// What continues an emoji: another pictograph, a joiner, a presentation selector, a skin tone,
/// a tag or a keycap.
bool continuesEmoji(char32_t c) {
    return startsEmoji(c) || c == 0x200D || c == 0xFE0F || c == 0x20E3 ||
           (c >= 0xE0020 && c <= 0xE007F) ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER);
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

std::vector<TextRun> colourEmojiRuns(QStringView text, int minimumEmoji, int gap, int longest) {
    int candidates = 0;
    for (const QChar unit : text)
        candidates += mayBeEmoji(unit.unicode()) ? 1 : 0;
    if (candidates < minimumEmoji)
        return {};
    std::vector<TextRun> runs;
    int emoji = 0;
    // Whether the previous code point was a joiner, and how many regional indicators stand
    // right before this one: the second of a pair continues a flag.
    bool joined = false;
    int indicators = 0;
    const auto size = static_cast<int>(text.size());
    for (int at = 0; at < size;) {
        const char32_t c = codePointAt(text, at);
        const int units = unitsOf(c);
        const bool indicator = isRegionalIndicator(c);
        if (startsEmoji(c) && !joined && !(indicator && indicators % 2 == 1)) {
            ++emoji;
            if (!runs.empty() && at - (runs.back().start + runs.back().length) < gap &&
                at + units - runs.back().start <= longest)
                runs.back().length = at + units - runs.back().start;
            else
                runs.push_back({at, units});
        } else if (!runs.empty() && runs.back().start + runs.back().length == at &&
                   continuesEmoji(c)) {
            runs.back().length += units;
        }
        joined = c == 0x200D;
        indicators = indicator ? indicators + 1 : 0;
        at += units;
    }
    if (emoji < minimumEmoji)
        return {};
    return runs;
}

} // namespace velmora::detail
