/*
 * Builds and normalises pieces of URLs, and each function stands alone with no shared state. Query
 * values and path segments go through the same Boost.URL encoding, which keeps only the unreserved
 * set, so "/" and "&" come out as %2F and %26. The other functions give a comparable spelling of
 * an origin, read a port number strictly, and find dot segments in a decoded path.
 */
#include "detail/text/url.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include <algorithm>
#include <cctype>

namespace velmora::detail {

std::string percentEncodeQueryValue(std::string_view value) {
    return boost::urls::encode(value, boost::urls::unreserved_chars);
}

std::string percentEncodePathSegment(std::string_view value) {
    return boost::urls::encode(value, boost::urls::unreserved_chars);
}

std::string comparableOrigin(std::string_view origin) {
    // Only one trailing "/" is dropped.
    if (origin.ends_with('/'))
        origin.remove_suffix(1);
    const auto schemeEnd = origin.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::string(origin);
    auto lower = [](std::string_view text) {
        std::string result(text);
        std::transform(result.begin(), result.end(), result.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return result;
    };
    const std::string scheme = lower(origin.substr(0, schemeEnd));
    const std::string_view authority = origin.substr(schemeEnd + 3);
    // The port follows the last ":" after the host; an IPv6 host is bracketed and holds ":".
    const auto bracket = authority.rfind(']');
    auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && bracket != std::string_view::npos && colon < bracket)
        colon = std::string_view::npos;
    std::string host = lower(authority.substr(0, colon));
    std::string_view port =
        colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
        port = {};
    std::string result = scheme + "://" + host;
    if (!port.empty())
        result += ":" + std::string(port);
    return result;
}

std::optional<std::uint16_t> portNumber(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // This is tested after each digit, so a long run of digits stops before the 32-bit sum
        // could wrap.
        if (value > 65535)
            return std::nullopt;
    }
    // An empty text reaches here with 0, the same as "0" or "000".
    if (value == 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool hasDotSegment(std::string_view decodedPath) {
    while (!decodedPath.empty()) {
        const auto slash = decodedPath.find('/');
        const auto segment = decodedPath.substr(0, slash);
        // Only whole segments count: "a/../b" is caught, while "a/..b" and "..." are not, and
        // empty segments from "//" or a leading "/" pass.
        if (segment == "." || segment == "..")
            return true;
        if (slash == std::string_view::npos)
            break;
        decodedPath.remove_prefix(slash + 1);
    }
    return false;
}

} // namespace velmora::detail
