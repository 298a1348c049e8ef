#include "platform/text/single_line_text.hpp"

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

} // namespace

QString singleLineText(QStringView text) {
    qsizetype first = 0;
    while (first < text.size() && !isControl(text[first].unicode()) &&
           !isBreak(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text.toString();

    QString out;
    out.reserve(text.size());
    out.append(text.first(first));
    // A break becomes a space between words only: none at either end, one for a run.
    bool broken = false;
    for (qsizetype i = first; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (isBreak(c)) {
            broken = true;
            ++i;
        } else if (c == escape || c == 0x9b || c == 0x9d || c == 0x90 || c == 0x98 || c == 0x9e ||
                   c == 0x9f) {
            i = escapeEnd(text, i);
        } else if (isControl(c)) {
            ++i;
        } else {
            if (std::exchange(broken, false) && !out.isEmpty() && !out.back().isSpace() &&
                !text[i].isSpace())
                out.append(QChar(u' '));
            out.append(text[i]);
            ++i;
        }
    }
    return out;
}

} // namespace velmora::detail
