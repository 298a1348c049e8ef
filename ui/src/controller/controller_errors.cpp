#include "controller/controller_errors.hpp"

#include "client/error_responses.hpp"

#include <utility>

namespace velmora::detail {

std::optional<VelmoraError> velmoraErrorOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        return e;
    } catch (...) {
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
    default:
        return isRetryableStatus(error.status());
    }
}

} // namespace velmora::detail
