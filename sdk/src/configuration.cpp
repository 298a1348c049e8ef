#include "velmora/configuration.hpp"

#include "detail/text/text.hpp"
#include "velmora/error.hpp"

#include <boost/url/parse.hpp>

#include <cmath>
#include <utility>

namespace velmora {
namespace {

[[noreturn]] void refuse(const char* message) {
    throw VelmoraError(VelmoraErrorCode::invalidConfig, message);
}

bool isBlank(const std::string& text) {
    return detail::text::trimmed(text).empty();
}

void checkOrigin(const std::string& apiOrigin) {
    // A fragment is not part of an absolute URI, so parse the general form: a fragment must
    // reach the second check rather than be mistaken for an unreadable origin.
    const auto parsed = boost::urls::parse_uri(apiOrigin);
    if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) {
        refuse("apiOrigin must use HTTPS.");
    }
    const auto& url = *parsed;
    const bool https = url.scheme() == "https";
    const bool localHTTP = url.scheme() == "http" && url.encoded_host() == "localhost";
    if (!https && !localHTTP) {
        refuse("apiOrigin must use HTTPS.");
    }
    // Any userinfo is refused, a password alone or a bare "@" included: credentials in the
    // origin would ride along on every request.
    const auto path = url.encoded_path();
    if (url.has_userinfo() || url.has_query() || url.has_fragment() ||
        !(path.empty() || path == "/")) {
        refuse("apiOrigin must be an origin without credentials, path, query or fragment.");
    }
}

void checkIdentifiers(const std::string& integrationId, const std::string& accountScope) {
    // The account scope keys durable files and both travel to the service: text that is not
    // UTF-8 would make those files unreadable later, so it counts as missing.
    for (const std::string* identifier : {&integrationId, &accountScope}) {
        if (!detail::text::isValidUTF8(*identifier) || isBlank(*identifier)) {
            refuse("integrationId and accountScope are required.");
        }
    }
}

void checkPollInterval(double pollInterval) {
    if (!std::isfinite(pollInterval) || pollInterval < 0.25 || pollInterval > 30) {
        refuse("pollInterval must be between 0.25 and 30 seconds.");
    }
}

} // namespace

VelmoraConfiguration::VelmoraConfiguration(VelmoraConfigurationOptions options)
    : apiOrigin_(std::move(options.apiOrigin)), integrationId_(std::move(options.integrationId)),
      accountScope_(std::move(options.accountScope)), locale_(std::move(options.locale)),
      turnstileToken_(std::move(options.turnstileToken)),
      credentialProvider_(std::move(options.credentialProvider)),
      pollInterval_(options.pollInterval) {
    checkOrigin(apiOrigin_);
    checkIdentifiers(integrationId_, accountScope_);
    checkPollInterval(pollInterval_);
    if (!credentialProvider_) {
        refuse("credentialProvider is required.");
    }
}

} // namespace velmora
