/*
 * Decodes UTF-8 one code point at a time with `next`, which rejects overlong forms, surrogates,
 * code points past U+10FFFF, bad continuation bytes and truncated sequences. Every public function
 * walks its text with it. `isUTF8` and `isBlank` stop at the first rejected sequence, and
 * `isBlank` also stops at any code point outside the trimmed set. `trimmed` and `oneLine` step
 * over a malformed byte one at a time instead of stopping.
 */
#include "message_text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace velmora::demo {
namespace {

/// The code point at `at`, advancing `at` past it; nothing when the bytes there are no
/// well-formed UTF-8 sequence.
std::optional<char32_t> next(std::string_view text, std::size_t& at) {
    // Callers call this only while `at < text.size()`, so reading the lead byte stays in range.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // `at` is below the size, so this cannot underflow. For example, lead byte 0xE2 with only two
    // bytes left gives 2 < 3, so nothing.
    if (text.size() - at < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // The minimum catches overlong forms: the bytes C0 80 decode to 0, which is below 0x80, so
    // they are rejected.
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    at += length;
    return point;
}

bool isTrimmedSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

bool isUTF8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!next(text, at))
            return false;
    }
    return true;
}

bool isBlank(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto point = next(text, at);
        if (!point || !isTrimmedSpace(*point))
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const auto point = next(text, at);
        // `next` leaves `at` unmoved when it fails, so the byte is skipped here by hand. It counts
        // as content, so it stays inside the trimmed span.
        if (!point) {
            // Malformed bytes are never white space.
            ++at;
        } else if (isTrimmedSpace(*point)) {
            continue;
        }
        begin = std::min(begin, from);
        end = at;
    }
    // For empty or all-white-space text, `begin` stays at the size and `end` at 0, so the result
    // is an empty view.
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::string oneLine(std::string_view text, std::size_t limit) {
    std::string line;
    std::size_t points = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const auto point = next(text, at);
        if (!point) {
            ++at; // never in a message the client stored
            continue;
        }
        // The limit counts code points: with a limit of 3, "abcd" becomes "abc…". Text of exactly
        // `limit` points ends the loop first and gets no ellipsis.
        if (points++ == limit) {
            line += "\u2026";
            break;
        }
        if (isTrimmedSpace(*point))
            line += ' ';
        else
            line.append(text.substr(from, at - from));
    }
    return line;
}

} // namespace velmora::demo
