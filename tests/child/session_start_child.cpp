// A client on JSON file stores that opens the account's conversation as the demo does: it
// resumes the stored session, else starts one with its message. Tests run two at once on one
// folder, and can have one end itself with SIGKILL at a write of the session start.
//
//   velmora-session-start-child ORIGIN STORE_DIR start TEXT [before:N|after:N]
//       resumes and sends TEXT, or starts the session with it; with a kill point, dies just
//       before or just after the Nth write of a pending start or session (1: the pending start,
//       2: the session, 3: the pending start's removal)
//       With VELMORA_START_BARRIER=DIR in its environment, it writes DIR/ready-PID once it has
//       resumed, and goes on only once DIR/go exists.
//   velmora-session-start-child ORIGIN STORE_DIR resume
//       resumes and prints the texts of the conversation's customer messages
//   velmora-session-start-child ORIGIN STORE_DIR flush
//       resumes and flushes the outbox, printing "sent MESSAGE_ID" for each message it sent
//       and "error CODE MESSAGE" for each failure the client reported
//
// Prints "session ID", then for resume "message TEXT" for each customer message. Exits 0, 3 when
// the start was refused because another start awaits acknowledgement (printing "refused"), and 1
// on any other failure.
#include "velmora/client.hpp"
#include "velmora/error.hpp"
#include "velmora/json_file_stores.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace asio = boost::asio;
using namespace velmora;

namespace {

/// Where the process ends itself: before or after the `write`th write of the start's records.
class KillPoint {
public:
    explicit KillPoint(const std::string& point) {
        if (point.empty())
            return;
        const auto colon = point.find(':');
        before_ = point.substr(0, colon) == "before";
        write_ = std::stoi(point.substr(colon + 1));
    }
    template <class Write> asio::awaitable<void> around(Write write) {
        const int number = ++writes_;
        if (number == write_ && before_)
            die();
        co_await write();
        if (number == write_ && !before_)
            die();
    }

private:
    static void die() { ::kill(::getpid(), SIGKILL); }

