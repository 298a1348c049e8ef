/*
 * Implements the shared test harness. It starts the test service, runs an io_context on its own
 * thread kept alive by a work guard, and builds a ClientCore whose configuration points at that
 * service and whose stores are the given ones. Tests drive coroutine calls with run and reach core
 * state through onStrand. The helpers here read events within time bounds, poll the service's
 * request record, build nested metadata and render events as short names. Teardown follows a fixed
 * order, so nothing posts to io after io is gone.
 */
#include "client_harness.hpp"

#include "velmora/json_file_stores.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>

namespace velmora::testing {

// Moves each JSON file store from jsonFiles into the matching field; the session store is exposed
// under the shorter name sessions.
ClientStores ClientStores::inFolder(const std::filesystem::path& dir) {
    auto files = VelmoraClientStores::jsonFiles(dir);
    return {.outbox = std::move(files.outbox),
            .pendingSessionStarts = std::move(files.pendingSessionStarts),
            .sessions = std::move(files.sessionStore),
            .pendingAttachmentSends = std::move(files.pendingAttachmentSends),
            .pendingAttachmentOperations = std::move(files.pendingAttachmentOperations)};
}

// service is constructed from settings.service, so settings must already be initialised; the work
// guard keeps io.run from returning while no work is queued.
ClientHarness::ClientHarness(Settings s, ClientStores st)
    : settings(std::move(s)), stores(std::move(st)), service(settings.service),
      work(asio::make_work_guard(io)) {
    service.start();
    thread = std::thread([this] { io.run(); });
    // The same transport serves the core and createServiceSession.
    transport = std::make_shared<VelmoraURLSessionTransport>();
    core = makeCore(stores);
}

std::shared_ptr<detail::ClientCore> ClientHarness::makeCore(const ClientStores& on) {
    // The token is copied into the provider lambda, so the lambda does not refer back to settings.
    auto token = settings.token;
    VelmoraConfiguration configuration(
        {.apiOrigin = service.origin(),
         .integrationId = settings.integrationId,
         .accountScope = settings.accountScope,
         .locale = settings.locale,
         .turnstileToken = settings.turnstileToken,
         .credentialProvider = [token]() -> asio::awaitable<std::string> { co_return token; },
         .pollInterval = settings.pollInterval});
    return std::make_shared<detail::ClientCore>(
        io.get_executor(), VelmoraClientOptions{.configuration = std::move(configuration),
                                                .stores = on.clientStores(),
                                                .transport = transport,
                                                .clock = settings.clock});
}

// The core is released first so it stops scheduling work, then the guard is dropped and io stopped
// so run returns and the thread can be joined. The service is stopped last because nothing still
// talks to it by then.
ClientHarness::~ClientHarness() {
    core.reset();
    work.reset();
    io.stop();
    thread.join();
    // A file store's thread may still be handing its last completion to `io`: the stores go,
    // and their threads with them, before `io` does.
    stores = ClientStores{};
    service.stop();
}

// Creates a session by posting straight to the service with the harness's token, bypassing the
// client, and blocks until the answer arrives.
VelmoraSession ClientHarness::createServiceSession(const std::string& firstMessage) {
    VelmoraHTTPRequest request;
    request.method = "POST";
    request.url =
        service.origin() + "/api/widget/v1/sessions?integration=" + settings.integrationId;
    request.headers = {{"Content-Type", "application/json"},
                       {"Authorization", "Bearer " + settings.token},
                       {"x-velmora-client", "native-v1"}};
    std::string body = R"({"idempotencyKey":"harness-session-0001","integrationPublicId":")" +
                       settings.integrationId + R"(","locale":")" + settings.locale +
                       R"(","message":")" + firstMessage +
                       R"(","startedAt":"2026-01-01T00:00:00Z"})";
    request.body = Data(body.begin(), body.end());
    auto response = transport->send(request, asio::use_future).get();
    // The body is parsed as JSON; sessionId and sessionToken are read as required and
    // conversationId as optional.
    auto document = detail::parseJSON(std::string_view(
        reinterpret_cast<const char*>(response.body.data()), response.body.size()));
    detail::ObjectReader reader(document, "");
    return VelmoraSession{reader.required<std::string>("sessionId"),
                          reader.optional<std::string>("conversationId"),
                          reader.required<std::string>("sessionToken")};
}

AsyncStream<VelmoraEvent> ClientHarness::subscribe() {
    // events() is called through onStrand, so subscribing runs in the same place as the core's
    // other work.
    return onStrand([core = core] { return core->conversation().events(); });
}

VelmoraEvent ClientHarness::nextEvent(AsyncStream<VelmoraEvent>& stream) {
    auto future = stream.next(asio::use_future);
    // ADD_FAILURE records the timeout, and the throw ends the test body, since no event can be
    // returned.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "no event arrived";
        throw std::runtime_error("no event arrived");
    }
    auto event = future.get();
    // An empty result means the stream has closed.
    if (!event)
        throw std::runtime_error("the stream ended");
    return *event;
}

std::optional<VelmoraEvent> ClientHarness::eventWithin(AsyncStream<VelmoraEvent>& stream,
                                                       std::chrono::milliseconds wait) {
    // The promise is shared with the handler so it stays alive until the handler runs, even after
    // a cancellation.
    auto promise = std::make_shared<std::promise<std::optional<VelmoraEvent>>>();
    auto future = promise->get_future();
    asio::cancellation_signal cancel;
    stream.next(asio::bind_cancellation_slot(
        cancel.slot(), [promise](boost::system::error_code ec, std::optional<VelmoraEvent> event) {
            promise->set_value(ec ? std::nullopt : std::move(event));
        }));
    if (future.wait_for(wait) != std::future_status::ready)
        cancel.emit(asio::cancellation_type::terminal);
    return future.get();
}

bool ClientHarness::awaitRequests(std::string_view method, std::string_view pathPrefix,
                                  std::size_t count) {
    // The service offers no notification, so its record is polled; the bound only keeps a
    // broken client from hanging the suite.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service.requests(method, pathPrefix).size() < count) {
        // Returns false only once 30 s have passed without the count being reached.
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Each level beyond the first wraps the value in a one-element array: depth 3 gives {"k":[[1]]},
// and depths 0 and 1 both give {"k":1}.
JSONValue::Object nestedMetadata(std::size_t depth) {
    JSONValue value = 1;
    for (std::size_t level = 1; level < depth; ++level)
        value = JSONValue::Array{std::move(value)};
    return {{"k", std::move(value)}};
}

// loading and error events show their raw value or code; every other alternative becomes its bare
// name, and anything not matched by the earlier branches is reported as sessionCleared.
std::string describe(const VelmoraEvent& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::loading>) {
                return "loading(" + std::string(rawValue(e.value)) + ")";
            } else if constexpr (std::is_same_v<E, event::sessionStarted>) {
                return "sessionStarted";
            } else if constexpr (std::is_same_v<E, event::snapshot>) {
                return "snapshot";
            } else if constexpr (std::is_same_v<E, event::messageAccepted>) {
                return "messageAccepted";
            } else if constexpr (std::is_same_v<E, event::hostActionRequested>) {
                return "hostActionRequested";
            } else if constexpr (std::is_same_v<E, event::hostActionCancelled>) {
                return "hostActionCancelled";
            } else if constexpr (std::is_same_v<E, event::error>) {
                return "error(" + std::string(rawValue(e.value.code())) + ")";
            } else {
                return "sessionCleared";
            }
        },
        event);
}

} // namespace velmora::testing
