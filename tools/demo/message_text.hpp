#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::demo {

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF), as every text the client sends must be.
bool isUTF8(std::string_view text);

/// Whether nothing is left of UTF-8 `text` once the white space the client trims from a message
/// is taken away: Unicode's space separators, U+0009 to U+000D, U+0085, U+2028 and U+2029.
bool isBlank(std::string_view text);

/// UTF-8 `text` without that white space at either end, as the client sends a message.
std::string_view trimmed(std::string_view text);

/// UTF-8 `text` as one line of a report: each white space character (line breaks among them) a
/// space, cut after `limit` code points with an ellipsis.
std::string oneLine(std::string_view text, std::size_t limit);

} // namespace velmora::demo
