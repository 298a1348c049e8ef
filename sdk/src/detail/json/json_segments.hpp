#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Splitting a JSON text into the byte ranges of its members or elements, without reading what
// they hold, so that one unusable part can be left out while the rest is read strictly.
namespace velmora::detail {

/// One member of an object: its key as written between the quotes (escapes not decoded) and
/// the exact bytes of its value.
struct JSONMemberSpan {
    std::string_view key;
    std::string_view value;
};

/// The members of `text`, which must be one object (white space around it allowed), in order.
/// Only the structure is checked: strings closed and their escapes well formed, containers
/// balanced at any depth (without recursion), literals and numbers spelled as JSON spells them.
/// The bytes inside strings are not checked as text, and numbers are not converted. Nothing
/// when the structure is broken or `text` is not an object.
std::optional<std::vector<JSONMemberSpan>> scanObjectMembers(std::string_view text);

/// The elements of `text`, which must be one array, under the same checks.
std::optional<std::vector<std::string_view>> scanArrayElements(std::string_view text);

/// A key as written between the quotes, decoded; nothing when its escapes or bytes are not text.
std::optional<std::string> decodeKey(std::string_view key);

/// A string value (with its quotes) whose bytes that are not UTF-8 and whose escapes of lone
/// surrogates are each replaced by U+FFFD, so that it reads as text. Any other value is
/// returned as it is.
std::string withTextRepaired(std::string_view value);

} // namespace velmora::detail
