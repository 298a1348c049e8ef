// A console conversation with a widget service through VelmoraClient: builds the configuration
// and the client, follows the client's events in one coroutine while another opens a session,
// sends a message and prints the assistant's reply. Ends by itself, so it also serves as a check.
//
// usage: velmora-example-console ORIGIN [--store DIR] [--message TEXT]
//   ORIGIN       the service, e.g. http://localhost:8080 from velmora-widget-service
//   --store DIR  keep the conversation in JSON files in DIR (default: the user's data folder)
#include <velmora/velmora.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>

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

// Prints what the client tells its subscribers until a reply shows in the conversation.
asio::awaitable<void> followEvents(velmora::AsyncStream<velmora::VelmoraEvent> events) {
    while (std::optional<velmora::VelmoraEvent> event = co_await events.next()) {
        if (const auto* started = std::get_if<velmora::event::sessionStarted>(&*event)) {
            std::cout << "event: session " << started->value.sessionId << '\n';
        } else if (std::holds_alternative<velmora::event::messageAccepted>(*event)) {
            std::cout << "event: message accepted\n";
        } else if (const auto* failed = std::get_if<velmora::event::error>(&*event)) {
            std::cout << "event: error " << failed->value.message() << '\n';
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
    // Inputs are named variables, never braced temporaries inside `co_await`: g++ 12 destroys
    // such a temporary twice.
    const velmora::VelmoraSessionStartInput start{.message = "Hello!"};
    const velmora::VelmoraSession session = co_await client.startSession(start);
    std::cout << "session: " << session.sessionId << '\n';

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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: velmora-example-console ORIGIN [--store DIR] [--message TEXT]\n";
        return 2;
    }
    const std::string origin = argv[1];
    std::optional<std::string> storeDirectory;
    std::string text = "Where is my order?";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--store") {
            storeDirectory = argv[i + 1];
        } else if (option == "--message") {
            text = argv[i + 1];
        } else {
            std::cerr << "unknown option " << option << '\n';
            return 2;
        }
    }

    asio::io_context io;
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

        std::exception_ptr failure;
        asio::co_spawn(io, run(client, text), [&](std::exception_ptr error) { failure = error; });
        io.run();
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const velmora::VelmoraError& error) {
        std::cerr << "error: " << velmora::rawValue(error.code()) << ": " << error.message()
                  << '\n';
        return EXIT_FAILURE;
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
