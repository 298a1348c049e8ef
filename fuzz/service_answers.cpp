// The service's answer to each request the client makes on its own: a session start, a resume
// (of a stored session, or asking for the user's current one), a send with and without files,
// an upload, the configuration and content reads, a read of the conversation, and the commerce
// proposal's confirmation and status. Input: one byte choosing the request, two bytes of HTTP
// status (100 to 599), then the answer's body, NUL, and a "Retry-After" value when there is one.
// Every answer, error envelopes included, ends in a result or a `VelmoraError`; nothing else may
// escape.
#include "fuzz_support.hpp"
#include "offline_client.hpp"
#include "velmora/error.hpp"

#include <array>
#include <functional>

using namespace velmora;

namespace {

using Operation = std::function<boost::asio::awaitable<void>(fuzz::OfflineClient&)>;

/// A small picture, as the upload requests carry it.
std::vector<VelmoraAttachmentDraft> picture() {
    return {VelmoraAttachmentDraft({.id = "c1",
                                    .fileName = "photo.png",
                                    .mimeType = "image/png",
                                    .kind = "image",
                                    .data = Data{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}})};
}

/// Stores a session and resumes it on the canned answers; from then on the fuzzer answers.
boost::asio::awaitable<void> resumed(fuzz::OfflineClient& offline) {
    co_await offline.sessions->save(
        VelmoraSession{"sess_fuzz", "conv_fuzz", "token_fuzz_0123456789"}, "account-a");
    co_await offline.client.resumeSession();
    offline.transport->resumed();
}

/// The fuzzer answers from the first request on.
boost::asio::awaitable<void> fresh(fuzz::OfflineClient& offline) {
    offline.transport->resumed();
    co_return;
}

template <auto Prepare, class Body> Operation after(Body body) {
    return [body](fuzz::OfflineClient& offline) -> boost::asio::awaitable<void> {
        co_await Prepare(offline);
        co_await body(offline.client);
    };
}

const std::array<Operation, 12> kOperations = {
    after<fresh>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.startSession({.message = "Where is my order?"});
    }),
    after<fresh>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.startSession({.message = "This one"}, picture());
    }),
    after<fresh>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.resumeSession(); // nothing stored: the current session is asked
    }),
    [](fuzz::OfflineClient& offline) -> boost::asio::awaitable<void> {
        co_await offline.sessions->save(
            VelmoraSession{"sess_fuzz", "conv_fuzz", "token_fuzz_0123456789"}, "account-a");
        offline.transport->resumed();
        (void)co_await offline.client.resumeSession();
    },
    after<resumed>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.sendMessage({.text = "Hello"});
    }),
    after<resumed>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.sendMessage({.text = "With a file"}, picture());
    }),
    after<resumed>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        co_await client.uploadAttachments(picture(), "msg-1");
    }),
    after<fresh>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.loadWidgetAppearance();
    }),
    after<fresh>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.loadWidgetContent();
    }),
    after<resumed>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.refresh();
    }),
    after<resumed>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.confirmCommerceProposal("p1", "confirm-key-0123456789");
    }),
    after<resumed>([](VelmoraClient& client) -> boost::asio::awaitable<void> {
        (void)co_await client.commerceProposalStatus("p1");
    }),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const auto& operation = kOperations[data[0] % kOperations.size()];
    const int status = 100 + ((data[1] << 8) | data[2]) % 500;
    const auto input = fuzz::parts(fuzz::asText(data + 3, size - 3), 2);
    VelmoraHTTPHeaders headers;
    if (!input[1].empty()) {
        headers.emplace_back("Retry-After", std::string(input[1]));
    }
    fuzz::OfflineClient offline(std::string(input[0]), status, std::move(headers));
    offline.run([](fuzz::OfflineClient& offline,
                   const Operation& operation) -> boost::asio::awaitable<void> {
        try {
            co_await operation(offline);
        } catch (const VelmoraError&) {
        }
    }(offline, operation));
    return 0;
}
