#include "client_harness.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace velmora::testing {
namespace {

// A host's own io_context, with nothing keeping it busy but the client.
struct HostedClient {
    explicit HostedClient(ClientHarness& h) {
        VelmoraConfiguration configuration(
            {.apiOrigin = h.service.origin(),
             .integrationId = h.settings.integrationId,
             .accountScope = h.settings.accountScope,
             .locale = h.settings.locale,
             .credentialProvider = [token = h.settings.token]() -> asio::awaitable<std::string> {
                 co_return token;
             },
             .pollInterval = 0.25});
        client = std::make_unique<VelmoraClient>(
            io.get_executor(),
            VelmoraClientOptions{.configuration = std::move(configuration),
                                 .stores = h.stores.clientStores(),
                                 .transport = std::make_shared<VelmoraURLSessionTransport>()});
    }

    asio::io_context io;
    std::unique_ptr<VelmoraClient> client;
};

std::exception_ptr failureOf(std::future<VelmoraSnapshot>& future) {
    try {
        future.get();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(ClientLifetimeTest, DestroyingOrStoppingTheClientMidWaitEndsItsWorkAtOnce) {
    struct Case {
        const char* name;
        bool stopFirst;
        bool inRequest; // the service holds the read, so the client is mid-request
    };
    const Case cases[] = {
        {"destroyed between reads", false, false},
        {"destroyed during a read", false, true},
        {"stopped, then destroyed", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        const auto session = h.createServiceSession();
        HostedClient host(h);
        auto restored = host.client->restoreSession(session, asio::use_future);
        host.io.run();
        host.io.restart();
        restored.get();

        const auto readsBefore = h.service.requests("GET", "/api/widget/v1/sessions/").size();
        if (c.inRequest) {
            h.service.delayNext(std::chrono::seconds(20),
                                tools::FaultScope{"GET", "/api/widget/v1/sessions/"});
        }
        // No message will count as the reply: the wait would poll for the full 30 seconds.
        auto wait = host.client->waitForAssistant(30, 1000, asio::use_future);
        std::promise<void> ran;
        auto ranOut = ran.get_future();
        std::thread runner([&] {
            host.io.run();
            ran.set_value();
        });
        ASSERT_TRUE(h.awaitRequests("GET", "/api/widget/v1/sessions/", readsBefore + 1));

        if (c.stopFirst)
            host.client->stop();
        host.client.reset();

        // A guard against a hang only; the work ends within milliseconds.
        const bool ended = ranOut.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the host's io_context still runs";
        if (!ended)
            host.io.stop();
        runner.join();
        ASSERT_EQ(wait.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        auto failure = failureOf(wait);
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code(), asio::error::operation_aborted);
        } catch (...) {
            ADD_FAILURE() << "not a cancellation";
        }
        // What was stored stays.
        EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), h.asStored(session));
        h.service.clearFaults();
    }
}

TEST(ClientLifetimeTest, AStoppedClientBeginsNothing) {
    ClientHarness h;
    HostedClient host(h);
    host.client->stop();
    auto refresh = host.client->refresh(asio::use_future);
    host.io.run();
    auto failure = failureOf(refresh);
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), boost::system::system_error);
    EXPECT_TRUE(h.service.requests().empty());
}

} // namespace
} // namespace velmora::testing
