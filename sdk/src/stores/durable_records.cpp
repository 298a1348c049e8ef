/*
 * Defines the behavior of the durable pending records: the text form and JSON coding of the
 * attachment operation kind, equality and coding for the outbox and pending records, and two
 * methods of the pending attachment operation. accepted returns a copy carrying new session and
 * message ids, and canUpdate decides whether such a copy, or any other new version, may replace a
 * stored operation. The kind's codec writes its raw text and, on decoding, throws a dataCorrupted
 * error for any text outside the table.
 */
#include "velmora/durable_records.hpp"

#include "detail/json/durable_record_codecs.hpp"
#include "detail/json/enum_text.hpp"
#include "detail/json/model_codecs.hpp"
#include "detail/json/record_equality.hpp"

#include <array>
#include <utility>

namespace velmora {
namespace {

// The raw texts the kind encodes to and decodes from; a text outside this array does not decode.
constexpr std::array<std::string_view, 2> kKindTexts = {"sessionStart", "message"};

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraPendingAttachmentOperationKind,
                            velmoraPendingAttachmentOperationKindFromRawValue, kKindTexts)

VelmoraPendingAttachmentOperation
VelmoraPendingAttachmentOperation::accepted(std::string sessionId,
                                            std::optional<std::string> messageId) const {
    // Every field but the two ids carries over unchanged from this operation.
    VelmoraPendingAttachmentOperation copy = *this;
    copy.sessionId = std::move(sessionId);
    copy.messageId = std::move(messageId);
    return copy;
}

// Example: a stored message operation without a message id accepts a new version that names one,
// but a stored message id must match; a start may gain ids but must keep any it had.
bool VelmoraPendingAttachmentOperation::canUpdate(
    const VelmoraPendingAttachmentOperation& stored) const {
    using detail::fieldsEqual;
    // The inputs and createdAt may differ: the bytes already sent are what identify the request.
    // Texts compare as Unicode text, bytes byte for byte.
    if (!fieldsEqual(accountScope, stored.accountScope) || kind != stored.kind ||
        !fieldsEqual(idempotencyKey, stored.idempotencyKey) || requestBody != stored.requestBody ||
        !fieldsEqual(attachments, stored.attachments)) {
        return false;
    }
    switch (kind) {
    case VelmoraPendingAttachmentOperationKind::message:
        if (!fieldsEqual(sessionId, stored.sessionId)) {
            return false;
        }
        return !stored.messageId || fieldsEqual(messageId, stored.messageId);
    case VelmoraPendingAttachmentOperationKind::sessionStart:
        // Identifiers may be filled in, never changed or dropped; only the accepted form (with
        // its new session) replaces a stored start.
        if (stored.sessionId && !fieldsEqual(sessionId, stored.sessionId)) {
            return false;
        }
        if (stored.messageId && !fieldsEqual(messageId, stored.messageId)) {
            return false;
        }
        // A start replaces the stored one only once it has a session id, that is, in its accepted
        // form.
        return sessionId.has_value();
    }
    return false;
}

// Texts compare as Unicode text, field by field.
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraOutboxEntry)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraPendingSessionStart)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraPendingAttachmentUpload)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraPendingAttachmentSend)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraPendingAttachmentOperation)

namespace detail {

json::value Codec<VelmoraPendingAttachmentOperationKind>::encode(
    const VelmoraPendingAttachmentOperationKind& value) {
    return json::string(rawValue(value));
}

VelmoraPendingAttachmentOperationKind
Codec<VelmoraPendingAttachmentOperationKind>::decode(const json::value& value,
                                                     const std::string& path) {
    const auto text = Codec<std::string>::decode(value, path);
    if (auto kind = velmoraPendingAttachmentOperationKindFromRawValue(text)) {
        return *kind;
    }
    // Reports the path and the offending text, so a corrupt file names the entry that failed.
    throwDecoding(VelmoraDecodingError::Kind::dataCorrupted, path,
                  "Cannot initialize VelmoraPendingAttachmentOperationKind from invalid value \"" +
                      text + "\".");
}

} // namespace detail

VELMORA_DEFINE_JSON_CODING(VelmoraPendingAttachmentOperationKind)
VELMORA_DEFINE_JSON_CODING(VelmoraOutboxEntry)
VELMORA_DEFINE_JSON_CODING(VelmoraPendingSessionStart)
VELMORA_DEFINE_JSON_CODING(VelmoraPendingAttachmentUpload)
VELMORA_DEFINE_JSON_CODING(VelmoraPendingAttachmentSend)
VELMORA_DEFINE_JSON_CODING(VelmoraPendingAttachmentOperation)

} // namespace velmora
