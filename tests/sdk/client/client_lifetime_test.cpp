#include "client_harness.hpp"
#include "support/child_process.hpp"
#include "support/temporary_directory.hpp"
#include "velmora/json_file_stores.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora::testing {
namespace {

// A host's own io_context, with nothing keeping it busy but the client.
struct HostedClient {
    explicit HostedClient(ClientHarness& h, std::shared_ptr<VelmoraHTTPTransport> transport =
                                                std::make_shared<VelmoraURLSessionTransport>()) {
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
            io.get_executor(), VelmoraClientOptions{.configuration = std::move(configuration),
                                                    .stores = h.stores.clientStores(),
                                                    .transport = std::move(transport)});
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

void expectAborted(std::exception_ptr failure) {
    ASSERT_TRUE(failure) << "completed with a result";
    try {
        std::rethrow_exception(failure);
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::operation_aborted);
    } catch (...) {
        ADD_FAILURE() << "not a cancellation";
    }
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
        expectAborted(failureOf(wait));
        // What was stored stays.
        EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), h.asStored(session));
        h.service.clearFaults();
    }
}

/// The events that arrive while each comes within `wait` of the one before, by name.
std::vector<std::string> eventsArriving(AsyncStream<VelmoraEvent>& stream,
                                        std::chrono::milliseconds wait) {
    std::vector<std::string> seen;
    while (const auto event = ClientHarness::eventWithin(stream, wait))
        seen.push_back(describe(*event));
    return seen;
}

/// The provided transport, except that a conversation read's answer waits for `release` and is
/// then handed to the client on `strand` (the client's), after which `handedOver` runs there: from
/// then on the client reads the answer off its strand, and takes what it read back on the strand.
class HandingOverTransport : public VelmoraHTTPTransport {
public:
    asio::any_io_executor strand;
    std::shared_future<void> release;
    std::function<void()> handedOver;

protected:
    void asyncSend(VelmoraHTTPRequest request, Handler handler) override {
        const bool read =
            request.method == "GET" && request.url.find("/messages?") != std::string::npos;
        inner_->send(
            std::move(request),
            [this, read, handler = std::move(handler), work = asio::make_work_guard(strand)](
                std::exception_ptr failure, VelmoraHTTPResponse response) mutable {
                if (read && release.valid())
                    release.wait();
                asio::post(work.get_executor(), [this, read, handler = std::move(handler), failure,
                                                 response = std::move(response)]() mutable {
                    std::move(handler)(failure, std::move(response));
                    if (read && handedOver)
                        std::exchange(handedOver, nullptr)();
                });
            });
    }

private:
    std::shared_ptr<VelmoraURLSessionTransport> inner_ =
        std::make_shared<VelmoraURLSessionTransport>();
};

