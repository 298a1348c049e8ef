#pragma once

// A client over in-memory stores and a transport that answers at once, without any network: the
// session's messages with an empty conversation while the client resumes, then `answer` (with
// `status`, 200 unless told) to every request, or the failure it is told to fail with. Each input
// gets a client and an event loop of its own.

#include "velmora/client.hpp"
#include "velmora/error.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/prefer.hpp>

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fuzz {

class AnsweringTransport final : public VelmoraHTTPTransport {
public:
    explicit AnsweringTransport(std::string answer, int status = 200,
                                VelmoraHTTPHeaders extraHeaders = {})
        : answer_(std::move(answer)), status_(status), extraHeaders_(std::move(extraHeaders)) {}

    /// From now on every request gets the fuzzer's answer.
    void resumed() { resumed_ = true; }
    /// Once resumed, every request fails with `failure` instead, as when the network is down.
    void failWith(std::exception_ptr failure) { failure_ = std::move(failure); }
    /// The method and address of every request made so far.
    struct Requested {
        std::string method;
        std::string url;
    };
    const std::vector<Requested>& requested() const { return requested_; }

    void asyncSend(VelmoraHTTPRequest request, Handler handler) override {
        requested_.push_back({.method = request.method, .url = request.url});
        VelmoraHTTPResponse response;
        response.statusCode = resumed_ ? status_ : 200;
        response.headers = {{"Content-Type", "application/json"}};
        if (resumed_) {
            response.headers.insert(response.headers.end(), extraHeaders_.begin(),
                                    extraHeaders_.end());
        }
        const std::string_view body =
            resumed_ ? std::string_view(answer_)
                     : R"({"ok":true,"sessionId":"sess_fuzz","conversationId":"conv_fuzz",)"
                       R"("messages":[]})";
        response.body.assign(body.begin(), body.end());
        auto failure = resumed_ ? failure_ : nullptr;
        // Never inline: the caller resumes from its own executor, as with a real transport.
        auto executor = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                            boost::asio::execution::blocking.never,
                                            boost::asio::execution::outstanding_work.tracked);
        executor.execute([handler = std::move(handler), failure = std::move(failure),
                          response = std::move(response)]() mutable {
            std::move(handler)(failure, failure ? VelmoraHTTPResponse{} : std::move(response));
        });
    }

private:
    std::string answer_;
    int status_;
    VelmoraHTTPHeaders extraHeaders_;
    bool resumed_ = false;
    std::exception_ptr failure_;
    std::vector<Requested> requested_;
};

/// A session store in memory whose saves fail once told to, as on a full disk.
class SessionStore final : public VelmoraMemorySessionStore {
public:
    void failSaves() { failSaves_ = true; }

    boost::asio::awaitable<void> save(VelmoraSession session, std::string accountScope) override {
        if (failSaves_) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "Velmora session storage could not be saved.");
        }
        co_await VelmoraMemorySessionStore::save(std::move(session), std::move(accountScope));
    }

private:
    bool failSaves_ = false;
};

/// A pending attachment operation store in memory whose sending mark another process may hold.
class OperationStore final : public VelmoraMemoryPendingAttachmentOperationStore {
public:
    /// From now on another live process holds the mark.
    void holdMarkElsewhere() { heldElsewhere_ = true; }

    boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    markSending(std::string accountScope) override {
        if (heldElsewhere_) {
            co_return std::nullopt;
        }
        co_return co_await VelmoraMemoryPendingAttachmentOperationStore::markSending(
            std::move(accountScope));
    }

private:
    bool heldElsewhere_ = false;
};

/// The session the targets store before they resume.
inline VelmoraSession storedSession() {
    return {.sessionId = "sess_fuzz",
            .conversationId = "conv_fuzz",
            .sessionToken = "token_fuzz_0123456789"};
}

struct OfflineClient {
    static VelmoraClientStores
    storesWith(std::shared_ptr<VelmoraSessionStore> sessionStore,
               std::shared_ptr<VelmoraPendingAttachmentOperationStore> operationStore) {
        auto stores = VelmoraClientStores::inMemory();
        stores.sessionStore = std::move(sessionStore);
        stores.pendingAttachmentOperations = std::move(operationStore);
        return stores;
    }

    explicit OfflineClient(std::string answer, int status = 200,
                           VelmoraHTTPHeaders extraHeaders = {})
        : transport(std::make_shared<AnsweringTransport>(std::move(answer), status,
                                                         std::move(extraHeaders))),
          sessions(std::make_shared<SessionStore>()),
          operations(std::make_shared<OperationStore>()), stores(storesWith(sessions, operations)),
          client(io.get_executor(),
                 VelmoraClientOptions{
                     .configuration = VelmoraConfiguration(
                         {.apiOrigin = "https://support.example.com",
                          .integrationId = "fuzz-integration",
                          .accountScope = "account-a",
                          .locale = "en",
                          .credentialProvider = []() -> boost::asio::awaitable<std::string> {
                              co_return "host-token";
                          },
                          .pollInterval = 0.25}),
                     .stores = stores,
                     .transport = transport}) {}

    /// Runs `operation` on the loop until it and everything it started are done.
    template <class T> void run(boost::asio::awaitable<T> operation) {
        boost::asio::co_spawn(io, std::move(operation), [](std::exception_ptr failure, auto...) {
            if (failure) {
                std::rethrow_exception(failure);
            }
        });
        io.run();
        io.restart();
    }

    boost::asio::io_context io;
    std::shared_ptr<AnsweringTransport> transport;
    std::shared_ptr<SessionStore> sessions;
    std::shared_ptr<OperationStore> operations;
    /// The client's stores, for a target to fill before it runs an operation.
    VelmoraClientStores stores;
    VelmoraClient client;
};

} // namespace velmora::fuzz
