/*
 * Builds the default export name for an attachment with ICU. It first takes the last path
 * component, then turns separators into underscores. Next it scans the UTF-16 text code point by
 * code point to drop control characters and direction marks. Finally it cuts the result to 180
 * grapheme clusters, so a combined character is never split.
 */
#include "views/attachments/attachment_model.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace velmora::detail {

namespace {

// Counts user-perceived characters with a root-locale character break iterator. If the iterator
// cannot be created, the text comes back uncut.
std::string cutToGraphemes(const std::string& text, std::size_t limit) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return text;
    it->setText(unicode);
    std::size_t count = 0;
    std::int32_t end = it->first();
    // `end` is the UTF-16 offset after the last cluster allowed. Example: limit 2 on "ab" followed
    // by "e" and a combining accent gives boundaries 1, 2 and 4. The third boundary exceeds the
    // limit, so `end` stays at 2 and the result is "ab". Text with fewer clusters runs to DONE and
    // is kept whole.
    for (std::int32_t next = it->next(); next != icu::BreakIterator::DONE; next = it->next()) {
        if (++count > limit)
            break;
        end = next;
    }
    std::string out;
    unicode.tempSubString(0, end).toUTF8String(out);
    return out;
}

// Control characters and the invisible direction overrides that can disguise an extension.
bool isRemovedFromFileNames(UChar32 c) {
    return u_charType(c) == U_CONTROL_CHAR || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f;
}

} // namespace

std::string attachmentExportFileName(const VelmoraAttachment& attachment) {
    std::string name = "attachment";
    if (attachment.fileName) {
        std::string_view full = *attachment.fileName;
        // Trailing slashes are trimmed first, so "docs/report/" yields "report". A lone "/" is
        // kept as it is and becomes "_" below.
        while (full.size() > 1 && full.back() == '/')
            full.remove_suffix(1);
        const auto slash = full.rfind('/');
        name = std::string(
            slash == std::string_view::npos || full.size() == 1 ? full : full.substr(slash + 1));
    }
    // Only forward slashes split the path above, so a backslash left inside the last component is
    // made an underscore here.
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    // Drop what a file name must not carry, code point by code point.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(name);
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        if (!isRemovedFromFileNames(c))
            kept.append(c);
        // U16_LENGTH steps over both halves of a surrogate pair, so each code point is tested
        // exactly once.
        i += U16_LENGTH(c);
    }
    name.clear();
    kept.toUTF8String(name);
    // This test runs after removal, so a name made only of control characters also falls back to
    // "attachment".
    if (name.empty() || name == "." || name == "..")
        return "attachment";
    return cutToGraphemes(name, 180);
}

} // namespace velmora::detail