// A conversation answer of a few megabytes is read off the client's strand. A stop, or the
// client's end, while it is read leaves the answer unread for good: the refresh is a
// cancellation, the snapshot stays, and nothing is announced after the stop. The strand is held
// from the hand-over until the stop, so the read, however quick, is never taken before it.
TEST(ClientLifetimeTest, AStopWhileAnAnswerIsReadAdoptsAndAnnouncesNothing) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        ClientHarness h;
        const auto session = h.createServiceSession();
        auto transport = std::make_shared<HandingOverTransport>();
        HostedClient host(h, transport);
        transport->strand = host.client->executor();
        auto work = asio::make_work_guard(host.io);
        std::thread runner([&] { host.io.run(); });
        const auto restored = host.client->restoreSession(session, asio::use_future).get();
        auto stream = host.client->events(asio::use_future).get();
        EXPECT_EQ(eventsArriving(stream, std::chrono::milliseconds(100)),
                  std::vector<std::string>{"loading(idle)"});

        std::string messages;
        const std::string words(1000, 'w');
        for (int i = 0; i < 3000; ++i) {
            messages += (i ? "," : "") + std::string(R"({"id":"m_)") + std::to_string(i) +
                        R"(","conversationId":")" + restored.conversationId +
                        R"(","direction":"inbound","authorKind":"ai","bodyText":")" + words +
                        R"(","sentAt":"2026-01-01T00:00:00Z","deliveryStatus":"sent"})";
        }
        h.service.answerNext(200,
                             R"({"ok":true,"sessionId":")" + session.sessionId +
                                 R"(","conversationId":")" + restored.conversationId +
                                 R"(","messages":[)" + messages + "]}",
                             "application/json", tools::FaultScope{"GET", "/api/widget/v1/"});
        std::promise<void> released, handed, stopped;
        transport->release = released.get_future().share();
        std::shared_future<void> stopIssued = stopped.get_future().share();
        transport->handedOver = [&handed, stopIssued] {
            handed.set_value();
            stopIssued.wait();
        };
        const auto readsBefore = h.service.requests("GET", "/api/widget/v1/sessions/").size();
        auto refresh = host.client->refresh(asio::use_future);
        // The answer is held, and the load was announced before the request went.
        ASSERT_TRUE(h.awaitRequests("GET", "/api/widget/v1/sessions/", readsBefore + 1));
        EXPECT_EQ(eventsArriving(stream, std::chrono::milliseconds(200)),
                  std::vector<std::string>{"loading(loading-messages)"});
        released.set_value();
        ASSERT_EQ(handed.get_future().wait_for(std::chrono::seconds(20)),
                  std::future_status::ready);

        if (destroy) {
            host.client.reset();
        } else {
            host.client->stop();
        }
        stopped.set_value();
        ASSERT_EQ(refresh.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        expectAborted(failureOf(refresh));
        EXPECT_EQ(eventsArriving(stream, std::chrono::milliseconds(200)),
                  std::vector<std::string>{});
        if (!destroy) {
            const auto kept = host.client->currentSnapshot(asio::use_future).get();
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->messages.size(), restored.messages.size());
        }
        host.client.reset();
        work.reset();
        runner.join();
        transport->strand = {}; // it goes before the host's io_context does
    }
}

