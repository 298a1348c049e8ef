#pragma once

#include "velmora/export.hpp"
#include "velmora/types.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

namespace detail {
struct TransportProbe;
}

using VelmoraHTTPHeaders = std::vector<std::pair<std::string, std::string>>;

/// One HTTP request, built by the client's request pipeline.
struct VELMORA_SDK_EXPORT VelmoraHTTPRequest {
    static constexpr int overallTimeoutFactor = 10;

    std::string method = "GET";
    std::string url = {};
    VelmoraHTTPHeaders headers = {};
    std::optional<Data> body = {};
    /// Idle time-out: the request fails when it makes no progress for this long. Progress is a
    /// byte of its body going out or a byte of the final response's head or body arriving; an
    /// interim (1xx) response is none. However slowly the data trickles, it also fails once
    /// `overallTimeout` has passed since it started (when not set, `overallTimeoutFactor` times
    /// this), so a request always ends.
    std::chrono::duration<double> timeout{30.0};
    /// The bound on the request's whole life, interim responses and trickled bytes included.
    std::optional<std::chrono::duration<double>> overallTimeout;
    /// The most bytes the response body may hold, in place of the transport's own limits.
    std::optional<std::size_t> responseLimit;

    friend bool operator==(const VelmoraHTTPRequest&, const VelmoraHTTPRequest&) = default;
};

/// The final response to a request, whatever its status, with its whole body.
struct VELMORA_SDK_EXPORT VelmoraHTTPResponse {
    std::int64_t statusCode = 0;
    VelmoraHTTPHeaders headers = {};
    Data body = {};

    /// The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

/// Where the SDK touches the network: one request per call, never a redirect followed, never a
/// retry. Completion signature: `void(std::exception_ptr, VelmoraHTTPResponse)`. Failures are a
/// `VelmoraError` for the transport's own checks, `boost::system::system_error` for network
/// failures, and `boost::asio::error::operation_aborted` when the caller cancels (per-operation
/// cancellation: terminal, partial and total are all honoured).
class VELMORA_SDK_EXPORT VelmoraHTTPTransport {
public:
    using Signature = void(std::exception_ptr, VelmoraHTTPResponse);
    using Handler = boost::asio::any_completion_handler<Signature>;

    virtual ~VelmoraHTTPTransport() = default;

    template <class Token = boost::asio::use_awaitable_t<>>
    auto send(VelmoraHTTPRequest request, Token&& token = {}) {
        return boost::asio::async_initiate<Token, Signature>(
            [this](auto handler, VelmoraHTTPRequest sent) {
                asyncSend(std::move(sent), Handler(std::move(handler)));
            },
            token, std::move(request));
    }

protected:
    /// Implementations complete `handler` exactly once, through its associated executor.
    virtual void asyncSend(VelmoraHTTPRequest request, Handler handler) = 0;
};

/// The provided transport, on libcurl. Responses are capped at 1 MiB (10 MiB for a successful
/// "GET" of a session's attachment path, read percent-decoded; a request's `responseLimit` when it
/// names one), checked against the declared length before the body is read and again while it
/// streams. HTTPS is verified against the system's roots. Header values holding CR, LF or NUL are
/// refused before anything is sent. A request is never sent twice on one call: when a reused
/// connection dies before an answer, the call fails. A request times out
/// (`CURLE_OPERATION_TIMEDOUT`) after its time-out without progress (interim responses are none),
/// or after its `overallTimeout` (else `VelmoraHTTPRequest::overallTimeoutFactor` times its
/// time-out) in all. Its thread sleeps while nothing is in flight.
class VELMORA_SDK_EXPORT VelmoraURLSessionTransport : public VelmoraHTTPTransport {
public:
    VelmoraURLSessionTransport();
    ~VelmoraURLSessionTransport() override;
    VelmoraURLSessionTransport(const VelmoraURLSessionTransport&) = delete;
    VelmoraURLSessionTransport& operator=(const VelmoraURLSessionTransport&) = delete;

    static constexpr std::size_t ordinaryResponseLimit = 1'048'576;
    static constexpr std::size_t attachmentDownloadLimit = 10'485'760;

protected:
    void asyncSend(VelmoraHTTPRequest request, Handler handler) override;

private:
    friend struct detail::TransportProbe;
    class Engine;
    std::shared_ptr<Engine> engine_;
};

} // namespace velmora
