#include "controller/controller_errors.hpp"

#include "detail/rules/error_responses.hpp"

#include <utility>

namespace velmora::detail {

std::optional<VelmoraError> velmoraErrorOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        return e;
    } catch (...) {
        // Not the client's error: the caller publishes its own sentence for it.
        return std::nullopt;
    }
}

VelmoraError publishedError(std::exception_ptr failure, std::string fallbackMessage) {
    if (auto error = velmoraErrorOf(failure)) {
        return std::move(*error);
    }
    return VelmoraError(VelmoraErrorCode::network, std::move(fallbackMessage));
}

bool widgetMayRetry(const VelmoraError& error) noexcept {
    switch (error.code()) {
    case VelmoraErrorCode::network:
    case VelmoraErrorCode::rateLimited:
    case VelmoraErrorCode::requestInProgress:
        return true;
    default: {
        // A success status on an `http` failure means the answer could not be read (not JSON,
        // malformed text, a value the record refuses), and one on a too large answer that it
        // never ended; a redirect is never followed: each the service's fault, like a 5xx.
        const auto status = error.status();
        const bool success = status && *status >= 200 && *status < 300;
        const bool redirect = status && *status >= 300 && *status < 400;
        return isRetryableStatus(status) ||
               (error.code() == VelmoraErrorCode::http && (success || redirect)) ||
               (error.code() == VelmoraErrorCode::payloadTooLarge && success);
    }
    }
}

} // namespace velmora::detail
