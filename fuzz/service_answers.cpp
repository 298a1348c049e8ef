// The service's answer to each request the client makes on its own: a session start, a resume
// (of a stored session, or asking for the user's current one), a send with and without files,
// an upload, the configuration and content reads, a read of the conversation, the commerce
// proposal's confirmation and status, a download, and the recovery of what an interrupted run
// left stored: a pending session start (also when the session it answers cannot be stored), and
// a pending attachment operation (a message whose acceptance was never recorded, one accepted
// whose files are still to go up, and a session start, resumed or retried), and the files of an
// accepted message left to upload; and the same pending operations while another process holds
// their mark, which leaves them to that process: nothing of them is sent or changed.
//
// Input: one byte choosing the request, two bytes of HTTP status (100 to 599; from 0xfff0 up,
// the transport fails instead, as when the network is down), then the answer's body, NUL, a
// "Retry-After" value when there is one, NUL, and the address a download asks for (the
// attachment's signed address when empty).
//
// Every answer, error envelopes included, ends in a result or a `VelmoraError`; nothing else may
// escape. Every request goes to the configured service. A start the service accepted but this
// device could not store stays stored, to be resumed. A download the client says it cannot make
// asks nothing of the service.
#include "fuzz_support.hpp"
#include "offline_client.hpp"
#include "velmora/error.hpp"

#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

using namespace velmora;

