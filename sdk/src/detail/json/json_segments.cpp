/*
 * Splits a JSON text into the raw byte ranges of one object's members or one array's elements with
 * a structural scan that builds no values. A Scanner holds the text and a single cursor, and its
 * methods move that cursor forward; scanContainer walks the top level and hands each key and value
 * slice to a callback, which the two public scanners use to collect them. Nested containers are
 * tracked on an explicit stack in Scanner::value. withTextRepaired and decodeKey deal with the
 * text itself: repair swaps bad UTF-8 and lone surrogate escapes for U+FFFD, and decodeKey hands a
 * key to the JSON parser only when escapes or bad bytes make that necessary.
 */
#include "detail/json/json_segments.hpp"

#include "detail/json/json.hpp"
#include "velmora/decoding_error.hpp"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace velmora::detail {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isNumber(std::string_view s) {
    // Example: "-0.5e+3" is accepted, while "01" is rejected because after the lone '0' the cursor
    // rests on '1', which is neither '.', 'e' nor the end, so i != s.size().
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        return i > start;
    };
    if (i < s.size() && s[i] == '-')
        ++i;
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == s.size();
}

/// Whether any of the eight bytes of `word` is a quote, a backslash or below 0x20.
bool needsLook(std::uint64_t word) {
    // hasZero sets the high bit of each zero byte, and XOR with a repeated quote or backslash
    // turns matching bytes into zeros. Subtracting 0x20 borrows into the high bit of bytes below
    // 0x20, and & ~word drops bytes of 0x80 or above. A borrow only carries out of a byte that is
    // itself a hit, so the combined answer is exact.
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
    return (below | hasZero(word ^ (ones * '"')) | hasZero(word ^ (ones * '\\'))) != 0;
}