// A client destroyed in the middle of an operation tells its subscribers nothing more: the
// operation ends as a cancellation, and no `loading` or other event follows.
TEST(ClientLifetimeTest, DestroyingTheClientEmitsNoEvent) {
    struct Case {
        const char* name;
        bool withSession;
        tools::FaultScope held; // the request the service holds while the client goes
        std::function<void(VelmoraClient&, std::function<void(std::exception_ptr)>)> start;
    };
    const Case cases[] = {
        {"sendMessage",
         true,
         {"POST", "/api/widget/v1/sessions/"},
         [](VelmoraClient& client, auto done) {
             client.sendMessage(VelmoraMessageInput{"Still there?", {}, {}, {}, {}, {}},
                                [done](std::exception_ptr e, VelmoraAcceptedMessage) { done(e); });
         }},
        {"refresh",
         true,
         {"GET", "/api/widget/v1/sessions/"},
         [](VelmoraClient& client, auto done) {
             client.refresh([done](std::exception_ptr e, VelmoraSnapshot) { done(e); });
         }},
        {"waitForAssistant",
         true,
         {"GET", "/api/widget/v1/sessions/"},
         [](VelmoraClient& client, auto done) {
             client.waitForAssistant(30, 1000,
                                     [done](std::exception_ptr e, VelmoraSnapshot) { done(e); });
         }},
        {"startSession",
         false,
         {"POST", "/api/widget/v1/sessions"},
         [](VelmoraClient& client, auto done) {
             client.startSession(VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}},
                                 [done](std::exception_ptr e, VelmoraSession) { done(e); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        HostedClient host(h);
        auto work = asio::make_work_guard(host.io);
        std::thread runner([&] { host.io.run(); });
        if (c.withSession)
            host.client->restoreSession(h.createServiceSession(), asio::use_future).get();
        auto stream = host.client->events(asio::use_future).get();
        const auto before = h.service.requests(*c.held.method, c.held.pathPrefix).size();
        h.service.delayNext(std::chrono::seconds(20), c.held);
        auto outcome = std::make_shared<std::promise<std::exception_ptr>>();
        auto ended = outcome->get_future();
        c.start(*host.client, [outcome](std::exception_ptr e) { outcome->set_value(e); });
        ASSERT_TRUE(h.awaitRequests(*c.held.method, c.held.pathPrefix, before + 1));
        eventsArriving(stream, std::chrono::milliseconds(100)); // what came before

        host.client.reset();
        ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        expectAborted(ended.get());
        EXPECT_EQ(eventsArriving(stream, std::chrono::milliseconds(200)),
                  std::vector<std::string>{});
        work.reset();
        runner.join();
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

namespace velmora::testing {
namespace {

/// The lock of a store file, held by "another process": a descriptor of its own, which `flock`
/// treats as another holder even within this process.
class HeldStoreLock {
public:
    explicit HeldStoreLock(const std::filesystem::path& storeFile) {
        const auto path = storeFile.parent_path() / ("." + storeFile.filename().string() + ".lock");
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            throw std::runtime_error("cannot hold " + path.string());
    }
    ~HeldStoreLock() { release(); }
    HeldStoreLock(const HeldStoreLock&) = delete;
    HeldStoreLock& operator=(const HeldStoreLock&) = delete;
    void release() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Another process holds the store's lock, and keeps holding it: a client destroyed (or stopped)
// meanwhile ends its operation without waiting for the lock, and changes nothing.
TEST(ClientLifetimeTest, DestroyedClientEndsItsOperationWhileAnotherProcessHoldsTheLock) {
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped, then destroyed" : "destroyed");
        TemporaryDirectory dir;
        ClientHarness h(ClientHarness::Settings{}, ClientStores::inFolder(dir.path()));
        HeldStoreLock other(dir.path() / "pending-sessions.json");
        HostedClient host(h);
        auto started = host.client->startSession(
            VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}}, asio::use_future);
        std::thread runner([&] { host.io.run(); });
        // Give the start time to reach the lock: it waits there as long as the lock is held.
        EXPECT_EQ(started.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        if (stopFirst)
            host.client->stop();
        host.client.reset();
        // A guard against a hang only: the lock stays held all along.
        const bool ended = started.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the start waited for the lock";
        EXPECT_TRUE(other.held());
        other.release();
        runner.join();
        if (!ended)
            continue;
        try {
            started.get();
            ADD_FAILURE() << "the start went ahead";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code(), asio::error::operation_aborted);
        }
        EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")), std::nullopt);
        EXPECT_TRUE(h.service.requests("POST", "/api/widget/v1/sessions").empty());
    }
}

// A store waiting over two seconds for another process's lock says so, once, naming the lock
// file, and goes on once the lock is free.
TEST(ClientLifetimeTest, AStoreWaitingLongForTheLockSaysSoOnce) {
    TemporaryDirectory dir;
    const auto file = dir.path() / "outbox.json";
    VelmoraJSONFileOutboxStore outbox(file);
    std::mutex mutex;
    std::vector<std::filesystem::path> notices;
    outbox.setLockWaitNotice([&](const std::filesystem::path& lockFile) {
        std::lock_guard guard(mutex);
        notices.push_back(lockFile);
    });
    HeldStoreLock other(file);
    asio::io_context io;
    auto saved = asio::co_spawn(io,
                                outbox.save(VelmoraOutboxEntry{"id-0000000000000001",
                                                               "account-a",
                                                               "s1",
                                                               Data{'{', '}'},
                                                               {.text = "Queued"},
                                                               "2026-01-01T00:00:00Z",
                                                               0}),
                                asio::use_future);
    std::thread runner([&] { io.run(); });
    EXPECT_TRUE(pollUntil(std::chrono::seconds(20), std::chrono::milliseconds(20), [&] {
        std::lock_guard guard(mutex);
        return !notices.empty();
    }));
    // Still waiting, and told once only.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(saved.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    other.release();
    saved.get();
    runner.join();
    std::lock_guard guard(mutex);
    EXPECT_EQ(notices, std::vector<std::filesystem::path>{dir.path() / ".outbox.json.lock"});
}

} // namespace
} // namespace velmora::testing
