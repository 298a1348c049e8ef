#include "platform/text/grapheme_bounds.hpp"

#include "platform/text/emoji_runs.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace velmora::detail {

namespace {

/// Whether a code unit begins a grapheme wherever it stands: a letter, digit, punctuation or
/// space outside the scripts whose letters join (Hangul, the Indic conjuncts). Marks, format
/// characters (joiners, prepended signs), pictographs, surrogates and unassigned code points
/// may continue one.
bool beginsGrapheme(char16_t unit) {
    if (unit < 0x0300)
        return true;
    if (QChar::isSurrogate(unit) || (unit >= 0x0900 && unit <= 0x0DFF) ||
        (unit >= 0x1100 && unit <= 0x11FF) || (unit >= 0xA960 && unit <= 0xA97F) ||
        (unit >= 0xAC00 && unit <= 0xD7FF))
        return false;
    switch (QChar::category(unit)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Symbol_Other:
        return false;
    default:
        return true;
    }
}

constexpr char16_t kZeroWidthJoiner = 0x200D;

/// True when no grapheme of `text` can be longer than `grapheme_bounds::codePoints` or join more
/// than `grapheme_bounds::joinedEmoji` pictographs: every grapheme starts at most a few code
/// units before a code unit that begins one, and no run between two of those is half that long
/// or holds as many zero-width joiners as such a chain.
bool onlyShortGraphemes(QStringView text) {
    constexpr int kLongestRun = grapheme_bounds::codePoints / 2;
    int run = 0;
    int joiners = 0;
    for (const QChar c : text) {
        if (beginsGrapheme(c.unicode())) {
            run = 0;
            joiners = 0;
            continue;
        }
        joiners += c.unicode() == kZeroWidthJoiner ? 1 : 0;
        if (++run >= kLongestRun || joiners >= grapheme_bounds::joinedEmoji)
            return false;
    }
    return true;
}

/// UTF-16 units of the first `limit` code points of [start, end), or of all of them.
qsizetype unitsOfCodePoints(QStringView text, qsizetype start, qsizetype end, int limit) {
    qsizetype at = start;
    for (int count = 0; at < end && count < limit; ++count)
        at += (text[at].isHighSurrogate() && at + 1 < end && text[at + 1].isLowSurrogate()) ? 2 : 1;
    return at - start;
}

/// The pictographs of a grapheme; a pair of regional indicators (a flag) counts once.
int colourEmoji(QStringView grapheme) {
    int count = 0;
    int indicators = 0;
    for (qsizetype at = 0; at < grapheme.size();) {
        const char32_t c = codePointAt(grapheme, at);
        if (isRegionalIndicator(c))
            count += indicators++ % 2 == 0 ? 1 : 0;
        else if (isPictograph(c))
            ++count;
        at += unitsOf(c);
    }
    return count;
}

/// UTF-16 units of `grapheme` that keep its first `grapheme_bounds::joinedEmoji` pictographs:
/// all of them unless it joins more; otherwise up to the joiner before the first left out.
qsizetype unitsOfJoinedEmoji(QStringView grapheme) {
    int pictographs = 0;
    for (qsizetype at = 0; at < grapheme.size();) {
        const char32_t c = codePointAt(grapheme, at);
        if (isPictograph(c) && ++pictographs > grapheme_bounds::joinedEmoji) {
            qsizetype cut = at;
            while (cut > 0 && grapheme[cut - 1].unicode() == kZeroWidthJoiner)
                --cut;
            return cut;
        }
        at += unitsOf(c);
    }
    return grapheme.size();
}

/// Walks the graphemes of a text, reading only as far as asked.
class GraphemeWalk {
public:
    explicit GraphemeWalk(QStringView text) {
        UErrorCode status = U_ZERO_ERROR;
        text_ = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()),
                                 static_cast<int64_t>(text.size()), &status);
        breaks_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status) && breaks_)
            breaks_->setText(text_, status);
        if (U_FAILURE(status))
            breaks_.reset();
        size_ = text.size();
        view_ = text;
    }
    ~GraphemeWalk() { utext_close(text_); }
    GraphemeWalk(const GraphemeWalk&) = delete;
    GraphemeWalk& operator=(const GraphemeWalk&) = delete;

    /// Where the grapheme that starts at the current boundary ends.
    qsizetype next() {
        if (!breaks_) // without break rules, each code point stands alone
            return position_ =
                       std::min(position_ + unitsOfCodePoints(view_, position_, size_, 1), size_);
        const int32_t at = breaks_->next();
        return position_ = at == icu::BreakIterator::DONE ? size_ : at;
    }

private:
    QStringView view_;
    UText* text_ = nullptr;
    std::unique_ptr<icu::BreakIterator> breaks_;
    qsizetype size_ = 0;
    qsizetype position_ = 0;
};

/// What a view lays out of a text: whole, with each grapheme bounded, or (`shown`) a prefix that
/// also ends after a chain of more emoji than a real sequence joins.
enum class Extent { whole, shown };

GraphemePrefix boundedPrefix(QStringView text, int maxCharacters, int maxUnits, Extent extent) {
    GraphemePrefix prefix;
    prefix.text.reserve(std::min<qsizetype>(text.size(), maxUnits));
    GraphemeWalk walk(text);
    const int maxEmoji = std::max(grapheme_bounds::minimumEmoji,
                                  maxCharacters / grapheme_bounds::charactersPerEmoji);
    int characters = 0;
    int emoji = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = walk.next();
        if (end <= start)
            break;
        ++characters;
        const QStringView bounded =
            text.sliced(start, unitsOfCodePoints(text, start, end, grapheme_bounds::codePoints));
        const qsizetype kept = unitsOfJoinedEmoji(bounded);
        // Emoji joined into one grapheme are drawn one by one when the font has no glyph for
        // the sequence, and a long chain costs more to shape than the emoji it keeps: each
        // emoji of its first code points counts.
        emoji += colourEmoji(bounded);
        if (characters > maxCharacters || emoji > maxEmoji ||
            prefix.text.size() + kept > maxUnits) {
            prefix.cut = true;
            break;
        }
        prefix.text.append(text.sliced(start, kept));
        start = end;
        // No real sequence joins that many: what follows a hostile chain is not worth laying
        // out in a view that shows a prefix.
        if (extent == Extent::shown && kept < bounded.size() && start < text.size()) {
            prefix.cut = true;
            break;
        }
    }
    return prefix;
}

} // namespace

QString withBoundedGraphemes(const QString& text) {
    if (onlyShortGraphemes(text))
        return text;
    const GraphemePrefix all = boundedPrefix(text, std::numeric_limits<int>::max(),
                                             static_cast<int>(text.size()), Extent::whole);
    return all.text.size() == text.size() ? text : all.text;
}

GraphemePrefix graphemePrefix(QStringView text, int maxCharacters, int maxUnits) {
    if (text.size() <= std::min(maxCharacters, maxUnits) && onlyShortGraphemes(text))
        return {text.toString(), false};
    return boundedPrefix(text, maxCharacters, maxUnits, Extent::shown);
}

} // namespace velmora::detail
