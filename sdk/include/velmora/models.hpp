#pragma once

#include "velmora/export.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/json_value.hpp"
#include "velmora/types.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

namespace detail {
template <class T> struct Codec;
}

// The conversation as the client exchanges it with the host, the widget, the service and the
// durable stores. Field names are also the JSON keys; absent optionals are left out when
// written, and a JSON null reads as absent. Timestamps are ISO 8601 texts kept as received.
// The session, the prefill, the session-start input, the draft and the upload intent are equal
// when every field is: texts as Unicode text, so canonically equivalent spellings ("Café"
// composed or with a combining accent) are equal; bytes byte for byte.

/// The session the client holds for one account scope.
struct VELMORA_SDK_EXPORT VelmoraSession {
    std::string sessionId;
    std::optional<std::string> conversationId;
    /// Sent in the "x-velmora-session-token" header.
    std::string sessionToken;
    /// The service the session belongs to (the configuration's origin and integration), as the
    /// session store keeps it: only a client of that service sends the session. Absent in the
    /// sessions the client hands out and in records of older versions.
    std::optional<std::string> apiOrigin = {};
    std::optional<std::string> integrationId = {};

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraSession& a, const VelmoraSession& b);
};

/// Visitor details sent with a session start.
struct VELMORA_SDK_EXPORT VelmoraPrefill {
    std::optional<std::string> name = {};
    std::optional<std::string> email = {};
    std::optional<std::string> subject = {};
    std::optional<std::string> message = {};
    /// At most 500 containers deep, this map counting as one; deeper is refused (`fieldInvalid`).
    std::optional<std::map<std::string, JSONValue>> fields = {};

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraPrefill& a, const VelmoraPrefill& b);
};

/// Starts a session with its first message.
struct VELMORA_SDK_EXPORT VelmoraSessionStartInput {
    std::string message = {};
    std::optional<std::string> idempotencyKey = {};
    std::optional<VelmoraPrefill> prefill = {};
    /// At most 500 containers deep, this map counting as one; deeper is refused (`fieldInvalid`).
    std::optional<std::map<std::string, JSONValue>> metadata = {};
    std::optional<std::string> timeZone = {};
    /// When absent, the configuration's token is sent.
    std::optional<std::string> turnstileToken = {};
    std::optional<std::string> startedAt = {};

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraSessionStartInput& a,
                                              const VelmoraSessionStartInput& b);
};

/// Sends one message in an existing session. Note `startedAt` comes third here.
struct VELMORA_SDK_EXPORT VelmoraMessageInput {
    std::string text = {};
    std::optional<std::string> idempotencyKey = {};
    std::optional<std::string> startedAt = {};
    /// At most 500 containers deep, this map counting as one; deeper is refused (`fieldInvalid`).
    std::optional<std::map<std::string, JSONValue>> metadata = {};
    std::optional<std::string> timeZone = {};
    std::optional<std::string> turnstileToken = {};

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraMessageInput& a,
                                              const VelmoraMessageInput& b);
};

/// An attachment of a received message as the service reports it; every field may be missing.
struct VELMORA_SDK_EXPORT VelmoraAttachment {
    std::optional<std::string> id;
    std::optional<std::string> fileName;
    std::optional<std::string> mimeType;
    std::optional<std::string> kind;
    std::optional<std::int64_t> sizeBytes;
    std::optional<std::string> downloadUrl;

    friend bool operator==(const VelmoraAttachment&, const VelmoraAttachment&) = default;
};

/// What a `VelmoraAttachmentDraft` is built from, by name:
///
///     velmora::VelmoraAttachmentDraft draft({.id = id, .fileName = "receipt.pdf",
///                                            .mimeType = "application/pdf", .kind = "pdf",
///                                            .data = std::move(bytes)});
///
/// `readAttachmentFile` builds one from a file. Nothing is checked here: `startSession` and
/// `sendMessage` check their drafts (`fieldInvalid`).
struct VELMORA_SDK_EXPORT VelmoraAttachmentDraftOptions {
    /// Identifies the draft; the upload intent's `clientId` names it.
    std::string id = {};
    std::string fileName = {};
    std::string mimeType = {};
    /// "image", "video", "pdf" or "text", as `readAttachmentFile` sorts files.
    std::string kind = {};
    Data data = {};
};

/// A file attached to an outgoing message or session start, before upload. Identified by `id`
/// (the upload intent's `clientId`). `data` is Base64 text in JSON.
struct VELMORA_SDK_EXPORT VelmoraAttachmentDraft {
    std::string id;
    std::string fileName;
    std::string mimeType;
    std::string kind;
    Data data;

    /// Stores `mimeType` lower-cased (full Unicode case mapping); every other value as given.
    explicit VelmoraAttachmentDraft(VelmoraAttachmentDraftOptions options);

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraAttachmentDraft& a,
                                              const VelmoraAttachmentDraft& b);

