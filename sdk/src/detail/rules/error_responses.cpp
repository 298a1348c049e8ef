/*
 * Turns failed service answers and transport exceptions into VelmoraError values, and decides
 * which failures a send may repeat. parseError reads the JSON error envelope and hands its code
 * text to mapErrorCode. networkFailure wraps any exception other than a VelmoraError as a network
 * error, with the transport's words as detail. The retry checks look at the error's code first and
 * then fall back to its HTTP status. The cancellation helpers build the aborted-operation failure
 * and defer recognising one to the public velmora::isCancellation.
 */
#include "detail/rules/error_responses.hpp"

#include "detail/json/json_codec.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace velmora::detail {

VelmoraErrorCode mapErrorCode(std::string_view code) {
    // Searched front to back with exact, case-sensitive comparison, so "Rate_Limited" is not found
    // and maps to http.
    static constexpr std::array<std::pair<std::string_view, VelmoraErrorCode>, 15> table = {{
        {"integration_disabled", VelmoraErrorCode::integrationDisabled},
        {"integration_paused", VelmoraErrorCode::integrationPaused},
        {"origin_not_allowed", VelmoraErrorCode::originNotAllowed},
        {"turnstile_required", VelmoraErrorCode::turnstileRequired},
        {"turnstile_failed", VelmoraErrorCode::turnstileFailed},
        {"request_in_progress", VelmoraErrorCode::requestInProgress},
        {"idempotency_conflict", VelmoraErrorCode::idempotencyConflict},
        {"conversation_limit_reached", VelmoraErrorCode::conversationLimitReached},
        {"rate_limited", VelmoraErrorCode::rateLimited},
        {"payload_too_large", VelmoraErrorCode::payloadTooLarge},
        {"field_invalid", VelmoraErrorCode::fieldInvalid},
        {"conversation_stale", VelmoraErrorCode::conversationStale},
        {"session_expired", VelmoraErrorCode::sessionExpired},
        {"realtime_unavailable", VelmoraErrorCode::realtimeUnavailable},
        {"message_rejected", VelmoraErrorCode::messageRejected},
    }};
    for (const auto& [text, mapped] : table) {
        if (text == code)
            return mapped;
    }
    // A code text the table lacks still becomes http here, and parseError keeps that text as the
    // message.
    return VelmoraErrorCode::http;
}

VelmoraError parseError(const Data& body, std::int64_t status) {
    // Returned when the body is not an envelope at all (not JSON, no "error" member, or a
    // malformed one), but it still carries the answer's status.
    const VelmoraError shapeless(VelmoraErrorCode::http, status, std::nullopt,
                                 "Velmora request failed.");
    std::optional<std::string> code;
    std::optional<std::int64_t> retryAfter;
    try {
        // The envelope decodes only as a whole: a malformed member voids all of it.
        auto document =
            parseJSON(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        ObjectReader envelope(document, "");
        if (!envelope.has("error"))
            return shapeless;
        const json::value* error = member(envelope.object(), "error");
        ObjectReader reader(*error, "error");
        code = reader.optional<std::string>("code");
        retryAfter = reader.optional<std::int64_t>("retryAfterSeconds");
    } catch (const VelmoraDecodingError&) {
        return shapeless;
    }
    // An envelope without a code still keeps its retry hint: {"error":{"retryAfterSeconds":30}}
    // gives http with retryAfter 30.
    if (!code) {
        return VelmoraError(VelmoraErrorCode::http, status, retryAfter, "Velmora request failed.");
    }
    // The raw code text becomes the message, so a 429 answer with code "rate_limited" yields
    // rateLimited, status 429, message "rate_limited".
    return VelmoraError(mapErrorCode(*code), status, retryAfter, *code);
}

VelmoraError networkFailure(std::exception_ptr failure) {
    // A network error carries no HTTP status, so isRetryableStatus sees none for it.
    const VelmoraError error(VelmoraErrorCode::network, "Velmora network request failed.");
    try {
        std::rethrow_exception(failure);
    } catch (const boost::system::system_error& e) {
        // Detail takes the form "<category> <value>: <message>", built from the error_code the
        // exception holds.
        return error.withDetail(std::string(e.code().category().name()) + " " +
                                std::to_string(e.code().value()) + ": " + e.code().message());
    } catch (const std::exception& e) {
        return error.withDetail(e.what());
    } catch (...) {
        // A failure of no known type: the plain network error, without detail.
        return error;
    }
}

bool isRetryableStatus(std::optional<std::int64_t> status) noexcept {
    static constexpr std::array<std::int64_t, 7> retryable{408, 425, 429, 500, 502, 503, 504};
    return status && std::find(retryable.begin(), retryable.end(), *status) != retryable.end();
}

// A listed code is retryable whatever its status; any other code, fieldInvalid for example, is
// retryable only through a status such as 503.
bool isRetryableMutationError(const VelmoraError& error) {
    switch (error.code()) {
    case VelmoraErrorCode::network:
    case VelmoraErrorCode::rateLimited:
    case VelmoraErrorCode::requestInProgress:
    case VelmoraErrorCode::sessionExpired:
        return true;
    default:
        return isRetryableStatus(error.status());
    }
}

bool isRetryableMutationError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const VelmoraError& e) {
        return isRetryableMutationError(e);
    } catch (...) {
        // Only the client's own errors say whether a retry can succeed.
        return false;
    }
}

bool isCancellation(std::exception_ptr error) {
    return velmora::isCancellation(error);
}

// Each call makes a new system_error carrying operation_aborted, wrapped as an exception_ptr.
std::exception_ptr cancellationError() {
    return std::make_exception_ptr(
        boost::system::system_error(boost::asio::error::operation_aborted));
}

} // namespace velmora::detail
