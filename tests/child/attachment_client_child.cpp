// A client on JSON file stores (in the usual files of STORE_DIR), run as its own process so that
// tests can end it with SIGKILL at any point, start several at once, and start another on the
// same files.
//
//   velmora-attachment-client-child ORIGIN STORE_DIR send   starts a session, then sends a
//                                                           message with two files
//   velmora-attachment-client-child ORIGIN STORE_DIR retry  finishes what is stored
//   velmora-attachment-client-child ORIGIN STORE_DIR start TEXT
//       resumes, else starts the session with TEXT and one file; exits 3, printing "refused",
//       when the start is refused because another start or session came first
//   velmora-attachment-client-child ORIGIN STORE_DIR flush
//       resumes, finishes stored files (printing "left" when another process is sending them)
//       and flushes the outbox
//
// With VELMORA_START_BARRIER=DIR in its environment, a start or flush writes DIR/ready-PID once
// it has resumed, and goes on only once DIR/go exists.
// Prints "accepted MESSAGE_ID" for what it sent and exits 0 on success; prints the error and
// exits 1 otherwise.
#include "velmora/client.hpp"
#include "velmora/error.hpp"
#include "velmora/json_file_stores.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace asio = boost::asio;
using namespace velmora;

namespace {

VelmoraAttachmentDraft textFile(const std::string& id, const std::string& text) {
    return VelmoraAttachmentDraft({.id = id,
                                   .fileName = id + ".txt",
                                   .mimeType = "text/plain",
                                   .kind = "text",
                                   .data = Data(text.begin(), text.end())});
}

/// Says it is about to go on, then waits for the test to let every child go at once.
void awaitBarrier() {
    const char* barrier = std::getenv("VELMORA_START_BARRIER");
    if (!barrier)
        return;
    const std::filesystem::path dir(barrier);
    std::ofstream(dir / ("ready-" + std::to_string(::getpid())));
    while (!std::filesystem::exists(dir / "go"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ORIGIN STORE_DIR send|retry|start TEXT|flush\n", argv[0]);
        return 2;
    }
    const std::string origin = argv[1];
    const std::filesystem::path dir = argv[2];
    const std::string mode = argv[3];

    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    int status = 0;
    try {
        VelmoraConfiguration configuration(
            {.apiOrigin = origin,
             .integrationId = "local-demo",
             .accountScope = "account-a",
             .locale = mode == "send" ? "en" : "de",
             .turnstileToken =
                 mode == "send" ? std::optional<std::string>("first-turnstile") : std::nullopt,
             .credentialProvider = []() -> asio::awaitable<std::string> { co_return "host-token"; },
             .pollInterval = 0.25});
        VelmoraClient client(
            io.get_executor(),
            {.configuration = std::move(configuration),
             .stores =
                 {.outbox = std::make_shared<VelmoraJSONFileOutboxStore>(dir / "outbox.json"),
                  .pendingSessionStarts = std::make_shared<VelmoraJSONPendingSessionStartStore>(
                      dir / "pending-sessions.json"),
                  .sessionStore = std::make_shared<VelmoraJSONSessionStore>(dir / "sessions.json"),
                  .pendingAttachmentSends = std::make_shared<VelmoraJSONPendingAttachmentStore>(
                      dir / "pending-attachments.json"),
                  .pendingAttachmentOperations =
                      std::make_shared<VelmoraJSONPendingAttachmentOperationStore>(
                          dir / "pending-attachment-operations.json")},
             .transport = std::make_shared<VelmoraURLSessionTransport>()});
        const auto report = [](const VelmoraAcceptedMessage& accepted) {
            std::printf("accepted %s\n", accepted.messageId.value_or("").c_str());
        };
        if (mode == "send") {
            client
                .startSession(VelmoraSessionStartInput{.message = "Hello there"}, asio::use_future)
                .get();
            report(client
                       .sendMessage(VelmoraMessageInput{.text = "  Spaced text \n"},
                                    {textFile("one", "first file"), textFile("two", "second")},
                                    asio::use_future)
                       .get());
        } else if (mode == "retry") {
            report(client.retryPendingAttachmentSend(asio::use_future).get());
        } else if (mode == "start") {
            const bool resumed = client.resumeSession(asio::use_future).get().has_value();
            awaitBarrier();
            try {
                if (!resumed) {
                    client
                        .startSession(VelmoraSessionStartInput{.message = argc > 4 ? argv[4] : ""},
                                      {textFile("start", "file of the start")}, asio::use_future)
                        .get();
                }
            } catch (const VelmoraError& e) {
                if (e.code() != VelmoraErrorCode::requestInProgress)
                    throw;
                std::printf("refused %s\n", e.what());
                status = 3;
            }
        } else {
            (void)client.resumeSession(asio::use_future).get();
            awaitBarrier();
            try {
                report(client.retryPendingAttachmentSend(asio::use_future).get());
            } catch (const VelmoraError& e) {
                // Another process's files are its own to report; nothing stored is no failure.
                if (e.code() == VelmoraErrorCode::requestInProgress)
                    std::printf("left %s\n", e.what());
                else if (e.message() != "No pending attachment operation is available for retry.")
                    throw;
            }
            for (const auto& accepted : client.flushOutbox(asio::use_future).get())
                report(accepted);
        }
    } catch (const VelmoraError& e) {
        status = 1;
        std::printf("error %s %s\n", std::string(rawValue(e.code())).c_str(), e.what());
    } catch (const std::exception& e) {
        status = 1;
        std::printf("error %s\n", e.what());
    }
    std::fflush(stdout);
    work.reset();
    runner.join();
    return status;
}
