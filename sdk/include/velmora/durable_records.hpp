#pragma once

#include "velmora/error.hpp"
#include "velmora/export.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/models.hpp"
#include "velmora/types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What the client writes down before it sends anything the service must not receive twice: the
// idempotency key and the exact request bytes, so that a retry after a crash or a lost
// connection sends the same bytes with the same key. These are also the stores' file format.
// `requestBody` and attachment bytes are Base64 text in JSON; `createdAt` is ISO 8601 text,
// compared only as text.

/// What the client tells of a stored send it gives up for good (the service refused it, or it can
/// no longer be sent): written on every record that would send it again before any of them is
/// removed or the refusal is told. A record that carries one is never sent again; whoever finds
/// it tells the refusal (an `error` event), then removes the record.
struct VELMORA_SDK_EXPORT VelmoraStoredRefusal {
    VelmoraErrorCode code;
    std::optional<std::int64_t> status;
    std::string message;
    std::optional<std::string> detail;
    /// Whether the service holds the message (only its files were given up).
    bool delivered = false;
    /// The names of the files given up with it.
    std::vector<std::string> unsentFiles;

    friend bool operator==(const VelmoraStoredRefusal&, const VelmoraStoredRefusal&) = default;
};

/// One outgoing message waiting for the service's acceptance. Identified by `id`.
struct VELMORA_SDK_EXPORT VelmoraOutboxEntry {
    /// The message's idempotency key; the outbox keeps the entry under it.
    std::string id;
    std::string accountScope;
    std::string sessionId;
    /// Exact body of the message POST; a retry sends these bytes unchanged.
    Data requestBody;
    VelmoraMessageInput input;
    /// Creation time. The outbox keeps its entries in the order they were queued, not by this.
    std::string createdAt;
    std::int64_t attempts;
    /// The service the message was written for: the client's `apiOrigin` and `integrationId`.
    /// Only a client of that service sends it; absent in entries written before they were kept.
    std::optional<std::string> apiOrigin = std::nullopt;
    std::optional<std::string> integrationId = std::nullopt;
    /// Set once the send was given up for good (see `VelmoraStoredRefusal`).
    std::optional<VelmoraStoredRefusal> refusal = std::nullopt;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraOutboxEntry&, const VelmoraOutboxEntry&);
};

/// One session start waiting for acknowledgement (one per account scope).
struct VELMORA_SDK_EXPORT VelmoraPendingSessionStart {
    std::string accountScope;
    std::string idempotencyKey;
    /// Exact body of the session-start POST.
    Data requestBody;
    VelmoraSessionStartInput input;
    std::string createdAt;
    /// The service the start was written for, as in `VelmoraOutboxEntry`.
    std::optional<std::string> apiOrigin = std::nullopt;
    std::optional<std::string> integrationId = std::nullopt;
    /// Set once the send was given up for good (see `VelmoraStoredRefusal`).
    std::optional<VelmoraStoredRefusal> refusal = std::nullopt;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraPendingSessionStart&,
                                              const VelmoraPendingSessionStart&);
};

/// The upload state of one attachment of an accepted message.
struct VELMORA_SDK_EXPORT VelmoraPendingAttachmentUpload {
    /// The `id` of the attachment's draft.
    std::string clientId;
    /// The upload slot the service granted; absent until granted.
    std::optional<VelmoraAttachmentUploadIntent> intent;
    bool uploaded;
    /// How many times the service answered a request for this file with a refusal that does not
    /// give it up at once yet that no retry mends (a 404 or 409 on its upload, say), counted by
    /// every process; at 5 the file is given up. Absent: none (as in files of earlier releases).
    std::optional<std::int64_t> refusedAttempts = std::nullopt;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraPendingAttachmentUpload&,
                                              const VelmoraPendingAttachmentUpload&);
};

