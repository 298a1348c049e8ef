#pragma once

#include "velmora/export.hpp"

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

} // namespace velmora::detail