// Each method moves the cursor forward only. Once a method fails, the cursor position means
// nothing, because every caller gives up on that failure.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_]))
            ++at_;
    }
    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    // peek returns '\0' at the end, so the atEnd test keeps take('\0') from succeeding past the
    // text.
    bool take(char c) {
        if (peek() != c || atEnd())
            return false;
        ++at_;
        return true;
    }
    std::size_t position() const { return at_; }
    std::string_view slice(std::size_t from, std::size_t to) const {
        return text_.substr(from, to - from);
    }

    // A string from its opening quote; on success `at_` is past the closing quote.
    bool string() {
        if (!take('"'))
            return false;
        const char* const begin = text_.data();
        const char* next = begin + at_;
        const char* const end = begin + text_.size();
        for (;;) {
            // Eight bytes at a time past what needs no look: no quote, backslash or control
            // character among them.
            while (end - next >= 8) {
                std::uint64_t word;
                // memcpy reads the eight bytes without needing aligned access. A word that needs a
                // look drops into the byte-by-byte steps below.
                std::memcpy(&word, next, 8);
                if (needsLook(word))
                    break;
                next += 8;
            }
            if (next == end)
                return false;
            // The cast keeps bytes of 0x80 or above positive, so UTF-8 bytes pass and are not
            // caught by the c < 0x20 test.
            const auto c = static_cast<unsigned char>(*next++);
            if (c == '"') {
                at_ = static_cast<std::size_t>(next - begin);
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (next == end)
                    return false;
                const char e = *next++;
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k) {
                        if (next == end || !isHex(*next++))
                            return false;
                    }
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            }
        }
    }

    // A value of any depth; containers are tracked on a stack of their own, never by recursion.
    bool value() {
        // open holds '{' or '[' for each container that is still unclosed. A value is complete
        // once this stack is empty after reading a scalar or an empty container.
        std::vector<char> open;
        for (;;) {
            skipSpace();
            // A value begins here.
            const char c = peek();
            bool closed = false;
            if (atEnd()) {
                return false;
            } else if (c == '{' || c == '[') {
                ++at_;
                skipSpace();
                // An empty container is a finished value straight away. Otherwise the opener is
                // pushed, an object's first key and colon are read, and the loop reads the first
                // element or member value.
                if (take(c == '{' ? '}' : ']')) {
                    closed = true;
                } else {
                    open.push_back(c);
                    if (c == '{' && !memberHead())
                        return false;
                    continue;
                }
            } else if (c == '"') {
                if (!string())
                    return false;
            } else {
                // The token is taken greedily and must then be an exact literal or number, so
                // "truex" and "1.2.3" both fail.
                const std::size_t start = at_;
                while (at_ < text_.size() &&
                       (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-' ||
                        text_[at_] == '+' || text_[at_] == '.')) {
                    ++at_;
                }
                const auto token = slice(start, at_);
                if (token != "true" && token != "false" && token != "null" && !isNumber(token))
                    return false;
            }
            (void)closed;
            // After a value: close containers or go on to the next member or element.
            for (;;) {
                skipSpace();
                if (open.empty())
                    return true;
                // After a comma inside an object, the next key and colon are read here; break
                // returns to the outer loop to read a value.
                if (take(',')) {
                    if (open.back() == '{' && !memberHead())
                        return false;
                    break;
                }
                // Closing the innermost container loops back to close outer ones, so "[[1]]" ends
                // in one pass. A mismatch such as "[1}" reaches the failure below.
                if (take(open.back() == '{' ? '}' : ']')) {
                    open.pop_back();
                    continue;
                }
                return false;
            }
        }
    }

    // `"key" :` inside an object.
    bool memberHead() {
        skipSpace();
        if (!string())
            return false;
        skipSpace();
        return take(':');
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Only top-level items reach onItem, each value sliced verbatim. A trailing comma as in "[1,]"
// fails because value() meets ']' as an empty token, which isNumber rejects. Only white space may
// follow the closer.
template <class OnItem> bool scanContainer(std::string_view text, char openChar, OnItem onItem) {
    Scanner s(text);
    s.skipSpace();
    if (!s.take(openChar))
        return false;
    const char closeChar = openChar == '{' ? '}' : ']';
    s.skipSpace();
    if (!s.take(closeChar)) {
        for (;;) {
            std::string_view key;
            if (openChar == '{') {
                s.skipSpace();
                const std::size_t keyStart = s.position();
                if (!s.string())
                    return false;
                // The slice drops both quotes: for "ab" starting at k, position() is k+4 and the
                // key spans k+1 to k+3.
                key = s.slice(keyStart + 1, s.position() - 1);
                s.skipSpace();
                if (!s.take(':'))
                    return false;
            }
            s.skipSpace();
            const std::size_t valueStart = s.position();
            if (!s.value())
                return false;
            onItem(key, s.slice(valueStart, s.position()));
            s.skipSpace();
            if (s.take(','))
                continue;
            if (s.take(closeChar))
                break;
            return false;
        }
    }
    s.skipSpace();
    return s.atEnd();
}

// The length of the well-formed UTF-8 sequence at `s[i]`, or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    // The caller must ensure i < s.size(). The lead-byte ranges and the narrowed second-byte
    // bounds reject overlong forms (C0, C1, E0 below A0, F0 below 90), UTF-16 surrogates (ED above
    // 9F) and code points above U+10FFFF (F4 above 8F).
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
    const auto c0 = b(0);
    std::size_t n = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        n = 2;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        n = 3;
        if (c0 == 0xE0)
            lo = 0xA0;
        if (c0 == 0xED)
            hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        n = 4;
        if (c0 == 0xF0)
            lo = 0x90;
        if (c0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (i + n > s.size())
        return 0;
    if (b(1) < lo || b(1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (b(k) < 0x80 || b(k) > 0xBF)
            return 0;
    }
    return n;
}

unsigned hexValue(std::string_view s) {
    unsigned v = 0;
    for (char c : s) {
        v <<= 4;
        // OR-ing 0x20 lower-cases a letter, so 'B' and 'b' both give 11.
        v |= isDigit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    }
    return v;
}

} // namespace

std::optional<std::vector<JSONMemberSpan>> scanObjectMembers(std::string_view text) {
    std::vector<JSONMemberSpan> members;
    if (!scanContainer(text, '{', [&](std::string_view key, std::string_view value) {
            members.push_back({key, value});
        })) {
        return std::nullopt;
    }
    return members;
}

std::optional<std::vector<std::string_view>> scanArrayElements(std::string_view text) {
    std::vector<std::string_view> elements;
    if (!scanContainer(text, '[', [&](std::string_view, std::string_view value) {
            elements.push_back(value);
        })) {
        return std::nullopt;
    }
    return elements;
}

std::optional<std::string> decodeKey(std::string_view key) {
    // A key without escapes that repair leaves unchanged is already text and is copied. Any other
    // key is wrapped in quotes and parsed as it stands, and a decoding error yields nothing.
    if (key.find('\\') == std::string_view::npos && withTextRepaired(key) == key) {
        return std::string(key);
    }
    try {
        auto value = parseJSON("\"" + std::string(key) + "\"");
        return std::string(value.as_string());
    } catch (const VelmoraDecodingError&) {
        return std::nullopt;
    }
}

std::string withTextRepaired(std::string_view value) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        const auto c = static_cast<std::uint8_t>(value[i]);
        // A backslash and the character after it are copied together, so an escaped quote or
        // backslash is never read again as the start of something.
        if (c == '\\' && i + 1 < value.size()) {
            if (value[i + 1] == 'u' && i + 6 <= value.size()) {
                const unsigned unit = hexValue(value.substr(i + 2, 4));
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const bool paired = i + 12 <= value.size() && value[i + 6] == '\\' &&
                                        value[i + 7] == 'u' &&
                                        hexValue(value.substr(i + 8, 4)) >= 0xDC00 &&
                                        hexValue(value.substr(i + 8, 4)) <= 0xDFFF;
                    if (paired) {
                        out.append(value.substr(i, 12));
                        i += 12;
                    } else {
                        out += "\\uFFFD";
                        i += 6;
                    }
                    continue;
                }
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    out += "\\uFFFD";
                    i += 6;
                    continue;
                }
                out.append(value.substr(i, 6));
                i += 6;
                continue;
            }
            out.append(value.substr(i, 2));
            i += 2;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // An invalid byte is replaced alone and scanning resumes at the next byte, so a stray 0xC0
        // becomes EF BF BD.
        if (const std::size_t n = utf8Length(value, i)) {
            out.append(value.substr(i, n));
            i += n;
        } else {
            out += replacement;
            ++i;
        }
    }
    return out;
}

} // namespace velmora::detail