/// The attachments of an accepted message that still have to be uploaded (one per account
/// scope).
struct VELMORA_SDK_EXPORT VelmoraPendingAttachmentSend {
    std::string accountScope;
    std::string sessionId;
    /// The identifier the service gave the accepted message.
    std::string messageId;
    std::vector<VelmoraAttachmentDraft> attachments;
    std::vector<VelmoraPendingAttachmentUpload> uploads;
    std::string createdAt;
    /// Set once files of it were given up for good while the message is delivered (see
    /// `VelmoraStoredRefusal`): none of them is uploaded again.
    std::optional<VelmoraStoredRefusal> refusal = std::nullopt;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraPendingAttachmentSend&,
                                              const VelmoraPendingAttachmentSend&);
};

/// Whether a pending attachment operation starts a session or sends a message.
enum class VelmoraPendingAttachmentOperationKind {
    sessionStart,
    message,
};

/// "sessionStart" or "message".
VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraPendingAttachmentOperationKind kind) noexcept;

/// The kind whose raw value equals `text` exactly (case-sensitive), or nothing.
VELMORA_SDK_EXPORT std::optional<VelmoraPendingAttachmentOperationKind>
velmoraPendingAttachmentOperationKindFromRawValue(std::string_view text) noexcept;
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraPendingAttachmentOperationKind& value);
template <>
VELMORA_SDK_EXPORT VelmoraPendingAttachmentOperationKind
decodeJSON<VelmoraPendingAttachmentOperationKind>(std::string_view json);

/// A session start or message that carries attachments, from before it is sent until its
/// uploads are done (one per account scope).
struct VELMORA_SDK_EXPORT VelmoraPendingAttachmentOperation {
    std::string accountScope;
    VelmoraPendingAttachmentOperationKind kind;
    std::string idempotencyKey;
    /// Exact body of the request.
    Data requestBody;
    /// The input, for kind `sessionStart`.
    std::optional<VelmoraSessionStartInput> sessionInput;
    /// The input, for kind `message`.
    std::optional<VelmoraMessageInput> messageInput;
    std::vector<VelmoraAttachmentDraft> attachments;
    /// The session, once known.
    std::optional<std::string> sessionId;
    /// The service's identifier of the message, once accepted.
    std::optional<std::string> messageId;
    std::string createdAt;
    /// The service the operation was written for, as in `VelmoraOutboxEntry`.
    std::optional<std::string> apiOrigin = std::nullopt;
    std::optional<std::string> integrationId = std::nullopt;
    /// Set once the send was given up for good (see `VelmoraStoredRefusal`).
    std::optional<VelmoraStoredRefusal> refusal = std::nullopt;

    /// A copy with `sessionId` set to the given session and `messageId` exactly as given (an
    /// absent `messageId` clears the copy's); every other field unchanged.
    VelmoraPendingAttachmentOperation accepted(std::string sessionId,
                                               std::optional<std::string> messageId) const;

    /// Whether this operation (about to be saved) may replace `stored`, the operation kept for
    /// the account scope. Scope, kind, key, request bytes and attachments must be identical.
    /// A message keeps its session and may only gain its message identifier; a session start
    /// may gain both identifiers but never change or drop one, and only its accepted form
    /// (with a session identifier) may replace it.
    bool canUpdate(const VelmoraPendingAttachmentOperation& stored) const;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraPendingAttachmentOperation&,
                                              const VelmoraPendingAttachmentOperation&);
};

VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraOutboxEntry& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraPendingSessionStart& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraPendingAttachmentUpload& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraPendingAttachmentSend& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraPendingAttachmentOperation& value);

template <>
VELMORA_SDK_EXPORT VelmoraOutboxEntry decodeJSON<VelmoraOutboxEntry>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraPendingSessionStart
decodeJSON<VelmoraPendingSessionStart>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraPendingAttachmentUpload
decodeJSON<VelmoraPendingAttachmentUpload>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraPendingAttachmentSend
decodeJSON<VelmoraPendingAttachmentSend>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraPendingAttachmentOperation
decodeJSON<VelmoraPendingAttachmentOperation>(std::string_view json);

} // namespace velmora
