// What a view lays out of a service's text: graphemes bounded, a prefix for a title, a name or
// title as one line, the runs of colour emoji. The input is read as UTF-16, so lone surrogates and
// broken pairs reach them too. A bounded text is never longer than the text, a prefix keeps to its
// bounds, a line holds no control or break and is its own line, and the runs of emoji lie in order
// inside the text without splitting a surrogate pair.
#include "fuzz_support.hpp"
#include "platform/text/emoji_runs.hpp"
#include "platform/text/grapheme_bounds.hpp"
#include "platform/text/single_line_text.hpp"

#include <QString>

#include <algorithm>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte sets the prefix's bounds; the rest is the text.
    const int maxCharacters = 1 + data[0] % 64;
    const int maxUnits = maxCharacters * 8;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 1),
                                            static_cast<qsizetype>((size - 1) / 2));

    const QString bounded = detail::withBoundedGraphemes(text);
    fuzz::check(bounded.size() <= text.size(), "bounding graphemes never lengthens a text");

    const detail::GraphemePrefix prefix = detail::graphemePrefix(text, maxCharacters, maxUnits);
    fuzz::check(prefix.text.size() <= std::max<qsizetype>(maxUnits, 0),
                "a prefix keeps within its units");
    fuzz::check(prefix.text.size() <= text.size(), "a prefix is never longer than the text");

    const QString line = detail::singleLineText(text);
    fuzz::check(line.size() <= text.size(), "a line is never longer than the text");
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        fuzz::check(!(u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029),
                    "a line holds no control character or break");
    }
    fuzz::check(detail::singleLineText(line) == line, "a line is its own line");

    // Emoji are replaced unit for unit by stand-ins: each must lie whole inside the text.
    const auto inPair = [&](int at) {
        return at > 0 && at < text.size() && text[at].isLowSurrogate() &&
               text[at - 1].isHighSurrogate();
    };
    int end = 0;
    for (const detail::TextRun& run : detail::emojiSequences(text)) {
        fuzz::check(run.length > 0 && run.start >= end && run.start + run.length <= text.size(),
                    "emoji lie in order inside the text");
        fuzz::check(!inPair(run.start) && !inPair(run.start + run.length),
                    "an emoji never starts or ends inside a surrogate pair");
        end = run.start + run.length;
    }
    return 0;
}