namespace {

/// What one input asks for beside the answer.
struct Input {
    std::string downloadUrl;
};

using Operation = std::function<boost::asio::awaitable<void>(fuzz::OfflineClient&, const Input&)>;

const std::string kScope = "account-a";
const std::string kOrigin = "https://support.example.com";
const std::string kIntegration = "fuzz-integration";

/// A small picture, as the upload requests carry it.
std::vector<VelmoraAttachmentDraft> picture() {
    return {VelmoraAttachmentDraft({.id = "c1",
                                    .fileName = "photo.png",
                                    .mimeType = "image/png",
                                    .kind = "image",
                                    .data = Data{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}})};
}

Data bytes(std::string_view text) {
    return Data(text.begin(), text.end());
}

/// A start an interrupted run stored before it sent it.
VelmoraPendingSessionStart pendingStart() {
    return {.accountScope = kScope,
            .idempotencyKey = "fuzz-start-0123456789",
            .requestBody = bytes(R"({"message":"Where is my order?"})"),
            .input = {.message = "Where is my order?"},
            .createdAt = "2026-01-02T03:04:05Z",
            .apiOrigin = kOrigin,
            .integrationId = kIntegration};
}

/// A send with a file an interrupted run stored: a message of the stored session (accepted as
/// `messageId` when there is one), or a session start.
VelmoraPendingAttachmentOperation pendingOperation(VelmoraPendingAttachmentOperationKind kind,
                                                   std::optional<std::string> messageId) {
    const bool message = kind == VelmoraPendingAttachmentOperationKind::message;
    return {.accountScope = kScope,
            .kind = kind,
            .idempotencyKey = "fuzz-operation-0123456789",
            .requestBody = bytes(R"({"text":"With a file"})"),
            .sessionInput =
                message ? std::nullopt
                        : std::optional<VelmoraSessionStartInput>({.message = "With a file"}),
            .messageInput = message ? std::optional<VelmoraMessageInput>({.text = "With a file"})
                                    : std::nullopt,
            .attachments = picture(),
            .sessionId = message ? std::optional<std::string>("sess_fuzz") : std::nullopt,
            .messageId = std::move(messageId),
            .createdAt = "2026-01-02T03:04:05Z",
            .apiOrigin = kOrigin,
            .integrationId = kIntegration};
}

/// Stores a session and resumes it on the canned answers; from then on the fuzzer answers.
boost::asio::awaitable<void> resumed(fuzz::OfflineClient& offline) {
    co_await offline.sessions->save(fuzz::storedSession(), kScope);
    co_await offline.client.resumeSession();
    offline.transport->resumed();
}

/// The fuzzer answers from the first request on.
boost::asio::awaitable<void> fresh(fuzz::OfflineClient& offline) {
    offline.transport->resumed();
    co_return;
}

/// A start left pending by an interrupted run; the fuzzer answers its recovery.
boost::asio::awaitable<void> startPending(fuzz::OfflineClient& offline) {
    co_await offline.stores.pendingSessionStarts->save(pendingStart());
    offline.transport->resumed();
}

/// The same, on a device whose session store can no longer be written.
boost::asio::awaitable<void> startPendingStoreFull(fuzz::OfflineClient& offline) {
    co_await startPending(offline);
    offline.sessions->failSaves();
}

/// A stored session with a message with a file whose acceptance was never recorded; the fuzzer
/// answers the whole resume.
boost::asio::awaitable<void> messagePending(fuzz::OfflineClient& offline) {
    co_await offline.sessions->save(fuzz::storedSession(), kScope);
    co_await offline.stores.pendingAttachmentOperations->save(
        pendingOperation(VelmoraPendingAttachmentOperationKind::message, std::nullopt));
    offline.transport->resumed();
}

/// A session start with a file that an interrupted run never sent.
boost::asio::awaitable<void> startWithFilePending(fuzz::OfflineClient& offline) {
    co_await offline.stores.pendingAttachmentOperations->save(
        pendingOperation(VelmoraPendingAttachmentOperationKind::sessionStart, std::nullopt));
    offline.transport->resumed();
}

/// A resumed session, then a pending operation of it for a retry to finish: a message accepted
/// as "m_2" (its files still to go up) or not yet accepted.
template <bool Accepted>
boost::asio::awaitable<void> operationToRetry(fuzz::OfflineClient& offline) {
    co_await offline.sessions->save(fuzz::storedSession(), kScope);
    co_await offline.client.resumeSession();
    co_await offline.stores.pendingAttachmentOperations->save(
        pendingOperation(VelmoraPendingAttachmentOperationKind::message,
                         Accepted ? std::optional<std::string>("m_2") : std::nullopt));
    offline.transport->resumed();
}

/// A resumed session, then the files of its accepted message "m_2" still to go up, as a run
/// interrupted after the acceptance left them.
boost::asio::awaitable<void> sendToRetry(fuzz::OfflineClient& offline) {
    co_await offline.sessions->save(fuzz::storedSession(), kScope);
    co_await offline.client.resumeSession();
    co_await offline.stores.pendingAttachmentSends->save({.accountScope = kScope,
                                                          .sessionId = "sess_fuzz",
                                                          .messageId = "m_2",
                                                          .attachments = picture(),
                                                          .uploads = {},
                                                          .createdAt = "2026-01-02T03:04:05Z"});
    offline.transport->resumed();
}

template <auto Prepare, class Body> Operation after(Body body) {
    return
        [body](fuzz::OfflineClient& offline, const Input& input) -> boost::asio::awaitable<void> {
            co_await Prepare(offline);
            co_await body(offline, input);
        };
}

using Offline = fuzz::OfflineClient;

/// Whether a request may go out while another process holds the pending operation's mark:
/// reads, and a resume asking for the current session; nothing of the operation itself.
bool leavesOperationAlone(const fuzz::AnsweringTransport::Requested& request) {
    return request.method == "GET" ||
           (request.method == "POST" &&
            request.url.find("/api/widget/v1/sessions/resume?") != std::string::npos);
}

/// `Prepare`, then `body` while another process holds the pending operation's mark: the
/// operation is that process's, left as it is, and none of its requests goes out from here.
template <auto Prepare, class Body> Operation leftToOther(Body body) {
    return [body](Offline& offline, const Input& input) -> boost::asio::awaitable<void> {
        co_await Prepare(offline);
        offline.operations->holdMarkElsewhere();
        const auto before = co_await offline.stores.pendingAttachmentOperations->load(kScope);
        const auto sent = offline.transport->requested().size();
        try {
            co_await body(offline, input);
        } catch (const VelmoraError&) {
        }
        fuzz::check(co_await offline.stores.pendingAttachmentOperations->load(kScope) == before,
                    "an operation another process holds is left as it is");
        const auto& requested = offline.transport->requested();
        fuzz::check(std::all_of(requested.begin() + static_cast<std::ptrdiff_t>(sent),
                                requested.end(), leavesOperationAlone),
                    "nothing of an operation another process holds is sent");
    };
}

boost::asio::awaitable<void> resume(Offline& offline, const Input&) {
    (void)co_await offline.client.resumeSession();
}

boost::asio::awaitable<void> retry(Offline& offline, const Input&) {
    (void)co_await offline.client.retryPendingAttachmentSend();
}

/// What a start the service accepted says when the session could not be stored.
constexpr std::string_view kAcceptedNotStored =
    "The service accepted the session start, but the session could not be stored on this device.";

const std::array<Operation, 24> kOperations = {
    after<fresh>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.startSession({.message = "Where is my order?"});
    }),
    after<fresh>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.startSession({.message = "This one"}, picture());
    }),
    after<fresh>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.resumeSession(); // nothing stored: the current one is asked
    }),
    [](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        co_await offline.sessions->save(fuzz::storedSession(), kScope);
        offline.transport->resumed();
        (void)co_await offline.client.resumeSession();
    },
    after<resumed>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.sendMessage({.text = "Hello"});
    }),
    after<resumed>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.sendMessage({.text = "With a file"}, picture());
    }),
    after<resumed>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        co_await offline.client.uploadAttachments(picture(), "msg-1");
    }),
    after<fresh>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.loadWidgetAppearance();
    }),
    after<fresh>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.loadWidgetContent();
    }),
    after<resumed>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.refresh();
    }),
    after<resumed>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.confirmCommerceProposal("p1", "confirm-key-0123456789");
    }),
    after<resumed>([](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
        (void)co_await offline.client.commerceProposalStatus("p1");
    }),
    after<startPending>(resume),
    after<startPendingStoreFull>(
        [](Offline& offline, const Input&) -> boost::asio::awaitable<void> {
            bool acceptedNotStored = false;
            try {
                (void)co_await offline.client.resumeSession();
            } catch (const VelmoraError& e) {
                acceptedNotStored = e.message() == kAcceptedNotStored;
            }
            if (acceptedNotStored) {
                fuzz::check((co_await offline.stores.pendingSessionStarts->load(kScope)) ==
                                pendingStart(),
                            "an accepted start that could not be stored stays pending");
            }
        }),
    after<resumed>([](Offline& offline, const Input& input) -> boost::asio::awaitable<void> {
        VelmoraAttachment attachment{
            .id = "a_1",
            .fileName = "photo.png",
            .mimeType = "image/png",
            .kind = "image",
            .sizeBytes = 8,
            .downloadUrl = input.downloadUrl.empty()
                               ? kOrigin + "/api/widget/v1/sessions/sess_fuzz/attachments/a_1"
                                           "?token=download-token"
                               : input.downloadUrl};
        const bool allowed = offline.client.canDownloadAttachment(attachment);
        const auto before = offline.transport->requested().size();
        try {
            (void)co_await offline.client.downloadAttachment(std::move(attachment));
        } catch (const VelmoraError&) {
            fuzz::check(allowed || offline.transport->requested().size() == before,
                        "a download the client cannot make asks nothing of the service");
            throw;
        }
        fuzz::check(allowed, "only a download the client can make succeeds");
    }),
    after<messagePending>(resume),
    after<operationToRetry<true>>(retry),
    after<operationToRetry<false>>(retry),
    after<startWithFilePending>(resume),
    after<startWithFilePending>(retry),
    after<sendToRetry>(retry),
    leftToOther<operationToRetry<true>>(retry),
    leftToOther<messagePending>(resume),
    leftToOther<startWithFilePending>(resume),
};

