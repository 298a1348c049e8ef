#pragma once

#include "velmora/export.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::detail {

/// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~), so a value
/// can never split or add query parameters.
std::string percentEncodeQueryValue(std::string_view value);

/// Percent-encodes a single path segment (unreserved characters kept; "/" is encoded).
std::string percentEncodePathSegment(std::string_view value);

/// The origin as two spellings of one service both give it: scheme and host in lower case, the
/// scheme's default port left out and one trailing "/" removed ("http://LocalHost:80/" and
/// "http://localhost" give the same text). Text that is no origin comes back as given, less
/// that "/".
std::string comparableOrigin(std::string_view origin);

/// The number an address's port text names when it is a port: digits for 1 to 65535 ("08080"
/// is 8080). An empty text, 0 or a larger number is none; a parser that wraps would take
/// "65616" for 80, while the transport refuses it.
std::optional<std::uint16_t> portNumber(std::string_view text);

/// Whether a decoded path holds a "." or ".." segment, which the transport or the service may
/// resolve to a path other than the one that was checked.
bool hasDotSegment(std::string_view decodedPath);

} // namespace velmora::detail
