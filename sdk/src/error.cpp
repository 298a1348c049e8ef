/*
 * Defines the error types, the raw texts of the error-code, loading-state and send-stage enums,
 * their JSON coding, and a test for cancelled operations. Each text table is handed to
 * VELMORA_ENUM_TEXT_FUNCTIONS together with the name of its from-raw-value function. The with-
 * methods of VelmoraError return altered copies, so a caught error can gain detail without being
 * changed in place.
 */
#include "velmora/error.hpp"
#include "velmora/decoding_error.hpp"

#include "detail/json/enum_text.hpp"
#include "detail/json/json_codec.hpp"
#include "detail/text/text.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <utility>

namespace velmora {
namespace {

constexpr std::array<std::string_view, 20> kErrorCodeTexts = {
    "invalid-config",
    "network",
    "http",
    "integration-disabled",
    "integration-paused",
    "origin-not-allowed",
    "turnstile-required",
    "turnstile-failed",
    "request-in-progress",
    "idempotency-conflict",
    "conversation-limit-reached",
    "rate-limited",
    "payload-too-large",
    "field-invalid",
    "conversation-stale",
    "session-expired",
    "realtime-unavailable",
    "message-rejected",
    "outbox-corrupt",
    "unsupported",
};

constexpr std::array<std::string_view, 8> kLoadingStateTexts = {
    "idle",
    "starting-session",
    "loading-messages",
    "sending-message",
    "waiting-for-assistant",
    "executing-action",
    "reconnecting",
    "flushing-outbox",
};

constexpr std::array<std::string_view, 3> kSendStageTexts = {
    "not-taken",
    "kept",
    "delivered",
};

} // namespace

// VelmoraSendStage gets text functions here but no JSON coding, unlike the other two enums.
VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraSendStage, velmoraSendStageFromRawValue, kSendStageTexts)

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraErrorCode, velmoraErrorCodeFromRawValue, kErrorCodeTexts)

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraLoadingState, velmoraLoadingStateFromRawValue,
                            kLoadingStateTexts)

VELMORA_DEFINE_JSON_CODING(VelmoraErrorCode)
VELMORA_DEFINE_JSON_CODING(VelmoraLoadingState)

VelmoraError::VelmoraError(VelmoraErrorCode code, std::optional<std::int64_t> status,
                           std::optional<std::int64_t> retryAfterSeconds, std::string message)
    : code_(code), status_(status), retryAfterSeconds_(retryAfterSeconds),
      message_(std::move(message)) {}

VelmoraError::VelmoraError(VelmoraErrorCode code, std::string message)
    : code_(code), message_(std::move(message)) {}

// This works on a copy, so the error it is called on keeps its old detail.
VelmoraError VelmoraError::withDetail(std::string detail) const {
    VelmoraError copy = *this;
    copy.detail_ = std::move(detail);
    return copy;
}

VelmoraError VelmoraError::withSendStage(VelmoraSendStage stage, bool filesKept,
                                         std::vector<std::string> unsentFiles) const {
    // The stage, filesKept and unsentFiles are replaced together on the copy.
    VelmoraError copy = *this;
    copy.sendStage_ = stage;
    copy.filesKept_ = filesKept;
    copy.unsentFiles_ = std::move(unsentFiles);
    return copy;
}

// Detail, send stage and file fields play no part, and messages match by canonical equivalence.
bool operator==(const VelmoraError& a, const VelmoraError& b) noexcept {
    return a.code_ == b.code_ && a.status_ == b.status_ &&
           a.retryAfterSeconds_ == b.retryAfterSeconds_ &&
           detail::text::canonicallyEqual(a.message_, b.message_);
}

// The what() text is prefixed with the path: path "result.status" with detail "missing" gives
// "result.status: missing", and an empty path gives the detail alone.
VelmoraDecodingError::VelmoraDecodingError(Kind kind, std::string path, const std::string& detail)
    : std::runtime_error(path.empty() ? detail : path + ": " + detail), kind_(kind),
      path_(std::move(path)) {}

bool isCancellation(std::exception_ptr failure) noexcept {
    if (!failure) {
        return false;
    }
    try {
        // Rethrowing is the only way to inspect the type inside an exception_ptr.
        std::rethrow_exception(failure);
    } catch (const boost::system::system_error& e) {
        // Only a boost::system error carrying operation_aborted counts; other codes of that type
        // do not.
        return e.code() == boost::asio::error::operation_aborted;
    } catch (...) {
        // Any other failure is not a cancellation.
        return false;
    }
}

} // namespace velmora