private:
    // Decoding keeps the media type exactly as stored, so it bypasses the lower-casing.
    friend struct detail::Codec<VelmoraAttachmentDraft>;
    struct Verbatim {};
    VelmoraAttachmentDraft(Verbatim, VelmoraAttachmentDraftOptions options);
};

/// An upload slot the service grants for one draft.
struct VELMORA_SDK_EXPORT VelmoraAttachmentUploadIntent {
    std::string clientId;
    std::string attachmentId;
    std::string uploadUrl;
    /// Sent in the "x-velmora-upload-token" header of the upload.
    std::string uploadToken;
    std::string expiresAt;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraAttachmentUploadIntent& a,
                                              const VelmoraAttachmentUploadIntent& b);
};

/// One message of the conversation, identified by `id`.
struct VELMORA_SDK_EXPORT VelmoraMessage {
    std::string id;
    std::string conversationId;
    /// "outbound" or "inbound".
    std::string direction;
    /// "customer", "ai", "teammate", or another word of the service's.
    std::optional<std::string> authorKind;
    std::string bodyText;
    std::optional<std::string> bodyMarkdown;
    std::string sentAt;
    std::string deliveryStatus;
    std::optional<std::vector<VelmoraAttachment>> attachments;
    /// A form the message asks the visitor to fill in, as the service sent it.
    std::optional<JSONValue> conversationForm;
    /// Stores, orders or an order's details, as the service sent them.
    std::optional<JSONValue> commerceResult;

    friend bool operator==(const VelmoraMessage&, const VelmoraMessage&) = default;
};

/// The conversation's support and hand-off state.
struct VELMORA_SDK_EXPORT VelmoraSupport {
    /// Waiting for the assistant stops at "waiting-for-teammate" and "teammate-joined".
    std::string state;
    std::optional<std::string> emailState;
    std::optional<std::string> handoffAvailability;
    std::optional<std::string> handoffOfferState;
    std::optional<std::string> handoffOfferReason;
    std::optional<std::string> handoffOfferExpiresAt;

    /// The conversation is with the support team: "waiting-for-teammate" or "teammate-joined".
    bool isHandedOver() const noexcept;

    friend bool operator==(const VelmoraSupport&, const VelmoraSupport&) = default;
};

/// The conversation as last read from the service.
struct VELMORA_SDK_EXPORT VelmoraSnapshot {
    std::string sessionId;
    std::string conversationId;
    /// In the service's order; may be empty.
    std::vector<VelmoraMessage> messages;
    std::optional<VelmoraSupport> support;
    /// The running procedure's current step, as the service sent it.
    std::optional<JSONValue> procedureAction;
    /// Procedures the visitor can start with one tap, as the service sent them.
    std::optional<std::vector<JSONValue>> procedureQuickActions;
    std::optional<std::int64_t> conversationRevision;

    friend bool operator==(const VelmoraSnapshot&, const VelmoraSnapshot&) = default;
};

/// The service's acknowledgement of a sent message.
struct VELMORA_SDK_EXPORT VelmoraAcceptedMessage {
    std::optional<std::string> messageId;
    std::string sessionId;
    std::optional<std::string> conversationId;
    std::string status;

    friend bool operator==(const VelmoraAcceptedMessage&, const VelmoraAcceptedMessage&) = default;
};

VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraSession& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraPrefill& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraSessionStartInput& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraMessageInput& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraAttachment& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraAttachmentDraft& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraAttachmentUploadIntent& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraMessage& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraSupport& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraSnapshot& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraAcceptedMessage& value);

template <> VELMORA_SDK_EXPORT VelmoraSession decodeJSON<VelmoraSession>(std::string_view json);
template <> VELMORA_SDK_EXPORT VelmoraPrefill decodeJSON<VelmoraPrefill>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraSessionStartInput
decodeJSON<VelmoraSessionStartInput>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraMessageInput decodeJSON<VelmoraMessageInput>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraAttachment decodeJSON<VelmoraAttachment>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraAttachmentDraft decodeJSON<VelmoraAttachmentDraft>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraAttachmentUploadIntent
decodeJSON<VelmoraAttachmentUploadIntent>(std::string_view json);
template <> VELMORA_SDK_EXPORT VelmoraMessage decodeJSON<VelmoraMessage>(std::string_view json);
template <> VELMORA_SDK_EXPORT VelmoraSupport decodeJSON<VelmoraSupport>(std::string_view json);
template <> VELMORA_SDK_EXPORT VelmoraSnapshot decodeJSON<VelmoraSnapshot>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraAcceptedMessage decodeJSON<VelmoraAcceptedMessage>(std::string_view json);

} // namespace velmora
