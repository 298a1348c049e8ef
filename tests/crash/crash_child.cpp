// A host that is killed mid-request: it builds a client on JSON file stores in the given
// directory and sends one thing, and the test kills it (SIGKILL) while the service holds the
// request. In "accepted" mode it sends two messages and kills itself the moment the second is
// accepted. Usage: velmora_crash_child ORIGIN STORE_DIR start|message|accepted [SESSION_ID TOKEN]
#include "velmora/client.hpp"
#include "velmora/json_file_stores.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace asio = boost::asio;
using namespace velmora;

int main(int argc, char** argv) {
    // Fewer than three arguments after the program name is a usage error, so the process exits
    // with 2 before anything is built or sent.
    if (argc < 4)
        return 2;
    const std::string origin = argv[1];
    const std::filesystem::path store = argv[2];
    const std::string mode = argv[3];

    // The context runs on the runner thread, not on this one: main blocks in each future's get(),
    // so handlers queued on this thread could never run.
    asio::io_context io;
    VelmoraConfiguration configuration(
        {.apiOrigin = origin,
         .integrationId = "local-demo",
         .accountScope = "crash-account",
         .locale = "en",
         .credentialProvider = []() -> asio::awaitable<std::string> { co_return "crash-token"; },
         .pollInterval = 0.25});
    // Every store is a file under STORE_DIR, so a later process given the same directory reads
    // whatever this one had written before it was killed.
    VelmoraClient client(
        io.get_executor(),
        {.configuration = std::move(configuration),
         .stores = {.outbox = std::make_shared<VelmoraJSONFileOutboxStore>(store / "outbox.json"),
                    .pendingSessionStarts = std::make_shared<VelmoraJSONPendingSessionStartStore>(
                        store / "pending-sessions.json"),
                    .sessionStore =
                        std::make_shared<VelmoraJSONSessionStore>(store / "sessions.json"),
                    .pendingAttachmentSends = std::make_shared<VelmoraJSONPendingAttachmentStore>(
                        store / "pending-attachments.json"),
                    .pendingAttachmentOperations =
                        std::make_shared<VelmoraJSONPendingAttachmentOperationStore>(
                            store / "pending-attachment-operations.json")},
         .transport = std::make_shared<VelmoraURLSessionTransport>()});
    std::thread runner([&] {
        // The guard keeps run() from returning while no operation is queued yet, which holds until
        // main makes its first call; it is also why io.stop() is needed at the end.
        auto guard = asio::make_work_guard(io);
        io.run();
    });
    try {
        if (mode == "start") {
            // The idempotency key is fixed, so every run in start mode sends the same key with the
            // same first message.
            client
                .startSession(VelmoraSessionStartInput{"Hello from a host that dies",
                                                       std::string("crash-start-key-0001"),
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {}},
                              asio::use_future)
                .get();
        } else if (mode == "message" && argc >= 6) {
            // Restores the session named by SESSION_ID and TOKEN (argv[4], argv[5]) before
            // sending; with fewer than six arguments, or an unknown mode, nothing is sent and the
            // process goes on to print finished.
            client.restoreSession(VelmoraSession{argv[4], std::nullopt, argv[5]}, asio::use_future)
                .get();
            client
                .sendMessage(VelmoraMessageInput{"A message that must arrive once",
                                                 std::string("crash-message-key-01"),
                                                 {},
                                                 {},
                                                 {},
                                                 {}},
                             asio::use_future)
                .get();
        } else if (mode == "accepted" && argc >= 6) {
            client.restoreSession(VelmoraSession{argv[4], std::nullopt, argv[5]}, asio::use_future)
                .get();
            // Each get() waits for one send to return before the next one starts, so the kill
            // below comes only after both sends have completed.
            for (const char* key : {"crash-accepted-key-1", "crash-accepted-key-2"}) {
                client
                    .sendMessage(
                        VelmoraMessageInput{std::string("Accepted before the crash: ") + key,
                                            std::string(key),
                                            {},
                                            {},
                                            {},
                                            {}},
                        asio::use_future)
                    .get();
            }
            ::kill(::getpid(), SIGKILL);
        }
    } catch (const std::exception& e) {
        // A failed request is reported here and still falls through to print finished.
        std::fprintf(stderr, "%s\n", e.what());
    }
    // Reaching here means the kill came too late; the test notices.
    std::printf("finished\n");
    // Flushed so the line reaches a piped stdout before shutdown begins.
    std::fflush(stdout);
    // Stopping ends run() despite the work guard; only then can join return.
    io.stop();
    runner.join();
    return 0;
}
