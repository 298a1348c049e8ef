#pragma once

#include "velmora/export.hpp"
#include "velmora/json_coding.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// What went wrong. The text forms are what hosts and the wire see.
enum class VelmoraErrorCode {
    invalidConfig,
    network,
    http,
    integrationDisabled,
    integrationPaused,
    originNotAllowed,
    turnstileRequired,
    turnstileFailed,
    requestInProgress,
    idempotencyConflict,
    conversationLimitReached,
    rateLimited,
    payloadTooLarge,
    fieldInvalid,
    conversationStale,
    sessionExpired,
    realtimeUnavailable,
    messageRejected,
    outboxCorrupt,
    unsupported,
};

/// The text form of a code, e.g. "invalid-config".
VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraErrorCode code) noexcept;

/// The code whose text form equals `text` exactly, or nothing.
VELMORA_SDK_EXPORT std::optional<VelmoraErrorCode>
velmoraErrorCodeFromRawValue(std::string_view text) noexcept;

/// What the client is doing right now.
enum class VelmoraLoadingState {
    idle,
    startingSession,
    loadingMessages,
    sendingMessage,
    waitingForAssistant,
    executingAction,
    reconnecting,
    flushingOutbox,
};

VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraLoadingState state) noexcept;
VELMORA_SDK_EXPORT std::optional<VelmoraLoadingState>
velmoraLoadingStateFromRawValue(std::string_view text) noexcept;

/// How far a failed send of a message got, and what the client keeps of it.
enum class VelmoraSendStage {
    notTaken,  ///< the service holds none of it and the client keeps none of it: text and files
               ///< are the caller's again; a new send takes a new key
    kept,      ///< the client keeps the message (and its files) stored under its key; the service
               ///< may hold it; sending it again (resume, flush, the same call again) finishes it
               ///< once
    delivered, ///< the service holds the message; what failed came after it. Its files are either
               ///< stored to finish (`filesKept`), or given up (named by `unsentFiles`)
};

/// The text form of a stage: "not-taken", "kept", "delivered".
VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraSendStage stage) noexcept;
VELMORA_SDK_EXPORT std::optional<VelmoraSendStage>
velmoraSendStageFromRawValue(std::string_view text) noexcept;

/// Both enumerations travel as a single JSON string holding their text form ("rate-limited").
/// Decoding throws `VelmoraDecodingError`: `typeMismatch` for anything but a string,
/// `dataCorrupted` for a string that is no text form ("rate_limited", "Rate-Limited").
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraErrorCode& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraLoadingState& value);
template <> VELMORA_SDK_EXPORT VelmoraErrorCode decodeJSON<VelmoraErrorCode>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraLoadingState decodeJSON<VelmoraLoadingState>(std::string_view json);

/// The one error of the system: what the client, the stores, the configuration and the checks
/// of inputs throw; `what()` is the message. Kept apart from it: a cancelled operation
/// (`boost::system::system_error`, see `isCancellation`), JSON coding (`VelmoraDecodingError`,
/// `VelmoraEncodingError`) and the Qt classes' refusal of a null argument
/// (`std::invalid_argument`).
class VELMORA_SDK_EXPORT VelmoraError : public std::exception {
public:
    VelmoraError(VelmoraErrorCode code, std::optional<std::int64_t> status,
                 std::optional<std::int64_t> retryAfterSeconds, std::string message);
    /// A failure that carries neither an HTTP status nor a retry delay: most of them.
    VelmoraError(VelmoraErrorCode code, std::string message);

    VelmoraErrorCode code() const noexcept { return code_; }
    std::optional<std::int64_t> status() const noexcept { return status_; }
    std::optional<std::int64_t> retryAfterSeconds() const noexcept { return retryAfterSeconds_; }
    const std::string& message() const noexcept { return message_; }

    /// The underlying cause, for a host's log, never for its users: for a `network` error the
    /// transport's own words, e.g. "curl 7: Couldn't connect to server" or "curl 28: Timeout
    /// was reached". Absent for most errors. Not compared by `==`; `message()` stays the fixed
    /// sentence.
    const std::optional<std::string>& detail() const noexcept { return detail_; }
    /// The same error with `detail` as its cause.
    VelmoraError withDetail(std::string detail) const;

    /// For the failure of a send of a message: how far it got and what the client keeps of it
    /// (see `VelmoraSendStage`). Absent for errors not of a send. Decided from the step that
    /// failed, never from a read. Not compared by `==`.
    std::optional<VelmoraSendStage> sendStage() const noexcept { return sendStage_; }
    /// With `delivered`: the message's files are stored, and finishing the stored files sends
    /// them once.
    bool filesKept() const noexcept { return filesKept_; }
    /// The names of the message's files given up for good (the service refused them, or they
    /// could no longer be sent); the message itself is as `sendStage` says.
    const std::vector<std::string>& unsentFiles() const noexcept { return unsentFiles_; }
    /// The same error stamped with how far the send got.
    VelmoraError withSendStage(VelmoraSendStage stage, bool filesKept = false,
                               std::vector<std::string> unsentFiles = {}) const;

    const char* what() const noexcept override { return message_.c_str(); }

    /// Equal when code, status and retry delay are and the messages are one text (spellings
    /// that are canonically equivalent are equal); the detail plays no part.
    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraError& a,
                                              const VelmoraError& b) noexcept;

private:
    VelmoraErrorCode code_;
    std::optional<std::int64_t> status_;
    std::optional<std::int64_t> retryAfterSeconds_;
    std::string message_;
    std::optional<std::string> detail_;
    std::optional<VelmoraSendStage> sendStage_;
    bool filesKept_ = false;
    std::vector<std::string> unsentFiles_;
};

/// Whether a failure is a cancellation rather than an error: an asynchronous operation that was
/// cancelled fails with `boost::system::system_error` carrying `operation_aborted`, never with a
/// `VelmoraError`. False for a null pointer.
VELMORA_SDK_EXPORT bool isCancellation(std::exception_ptr failure) noexcept;

} // namespace velmora