    std::atomic<int> writes_{0};
    int write_ = 0;
    bool before_ = false;
};

class PendingStarts : public VelmoraPendingSessionStartStore {
public:
    PendingStarts(const std::filesystem::path& file, KillPoint& kill) : store_(file), kill_(kill) {}
    asio::awaitable<std::optional<VelmoraPendingSessionStart>> load(std::string scope) override {
        return store_.load(std::move(scope));
    }
    asio::awaitable<void> save(VelmoraPendingSessionStart pending) override {
        co_await kill_.around([&] { return store_.save(pending); });
    }
    asio::awaitable<void> remove(std::string scope) override {
        co_await kill_.around([&] { return store_.remove(scope); });
    }
    asio::awaitable<std::optional<VelmoraPendingSessionStart>>
    saveIfAbsent(VelmoraPendingSessionStart pending) override {
        std::optional<VelmoraPendingSessionStart> kept;
        co_await kill_.around(
            [&]() -> asio::awaitable<void> { kept = co_await store_.saveIfAbsent(pending); });
        co_return kept;
    }

private:
    VelmoraJSONPendingSessionStartStore store_;
    KillPoint& kill_;
};

class Sessions : public VelmoraSessionStore {
public:
    Sessions(const std::filesystem::path& file, KillPoint& kill) : store_(file), kill_(kill) {}
    asio::awaitable<std::optional<VelmoraSession>> load(std::string scope) override {
        return store_.load(std::move(scope));
    }
    asio::awaitable<void> save(VelmoraSession session, std::string scope) override {
        co_await kill_.around([&] { return store_.save(session, scope); });
    }
    asio::awaitable<void> remove(std::string scope) override {
        co_await kill_.around([&] { return store_.remove(scope); });
    }

private:
    VelmoraJSONSessionStore store_;
    KillPoint& kill_;
};

/// Refused because another start of the account awaits acknowledgement.
bool isPendingRefusal(const VelmoraError& error) {
    return error.code() == VelmoraErrorCode::requestInProgress &&
           error.message() == "The previous session start is awaiting acknowledgement.";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ORIGIN STORE_DIR start TEXT [KILL]|resume\n", argv[0]);
        return 2;
    }
    const std::string origin = argv[1];
    const std::filesystem::path dir = argv[2];
    const std::string mode = argv[3];
    const std::string text = argc > 4 ? argv[4] : "";
    KillPoint kill(argc > 5 ? argv[5] : "");

    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    int status = 1;
    try {
        VelmoraClient client(
            io.get_executor(),
            {.configuration = VelmoraConfiguration(
                 {.apiOrigin = origin,
                  .integrationId = "local-demo",
                  .accountScope = "account-a",
                  .credentialProvider = []() -> asio::awaitable<std::string> { co_return "t"; },
                  .pollInterval = 0.25}),
             .stores = {.outbox = std::make_shared<VelmoraJSONFileOutboxStore>(dir / "outbox.json"),
                        .pendingSessionStarts =
                            std::make_shared<PendingStarts>(dir / "pending-sessions.json", kill),
                        .sessionStore = std::make_shared<Sessions>(dir / "sessions.json", kill),
                        .pendingAttachmentSends =
                            std::make_shared<VelmoraJSONPendingAttachmentStore>(
                                dir / "pending-attachments.json"),
                        .pendingAttachmentOperations =
                            std::make_shared<VelmoraJSONPendingAttachmentOperationStore>(
                                dir / "pending-attachment-operations.json")},
             .transport = std::make_shared<VelmoraURLSessionTransport>()});
        auto session = client.resumeSession(asio::use_future).get();
        if (const char* barrier = std::getenv("VELMORA_START_BARRIER")) {
            // Says it is about to start, then waits for the test to let every child go at once.
            std::ofstream(std::filesystem::path(barrier) / ("ready-" + std::to_string(::getpid())));
            while (!std::filesystem::exists(std::filesystem::path(barrier) / "go"))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (mode == "start") {
            if (session) {
                client.sendMessage(VelmoraMessageInput{.text = text}, asio::use_future).get();
            } else {
                try {
                    session = client
                                  .startSession(VelmoraSessionStartInput{.message = text},
                                                asio::use_future)
                                  .get();
                } catch (const VelmoraError& error) {
                    if (isPendingRefusal(error)) {
                        std::printf("refused: %s\n", error.message().c_str());
                        status = 3;
                    } else if (error.code() == VelmoraErrorCode::requestInProgress) {
                        // Another process stored its session meanwhile: go on in that one.
                        session = client.resumeSession(asio::use_future).get();
                        if (!session)
                            throw;
                        client.sendMessage(VelmoraMessageInput{.text = text}, asio::use_future)
                            .get();
                    } else {
                        throw;
                    }
                }
            }
            if (session)
                std::printf("session %s\n", session->sessionId.c_str());
        } else if (mode == "flush" && session) {
            std::printf("session %s\n", session->sessionId.c_str());
            auto events = client.events(asio::use_future).get();
            for (const auto& accepted : client.flushOutbox(asio::use_future).get())
                std::printf("sent %s\n", accepted.messageId.value_or("").c_str());
            // What the flush reported is queued by now: read until the stream stays quiet.
            for (;;) {
                auto next = events.next(asio::use_future);
                if (next.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready)
                    break;
                const auto event = next.get();
                if (!event)
                    break;
                if (const auto* failure = std::get_if<event::error>(&*event)) {
                    std::printf("error %s %s\n",
                                std::string(rawValue(failure->value.code())).c_str(),
                                failure->value.message().c_str());
                }
            }
        } else if (session) {
            std::printf("session %s\n", session->sessionId.c_str());
            for (const auto& message : client.refresh(asio::use_future).get().messages) {
                if (message.authorKind == "customer")
                    std::printf("message %s\n", message.bodyText.c_str());
            }
        }
        if (status != 3)
            status = 0;
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
        status = 1;
    }
    std::fflush(stdout);
    work.reset();
    io.stop();
    runner.join();
    return status;
}