/// What the transport fails with for a status of 0xfff0 and above: a network error, another
/// exception, or one of no known type.
std::exception_ptr transportFailure(int value) {
    switch (value % 3) {
    case 0:
        return std::make_exception_ptr(
            boost::system::system_error(boost::asio::error::connection_refused));
    case 1:
        return std::make_exception_ptr(std::runtime_error("connection reset"));
    default:
        return std::make_exception_ptr(value);
    }
}

/// Whether `url` is on the configured service: its scheme and host, and a path under the API.
bool isServiceAddress(std::string_view url) {
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed) {
        return false;
    }
    const auto encodedHost = parsed->encoded_host();
    std::string host(encodedHost.data(), encodedHost.size());
    for (auto& c : host) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return parsed->scheme_id() == boost::urls::scheme::https && host == "support.example.com" &&
           parsed->encoded_path().starts_with("/api/widget/v1/");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const auto& operation = kOperations[data[0] % kOperations.size()];
    const int value = (data[1] << 8) | data[2];
    const int status = 100 + value % 500;
    const auto parts = fuzz::parts(fuzz::asText(data + 3, size - 3), 3);
    VelmoraHTTPHeaders headers;
    if (!parts[1].empty()) {
        headers.emplace_back("Retry-After", std::string(parts[1]));
    }
    fuzz::OfflineClient offline(std::string(parts[0]), status, std::move(headers));
    if (value >= 0xfff0) {
        offline.transport->failWith(transportFailure(value));
    }
    offline.run([](fuzz::OfflineClient& offline, const Operation& operation,
                   Input input) -> boost::asio::awaitable<void> {
        try {
            co_await operation(offline, input);
        } catch (const VelmoraError&) {
        }
    }(offline, operation, Input{.downloadUrl = std::string(parts[2])}));
    for (const auto& request : offline.transport->requested()) {
        fuzz::check(isServiceAddress(request.url), "every request goes to the configured service");
    }
    return 0;
}
