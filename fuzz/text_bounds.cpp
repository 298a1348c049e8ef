// What a view lays out of a service's text: graphemes bounded, a prefix for a title, a name or
// title as one line, the runs of colour emoji. The input is read as UTF-16, so lone surrogates and
// broken pairs reach them too. A bounded text is never longer than the text, a prefix keeps to its
// bounds, a shown text holds no control (a line no break either), closes every embedding and
// isolate it opens and shows as itself, and the runs of emoji lie in order
// inside the text without splitting a surrogate pair.
#include "fuzz_support.hpp"
#include "platform/text/display_text.hpp"
#include "platform/text/emoji_runs.hpp"
#include "platform/text/grapheme_bounds.hpp"

#include <QString>

#include <algorithm>
#include <vector>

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

    for (const auto form :
         {detail::TextForm::body, detail::TextForm::line, detail::TextForm::name}) {
        const QString shown = detail::displayText(text, form);
        // Only the ends of what is left open are added, and little can be open at once.
        fuzz::check(shown.size() <= text.size() + 32, "a shown text is the text or less");
        fuzz::check(detail::displayText(shown, form) == shown, "a shown text shows as it is");
        std::vector<char16_t> open;
        for (const QChar c : shown) {
            const char16_t u = c.unicode();
            const bool lineBreak =
                u == '\t' || u == '\n' || u == '\r' || u == 0x2028 || u == 0x2029;
            if (form == detail::TextForm::body)
                fuzz::check(!(u < 0x20 || (u >= 0x7f && u < 0xa0)) || lineBreak,
                            "a body holds no control character but tabs and line breaks");
            else
                fuzz::check(!(u < 0x20 || (u >= 0x7f && u < 0xa0)) && !lineBreak,
                            "a line holds no control character or break");
            fuzz::check(u != 0x202d && u != 0x202e, "no override is shown");
            if (u == 0x202a || u == 0x202b || (u >= 0x2066 && u <= 0x2068))
                open.push_back(u >= 0x2066 ? 0x2069 : 0x202c);
            if (u == 0x202c || u == 0x2069) {
                fuzz::check(!open.empty() && open.back() == u, "an end closes what is open");
                if (!open.empty())
                    open.pop_back();
            }
            if (form == detail::TextForm::name)
                fuzz::check(!(u >= 0x202a && u <= 0x202e) && !(u >= 0x2066 && u <= 0x2069),
                            "a name holds no directional formatting");
        }
        fuzz::check(open.empty(), "nothing is left open past the text");
    }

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
