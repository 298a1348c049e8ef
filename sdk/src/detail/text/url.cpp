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

} // namespace velmora::detail
