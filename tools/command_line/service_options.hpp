#pragma once

// The service a client program is pointed at (--origin, --integration, --account), checked the
// way the client's configuration checks it, so that a value the client would refuse is a
// command-line mistake rather than a failure after start.

#include "velmora/configuration.hpp"
#include "velmora/error.hpp"

#include <optional>
#include <string>

namespace velmora::tools {

/// Why the configuration refuses these values, as a sentence naming the options, or nothing.
/// Without an origin (the program's own local service) only the identifiers are checked.
inline std::optional<std::string> refusedServiceOptions(const std::optional<std::string>& origin,
                                                        const std::string& integrationId,
                                                        const std::string& accountScope) {
    const auto refusal = [](const std::string& origin, const std::string& integrationId,
                            const std::string& accountScope) -> std::optional<std::string> {
        try {
            VelmoraConfiguration configuration({
                .apiOrigin = origin,
                .integrationId = integrationId,
                .accountScope = accountScope,
                .credentialProvider = []() -> boost::asio::awaitable<std::string> { co_return ""; },
            });
            return std::nullopt;
        } catch (const VelmoraError& error) {
            return error.message();
        }
    };
    if (origin) {
        if (auto why = refusal(*origin, "integration", "account"))
            return "--origin " + *origin + " is refused: " + *why;
    }
    if (auto why = refusal("http://localhost", integrationId, accountScope))
        return "--integration \"" + integrationId + "\" and --account \"" + accountScope +
               "\" are refused: " + *why;
    return std::nullopt;
}

} // namespace velmora::tools
