#pragma once

#include "velmora/client.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <string>

namespace velmora::testing {

/// The real client on memory stores, talking to the local widget service at `origin` as the
/// integration "local-demo" with the test host's token; `accountScope` keeps one test's
/// conversation apart from another's. Without `transport`, the client's own.
inline std::shared_ptr<VelmoraClient>
makeServiceClient(boost::asio::any_io_executor executor, std::string origin,
                  std::string accountScope = "account-a", std::string locale = "en",
                  std::shared_ptr<VelmoraHTTPTransport> transport = nullptr) {
    VelmoraConfiguration configuration(
        {.apiOrigin = std::move(origin),
         .integrationId = "local-demo",
         .accountScope = std::move(accountScope),
         .locale = std::move(locale),
         .credentialProvider = []() -> boost::asio::awaitable<std::string> {
             co_return "host-token";
         },
         .pollInterval = 0.25});
    return std::make_shared<VelmoraClient>(
        std::move(executor),
        VelmoraClientOptions{.configuration = std::move(configuration),
                             .stores = VelmoraClientStores::inMemory(),
                             .transport = transport
                                              ? std::move(transport)
                                              : std::make_shared<VelmoraURLSessionTransport>()});
}

} // namespace velmora::testing
