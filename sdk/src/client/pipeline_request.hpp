#pragma once

#include "detail/json/json.hpp"
#include "detail/json/json_codec.hpp"
#include "velmora/error.hpp"
#include "velmora/models.hpp"
#include "velmora/transport.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora::detail {

/// The bound on a conversation read's answer: a long-lived conversation of legal messages
/// outgrows the 1 MiB of every other answer.
inline constexpr std::size_t kConversationResponseLimit = 16'777'216;

/// How long a widget API request may go with nothing arriving or leaving.
inline constexpr std::chrono::seconds kRequestIdleTimeout{30};
/// The slowest link over which the largest answer a request allows must still arrive whole:
/// 16 KiB a second (a poor mobile connection).
inline constexpr double kSlowLinkBytesPerSecond = 16.0 * 1024.0;

/// The bound on a request's whole life: its idle time-out plus what `bytes` (its body going out
/// and the largest answer it allows coming in) take over the slowest link, so that a long
/// conversation or a large file still crosses one while a service that trickles bytes cannot hold
/// a request for ever.
inline std::chrono::duration<double>
overallRequestTimeout(std::size_t bytes,
                      std::chrono::duration<double> idleTimeout = kRequestIdleTimeout) {
    return idleTimeout +
           std::chrono::duration<double>(static_cast<double>(bytes) / kSlowLinkBytesPerSecond);
}

/// How long a signed upload or download may go with nothing arriving or leaving.
inline constexpr std::chrono::seconds kTransferIdleTimeout{60};

/// One call of the request pipeline, before it is sent.
struct PipelineRequest {
    /// Path and query appended to the origin; identifiers in it are already encoded.
    std::string path;
    std::string method = "GET";
    /// Encoded canonically just before sending.
    std::optional<json::value> body;
    /// Stored bytes, sent unchanged; wins over `body`.
    std::optional<Data> encodedBody;
    std::optional<std::string> token;
    std::optional<std::string> idempotencyKey;
    std::optional<std::int64_t> requestGeneration;
    std::optional<std::int64_t> requestContentGeneration;
    /// For a send stored before it goes (the outbox, the pending start): the caller's
    /// cancellation ends the transport call at once, and an answer that did arrive counts.
    bool endsWithCaller = false;
    /// The most bytes the answer may hold.
    std::size_t responseLimit = VelmoraURLSessionTransport::ordinaryResponseLimit;
    /// The caller checks a 2xx answer's "ok" itself (`saysNotOk`), off the strand: reading a
    /// long answer is work that grows with it.
    bool okCheckedByCaller = false;
    /// A failed answer (a status outside 2xx, or "ok" false) is returned for the caller to read
    /// rather than thrown: its body may say more than the error the pipeline makes of it.
    bool failedAnswerToCaller = false;
};

/// Whether a 2xx body still reports failure: a JSON object whose "ok" is the boolean false.
bool saysNotOk(const Data& body);

/// One request to an absolute address with the client's headers and a 60-second idle time-out
/// (a signed upload or download), bounded in all by what its body and its answer take over the
/// slowest link; its answer comes back whatever its status.
struct RawRequest {
    std::string url;
    std::string method;
    std::optional<Data> body;
    std::optional<std::string> contentType;
    std::optional<std::string> token;
    std::optional<std::string> uploadToken;
    std::optional<std::string> idempotencyKey;
    std::optional<std::int64_t> requestGeneration;
    /// The most bytes the answer may hold, in place of the transport's own limits.
    std::optional<std::size_t> responseLimit;
};

/// What a prepared request of either kind gets once the host's credentials are in, and what it
/// must still be current for; the one way out of the client takes it.
struct RequestScope {
    std::optional<std::string> token;
    std::optional<std::string> uploadToken;
    std::optional<std::string> idempotencyKey;
    /// Headers after those (a transfer's length and type).
    VelmoraHTTPHeaders trailing;
    /// Encoded canonically as the body once the credentials are in, unless the request has one.
    std::optional<json::value> jsonBody;
    std::optional<std::int64_t> requestGeneration;
    std::optional<std::int64_t> requestContentGeneration;
    bool endsWithCaller = false;
};

/// What an answer of `status` fails with when its body is not of the shape asked for.
inline VelmoraError invalidResponseShape(std::int64_t status) {
    return VelmoraError(VelmoraErrorCode::http, status, std::nullopt,
                        "Velmora returned an invalid response shape.");
}

/// What an answer of `status` fails with when its body is over the request's limit.
inline VelmoraError responseTooLarge(std::int64_t status) {
    return VelmoraError(VelmoraErrorCode::payloadTooLarge, status, std::nullopt,
                        "Velmora response is too large.");
}

/// An answer's body decoded as `T`; a body of another shape is the service's fault.
template <class T> T decodeAnswer(const VelmoraHTTPResponse& response) {
    try {
        auto document = parseJSON(std::string_view(
            reinterpret_cast<const char*>(response.body.data()), response.body.size()));
        return Codec<T>::decode(document, "");
    } catch (const VelmoraDecodingError&) {
        throw invalidResponseShape(response.statusCode);
    }
}

/// Whether the coroutine's caller has asked for cancellation.
boost::asio::awaitable<bool> isCancelled();
/// Prepares a spawned client operation: cancellation is checked only where the client's rules
/// say, never implicitly at every suspension.
boost::asio::awaitable<void> enterOperation();

} // namespace velmora::detail
