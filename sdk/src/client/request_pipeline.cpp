/*
 * Builds the client's HTTP requests, sends them through the host's transport and turns their
 * answers or failures into VelmoraError. requestRaw resolves a service path against the configured
 * API origin and checks size, status and the "ok" flag; rawRequest sends a full URL with an
 * optional raw body. Both go through send, which fetches the host's authorization token and adds
 * headers, and then sendTransportRequest, which registers the call in inFlightRequests_ under its
 * own cancellation signal. Session, widget-content and cancellation generations recorded before
 * sending are compared again after each await, so an answer that arrives after a reset or session
 * change is discarded. cancelInFlightRequests aborts calls recorded under an older cancellation
 * generation.
 */
#include "client/client_core.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/json/json_segments.hpp"
#include "detail/text/text.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

namespace velmora::detail {
namespace {

// Raised when the cancellation generation moved while credentials or the transport were awaited.
VelmoraError inFlightChanged() {
    return ClientCore::sessionChanged("while the request was in flight");
}

// Raised when the session generation a request was tied to is no longer the current one.
VelmoraError attachmentChanged() {
    return ClientCore::sessionChanged("while the attachment was in flight");
}

// Reported as sessionExpired; for example "while loading" gives "Widget content changed while
// loading."
VelmoraError widgetContentChanged(std::string_view when) {
    return VelmoraError(VelmoraErrorCode::sessionExpired,
                        "Widget content changed " + std::string(when) + ".");
}

// The explicit length 3 keeps the NUL in the set; a plain literal would stop before it. A CR or LF
// could end the header early.
bool hasHeaderBreakingCharacters(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

/// The host's authorization token, refused when it is empty or could end the header it stands
/// in (it goes out as given).
ClientCore::Task<std::string> authorizationToken(const VelmoraConfiguration& configuration) {
    // The provider is awaited on every send; nothing here keeps the token between requests.
    std::string token = co_await configuration.credentialProvider()();
    // Only the trimmed copy is tested, so a blank token is refused while a non-blank one goes out
    // untrimmed.
    if (text::trimmed(token).empty()) {
        throw VelmoraError(VelmoraErrorCode::invalidConfig,
                           "credentialProvider must return a non-empty authorization token.");
    }
    if (hasHeaderBreakingCharacters(token)) {
        throw VelmoraError(VelmoraErrorCode::invalidConfig,
                           "credentialProvider returned an authorization token that cannot be "
                           "sent in a header.");
    }
    co_return token;
}

} // namespace

// Only the top level is split, so a long conversation is not read twice.
bool saysNotOk(const Data& body) {
    // A body that is not a JSON object fails the scan and counts as not saying "not ok", so such a
    // 2xx body passes.
    auto members = scanObjectMembers(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!members)
        return false;
    std::optional<std::string_view> ok;
    // With duplicate "ok" members the last one decides. The value is compared as unparsed text
    // with false.
    for (const auto& member : *members) {
        if (decodeKey(member.key) == "ok")
            ok = member.value;
    }
    return ok == "false";
}

ClientCore::Task<VelmoraHTTPResponse> ClientCore::requestRaw(PipelineRequest r) {
    // Only one trailing slash is dropped, so an origin ending in "/" joined with a path starting
    // with "/" gives a single slash.
    std::string origin = configuration().apiOrigin();
    if (!origin.empty() && origin.back() == '/')
        origin.pop_back();
    std::string url = origin + r.path;
    // An unparsable URL fails before the credential provider is asked or anything is sent.
    if (!boost::urls::parse_uri(url)) {
        throw VelmoraError(VelmoraErrorCode::invalidConfig, "Invalid API URL.");
    }
    VelmoraHTTPRequest request;
    request.url = url;
    request.method = r.method;
    request.timeout = kRequestIdleTimeout;
    // The overall budget grows with the allowed response size; the idle timeout stays fixed.
    request.overallTimeout = overallRequestTimeout(r.responseLimit);
    request.responseLimit = r.responseLimit;
    request.headers = {{"Accept", "application/json"},
                       {"Content-Type", "application/json"},
                       {"x-velmora-client", "native-v1"}};
    // Pre-encoded bytes win: send serialises the JSON body only when this body is empty.
    request.body = std::move(r.encodedBody);

    auto response =
        co_await send(std::move(request), {.token = std::move(r.token),
                                           .idempotencyKey = std::move(r.idempotencyKey),
                                           .jsonBody = std::move(r.body),
                                           .requestGeneration = r.requestGeneration,
                                           .requestContentGeneration = r.requestContentGeneration,
                                           .endsWithCaller = r.endsWithCaller});

    // Whatever transport the host gave, an answer is held to the provided transport's cap.
    if (response.body.size() > r.responseLimit) {
        // Checked before the status, so an oversized error answer is reported as too large.
        throw responseTooLarge(response.statusCode);
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        // Callers that interpret failures themselves get the non-2xx answer unchanged, and the
        // "ok" check is skipped for them too.
        if (r.failedAnswerToCaller)
            co_return response;
        throw parseError(response.body, response.statusCode);
    }
    // A 2xx answer whose top-level "ok" is false is still raised as an error unless the caller
    // checks it.
    if (!r.okCheckedByCaller && !r.failedAnswerToCaller && saysNotOk(response.body))
        throw parseError(response.body, response.statusCode);
    // A successful answer tied to a session or widget content that has since changed is discarded
    // rather than returned.
    if (r.requestGeneration && *r.requestGeneration != sessions().generation())
        throw attachmentChanged();
    if (r.requestContentGeneration && *r.requestContentGeneration != widget().contentGeneration()) {
        throw widgetContentChanged("while loading");
    }
    co_return response;
}

// Takes a full URL with no origin and uses the transfer idle timeout. The overall budget counts
// the upload and the response: with no response limit, a 1000-byte body gives 1000 plus
// ordinaryResponseLimit. No size, status or "ok" checks follow the send.
ClientCore::Task<VelmoraHTTPResponse> ClientCore::rawRequest(RawRequest r) {
    VelmoraHTTPRequest request;
    request.url = std::move(r.url);
    request.method = std::move(r.method);
    request.timeout = kTransferIdleTimeout;
    request.responseLimit = r.responseLimit;
    request.overallTimeout = overallRequestTimeout(
        (r.body ? r.body->size() : 0) +
            r.responseLimit.value_or(VelmoraURLSessionTransport::ordinaryResponseLimit),
        kTransferIdleTimeout);
    request.headers = {{"Accept", "application/json"}, {"x-velmora-client", "native-v1"}};
    RequestScope scope{.token = std::move(r.token),
                       .uploadToken = std::move(r.uploadToken),
                       .idempotencyKey = std::move(r.idempotencyKey),
                       .requestGeneration = r.requestGeneration};
    if (r.body) {
        // Computed before the body is moved; these go into trailing so send appends them after the
        // authorization and session headers.
        scope.trailing.emplace_back("Content-Length", std::to_string(r.body->size()));
        request.body = std::move(*r.body);
    }
    if (r.contentType)
        scope.trailing.emplace_back("Content-Type", *r.contentType);
    // A transfer is not begun, nor the host asked for credentials, for a session that is gone.
    if (r.requestGeneration && *r.requestGeneration != sessions().generation())
        throw attachmentChanged();
    co_return co_await send(std::move(request), std::move(scope));
}

ClientCore::Task<VelmoraHTTPResponse> ClientCore::send(VelmoraHTTPRequest request,
                                                       RequestScope scope) {
    // The cancellation generation is recorded before the credential provider is awaited, so a
    // reset during that await is detected.
    sessions().checkResetGuard();
    const std::int64_t recordedCancellation = sessions().cancellationGeneration();

    std::string token = co_await authorizationToken(configuration());
    if (sessions().cancellationGeneration() != recordedCancellation)
        throw inFlightChanged();
    if (scope.requestGeneration && *scope.requestGeneration != sessions().generation())
        throw attachmentChanged();
    if (scope.requestContentGeneration &&
        *scope.requestContentGeneration != widget().contentGeneration()) {
        throw widgetContentChanged("before the request was sent");
    }

    // Header order: the caller's fixed headers, Authorization, session token, upload token,
    // idempotency key, then trailing headers.
    request.headers.emplace_back("Authorization", "Bearer " + token);
    if (scope.token)
        request.headers.emplace_back("x-velmora-session-token", *scope.token);
    if (scope.uploadToken)
        request.headers.emplace_back("x-velmora-upload-token", *scope.uploadToken);
    if (scope.idempotencyKey)
        request.headers.emplace_back("x-velmora-idempotency-key", *scope.idempotencyKey);
    for (auto& header : scope.trailing)
        request.headers.push_back(std::move(header));
    // The JSON body is encoded canonically only when no raw body was given.
    if (!request.body && scope.jsonBody) {
        auto bytes = canonicalJSON(*scope.jsonBody);
        request.body = Data(bytes.begin(), bytes.end());
    }

    // VelmoraErrors and cancellations pass through unchanged; any other exception becomes a
    // network failure.
    try {
        co_return co_await sendTransportRequest(std::move(request), scope, recordedCancellation);
    } catch (const VelmoraError&) {
        throw;
    } catch (...) {
        if (isCancellation(std::current_exception()))
            throw;
        throw networkFailure(std::current_exception());
    }
}

ClientCore::Task<VelmoraHTTPResponse>
ClientCore::sendTransportRequest(VelmoraHTTPRequest request, const RequestScope& scope,
                                 std::int64_t cancellationGeneration) {
    const bool endsWithCaller = scope.endsWithCaller;
    // The transport call is tied to the client's own signal, not to the caller's cancellation:
    // a caller that gives up does not abort a request in flight, only a reset does. A send
    // whose request is stored durably is the exception: a caller that gives up on it (a widget
    // that closes) would otherwise hold the mutation until the answer, and the stored request
    // is sent again under its key later.
    // A stopped client sends nothing more.
    if (stopped())
        std::rethrow_exception(cancellationError());
    // A fresh key per call keeps concurrent entries in inFlightRequests_ apart.
    auto key = uuidString();
    // Shared because both the in-flight entry and the caller-slot handler emit on it.
    auto signal = std::make_shared<boost::asio::cancellation_signal>();
    std::optional<boost::asio::cancellation_slot> callerSlot;
    if (endsWithCaller) {
        // A caller that has already cancelled fails before anything is registered or sent.
        auto state = co_await boost::asio::this_coro::cancellation_state;
        if (state.cancelled() != boost::asio::cancellation_type::none)
            std::rethrow_exception(cancellationError());
        if (auto slot = state.slot(); slot.is_connected()) {
            // Forwards the caller's cancellation to the client's signal; the slot is cleared after
            // the send so the handler does not outlive it.
            slot.assign([signal](boost::asio::cancellation_type type) { signal->emit(type); });
            callerSlot = slot;
        }
    }
    // Registered so that cancelInFlightRequests can reach this call while the transport is
    // awaited.
    inFlightRequests_.emplace(key, InFlightRequest{cancellationGeneration, signal});
    std::exception_ptr failure;
    VelmoraHTTPResponse response;
    try {
        response = co_await transport_->send(
            std::move(request),
            boost::asio::bind_cancellation_slot(signal->slot(), boost::asio::use_awaitable));
        // For other sends the caller's cancellation is only checked once the transport has
        // answered; the answer is then dropped.
        if (!endsWithCaller && co_await isCancelled())
            std::rethrow_exception(cancellationError());
    } catch (...) {
        // Kept instead of rethrown at once so that the slot clearing and entry removal below run
        // on both paths.
        failure = std::current_exception();
    }
    if (callerSlot)
        callerSlot->clear();
    inFlightRequests_.erase(key);
    if (failure) {
        // A cancellation caused by a reset is reported as a session change, not as a plain
        // cancellation.
        if (isCancellation(failure) &&
            sessions().cancellationGeneration() != cancellationGeneration) {
            throw inFlightChanged();
        }
        std::rethrow_exception(failure);
    }
    // Even a successful answer is dropped when a reset or session change happened meanwhile.
    if (sessions().cancellationGeneration() != cancellationGeneration)
        throw inFlightChanged();
    if (scope.requestGeneration && sessions().generation() != *scope.requestGeneration)
        throw attachmentChanged();
    co_return response;
}

// Emits terminal cancellation for entries recorded below before: with before 5, entries at 3 or 4
// are cancelled and one at 5 is not. Entries stay in the map; each send erases its own.
void ClientCore::cancelInFlightRequests(std::int64_t before) {
    for (auto& [key, entry] : inFlightRequests_) {
        if (entry.cancellationGeneration < before) {
            entry.signal->emit(boost::asio::cancellation_type::terminal);
        }
    }
}

} // namespace velmora::detail
