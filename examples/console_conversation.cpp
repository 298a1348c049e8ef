// A console conversation with a widget service through VelmoraClient: builds the configuration
// and the client, follows the client's events in one coroutine while another resumes the stored
// session (or opens one), sends a message and prints the assistant's reply. Ends by itself, so
// it also serves as a check.
//
// usage: velmora-example-console ORIGIN [--store DIR] [--message TEXT]
//   ORIGIN       the service, e.g. http://localhost:8080 from velmora-widget-service
//   --store DIR  keep the conversation in JSON files in DIR (default: the user's data folder)
//   --message T  the text to send (default: "Where is my order?")
#include <velmora/velmora.hpp>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

bool isReply(const velmora::VelmoraMessage& message) {
    return message.authorKind == "ai" || message.authorKind == "teammate";
}

// Prints what the client tells its subscribers until a reply shows in the conversation. Ends
// quietly when cancelled (the conversation failed), so that the failure reported is that one.
asio::awaitable<void> followEvents(velmora::AsyncStream<velmora::VelmoraEvent> events) {
    for (;;) {
        // Cancelled between two events: the wait for the next one would fail at once.
        const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) {
            co_return;
        }
        auto [failure, event] = co_await events.next(asio::as_tuple(asio::use_awaitable));
        if (failure || !event) {
            co_return;
        }
        if (const auto* started = std::get_if<velmora::event::sessionStarted>(&*event)) {
            std::cout << "event: session " << started->value.sessionId << '\n';
        } else if (std::holds_alternative<velmora::event::messageAccepted>(*event)) {
            std::cout << "event: message accepted\n";
        } else if (const auto* failed = std::get_if<velmora::event::error>(&*event)) {
            std::cout << "event: error " << failed->value.message() << '\n';
            if (failed->value.detail()) {
                // The transport's own words, for the log: "curl 7: Couldn't connect to server".
                std::cout << "event: cause " << *failed->value.detail() << '\n';
            }
        } else if (const auto* snapshot = std::get_if<velmora::event::snapshot>(&*event)) {
            for (const auto& message : snapshot->value().messages) {
                if (isReply(message)) {
                    std::cout << "event: the conversation holds a reply\n";
                    co_return;
                }
            }
        }
    }
}

asio::awaitable<void> converse(velmora::VelmoraClient& client, std::string text) {
    // A session kept from an earlier run goes on; resuming also sends a first message that an
    // interrupted run left stored. Only without one does a new session start.
    if (const std::optional<velmora::VelmoraSession> resumed = co_await client.resumeSession()) {
        std::cout << "session: " << resumed->sessionId << " (resumed)\n";
    } else {
        // Inputs are named variables, never braced temporaries inside `co_await`: g++ 12
        // destroys such a temporary twice.
        const velmora::VelmoraSessionStartInput start{.message = "Hello!"};
        const velmora::VelmoraSession session = co_await client.startSession(start);
        std::cout << "session: " << session.sessionId << '\n';
    }

    const velmora::VelmoraMessageInput message{.text = std::move(text)};
    co_await client.sendMessage(message);
    std::cout << "customer: " << message.text << '\n';

    // Re-reads the conversation until the assistant (or a teammate) answers, for 30 s at most.
    const velmora::VelmoraSnapshot snapshot = co_await client.waitForAssistant(30);
    for (const auto& reply : snapshot.messages) {
        if (isReply(reply)) {
            std::cout << *reply.authorKind << ": " << reply.bodyText << '\n';
        }
    }
}

asio::awaitable<void> run(velmora::VelmoraClient& client, std::string text) {
    // Subscribe first: the stream buffers every event from here on.
    velmora::AsyncStream<velmora::VelmoraEvent> events = co_await client.events();
    // Both at once; a failure of either cancels the other.
    co_await (followEvents(std::move(events)) && converse(client, std::move(text)));
}

constexpr const char* kUsage =
    "usage: velmora-example-console ORIGIN [--store DIR] [--message TEXT]\n"
    "  ORIGIN          the widget service, e.g. http://localhost:8080\n"
    "  --store DIR     keep the conversation in JSON files in DIR\n"
    "                  (default: the user's data folder)\n"
    "  --message TEXT  the text to send (default: \"Where is my order?\")\n";

// A mistake in the command line: one line on what is wrong, and where the options are.
int commandLineMistake(const std::string& sentence) {
    std::cerr << "error: " << sentence << "\nvelmora-example-console --help lists the options.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> originArgument;
    std::optional<std::string> storeDirectory;
    std::string text = "Where is my order?";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return EXIT_SUCCESS;
        }
        if (argument == "--store" || argument == "--message") {
            if (i + 1 >= argc) {
                return commandLineMistake(std::string(argument) + " needs a value.");
            }
            if (argument == "--store") {
                storeDirectory = argv[++i];
            } else {
                text = argv[++i];
            }
        } else if (argument.starts_with("-")) {
            return commandLineMistake("Unknown option " + std::string(argument) + ".");
        } else if (originArgument) {
            return commandLineMistake("One origin only; " + std::string(argument) +
                                      " is a second one.");
        } else {
            originArgument = argument;
        }
    }
    if (!originArgument) {
        return commandLineMistake("The service's origin is missing, e.g. http://localhost:8080.");
    }
    const std::string origin = *originArgument;

    asio::io_context io;
    bool configured = false;
    try {
        // The token provider runs before every request; a real host asks its backend here.
        velmora::VelmoraConfiguration configuration({
            .apiOrigin = origin,
            .integrationId = "local-demo",
            .accountScope = "example-account",
            .locale = "en",
            .credentialProvider = []() -> asio::awaitable<std::string> { co_return "demo-token"; },
        });
        // Left out, `.stores` keeps the conversation in JSON files in the user's data folder.
        velmora::VelmoraClient client(
            io.get_executor(),
            {.configuration = std::move(configuration),
             .stores = storeDirectory ? velmora::VelmoraClientStores::jsonFiles(*storeDirectory)
                                      : velmora::VelmoraClientStores{}});
        configured = true;

        std::exception_ptr failure;
        asio::co_spawn(io, run(client, text), [&](std::exception_ptr error) { failure = error; });
        io.run();
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const velmora::VelmoraError& error) {
        if (!configured) {
            // The origin given is not one the client talks to (or the store is unusable).
            return commandLineMistake(origin + " is refused: " + error.message());
        }
        std::cerr << "error: " << velmora::rawValue(error.code()) << ": " << error.message();
        if (error.detail()) {
            std::cerr << " (cause: " << *error.detail() << ")";
        }
        std::cerr << '\n';
        return EXIT_FAILURE;
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
