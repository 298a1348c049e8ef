#include "platform/text/display_text.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace velmora::detail {

namespace {

constexpr char16_t escape = 0x1b;
constexpr char16_t bell = 0x07;

/// A control character: C0, DEL or C1.
bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

/// Breaks a line where a single line must not: line feed, tab, vertical tab, form feed,
/// carriage return, next line, line and paragraph separators.
bool isBreak(char16_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

/// Starts an escape sequence: ESC, or a C1 control that introduces one by itself.
bool startsSequence(char16_t c) {
    return c == escape || c == 0x9b || c == 0x9d || c == 0x90 || c == 0x98 || c == 0x9e ||
           c == 0x9f;
}

/// Embeddings, overrides, isolates and the characters that end them.
bool isDirectional(char16_t c) {
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

/// Whether a character of a text in `form` is left out, changed, or (directional formatting)
/// must be matched against others: anything else is shown as it is.
bool needsWork(char16_t c, TextForm form) {
    if (isDirectional(c))
        return true;
    if (form == TextForm::body)
        return isControl(c) && c != u'\t' && c != u'\n';
    return isControl(c) || isBreak(c);
}

/// The end of the escape sequence starting at `at` (an ESC or a C1 introducer).
qsizetype escapeEnd(QStringView text, qsizetype at) {
    const qsizetype size = text.size();
    char16_t kind = text[at].unicode();
    qsizetype i = at + 1;
    if (kind == escape) {
        if (i >= size)
            return i;
        const char16_t next = text[i].unicode();
        // ESC followed by a character of the C1 range's 7-bit form introduces the same sequence.
        if (next == '[' || next == ']' || next == 'P' || next == 'X' || next == '^' ||
            next == '_') {
            kind = static_cast<char16_t>(next + 0x40);
            ++i;
        } else {
            // A two-character escape (with any intermediate characters before its final one).
            while (i < size && text[i].unicode() >= 0x20 && text[i].unicode() <= 0x2f)
                ++i;
            return i < size && text[i].unicode() >= 0x30 && text[i].unicode() <= 0x7e ? i + 1 : i;
        }
    }
    if (kind == 0x9b) {
        // A control sequence: parameters and intermediates, then one final character.
        while (i < size && text[i].unicode() >= 0x20 && text[i].unicode() <= 0x3f)
            ++i;
        return i < size && text[i].unicode() >= 0x40 && text[i].unicode() <= 0x7e ? i + 1 : i;
    }
    if (kind == 0x9d || kind == 0x90 || kind == 0x98 || kind == 0x9e || kind == 0x9f) {
        // A command string: up to BEL, ST or ESC \, or a line break (a broken one ends there).
        while (i < size) {
            const char16_t c = text[i].unicode();
            if (c == bell || c == 0x9c)
                return i + 1;
            if (c == escape)
                return i + 1 < size && text[i + 1].unicode() == '\\' ? i + 2 : i;
            if (isBreak(c))
                return i;
            ++i;
        }
        return i;
    }
    return i;
}

/// The embeddings, overrides and isolates open at a point of a text, and what the text shows of
/// its directional formatting: overrides and unmatched ends are left out, the rest nests.
class Directions {
public:
    /// Takes one directional formatting character, appending to `out` what is shown of it.
    void take(char16_t c, QString& out) {
        constexpr char16_t pdf = 0x202c;
        constexpr char16_t pdi = 0x2069;
        if (c != pdf && c != pdi) {
            if (depth_ == open_.size()) {
                ++beyond_; // nested deeper than any real text: left out with its end
                return;
            }
            const Open kind = c >= 0x2066                  ? Open::isolate
                              : c == 0x202d || c == 0x202e ? Open::override
                                                           : Open::embedding;
            open_[depth_++] = kind;
            if (kind != Open::override)
                out.append(QChar(c));
            return;
        }
        if (beyond_ > 0) {
            --beyond_;
            return;
        }
        if (c == pdf) {
            // Ends the innermost embedding or override, never one outside an open isolate.
            if (depth_ > 0 && open_[depth_ - 1] != Open::isolate)
                closeInnermost(out);
            return;
        }
        // An isolate's end closes what was opened inside the isolate, then the isolate.
        std::size_t isolate = depth_;
        while (isolate > 0 && open_[isolate - 1] != Open::isolate)
            --isolate;
        if (isolate == 0)
            return;
        while (depth_ >= isolate)
            closeInnermost(out);
    }

    /// Closes everything still open.
    void closeAll(QString& out) {
        while (depth_ > 0)
            closeInnermost(out);
    }

private:
    enum class Open : std::uint8_t { embedding, override, isolate };

    void closeInnermost(QString& out) {
        switch (open_[--depth_]) {
        case Open::embedding:
            out.append(QChar(0x202c));
            break;
        case Open::isolate:
            out.append(QChar(0x2069));
            break;
        case Open::override:
            break; // left out where it began
        }
    }

    /// Deep enough for any real text, well within the levels a layout resolves.
    std::array<Open, 32> open_{};
    std::size_t depth_ = 0;
    /// Openers left out for nesting too deep, whose ends are left out too.
    std::size_t beyond_ = 0;
};

} // namespace

QString displayText(QStringView text, TextForm form) {
    qsizetype first = 0;
    while (first < text.size() && !needsWork(text[first].unicode(), form))
        ++first;
    if (first == text.size())
        return text.toString();

    QString out;
    // The closing of what is still open at the end is the only growth, bounded by the nesting.
    out.reserve(text.size() + 32);
    out.append(text.first(first));
    Directions directions;
    // In one line a break becomes a space between words only: none at either end, one for a run.
    bool broken = false;
    // The last character shown (formatting aside), null before the first.
    QChar last = first > 0 ? text[first - 1] : QChar();
    for (qsizetype i = first; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (startsSequence(c)) {
            i = escapeEnd(text, i);
            continue;
        }
        if (form == TextForm::body) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1].unicode() == u'\n') {
                ++i; // one line break, not two
                continue;
            }
            if (c == u'\t' || c == u'\n' || c == 0x2028 || c == 0x2029) {
                out.append(text[i++]);
                continue;
            }
            if (c == u'\r' || c == 0x0b || c == 0x0c || c == 0x85) {
                out.append(QChar(u'\n'));
                ++i;
                continue;
            }
        } else if (isBreak(c)) {
            broken = true;
            ++i;
            continue;
        }
        if (isControl(c)) {
            ++i;
            continue;
        }
        if (isDirectional(c)) {
            // Formatting, not a character: a break's space goes before the next character.
            if (form != TextForm::name)
                directions.take(c, out);
            ++i;
            continue;
        }
        if (std::exchange(broken, false) && !last.isNull() && !last.isSpace() && !text[i].isSpace())
            out.append(QChar(u' '));
        last = text[i];
        out.append(last);
        ++i;
    }
    directions.closeAll(out);
    return out;
}

} // namespace velmora::detail
