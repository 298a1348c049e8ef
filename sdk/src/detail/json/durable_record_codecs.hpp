#pragma once

// The durable intent records' codecs, for the stores that keep tables of them in files: each
// record's JSON is its fields, written and read by the described-record codec.

#include "detail/json/model_codecs.hpp"
#include "detail/json/record_codec.hpp"
#include "velmora/durable_records.hpp"

#include <boost/describe/class.hpp>

#include <string>

namespace velmora {

BOOST_DESCRIBE_STRUCT(VelmoraStoredRefusal, (),
                      (code, status, message, detail, delivered, unsentFiles))
BOOST_DESCRIBE_STRUCT(VelmoraOutboxEntry, (),
                      (id, accountScope, sessionId, requestBody, input, createdAt, attempts,
                       apiOrigin, integrationId, refusal))
BOOST_DESCRIBE_STRUCT(VelmoraPendingSessionStart, (),
                      (accountScope, idempotencyKey, requestBody, input, createdAt, apiOrigin,
                       integrationId, refusal))
BOOST_DESCRIBE_STRUCT(VelmoraPendingAttachmentUpload, (),
                      (clientId, intent, uploaded, refusedAttempts))
BOOST_DESCRIBE_STRUCT(VelmoraPendingAttachmentSend, (),
                      (accountScope, sessionId, messageId, attachments, uploads, createdAt,
                       refusal))
BOOST_DESCRIBE_STRUCT(VelmoraPendingAttachmentOperation, (),
                      (accountScope, kind, idempotencyKey, requestBody, sessionInput, messageInput,
                       attachments, sessionId, messageId, createdAt, apiOrigin, integrationId,
                       refusal))

} // namespace velmora

namespace velmora::detail {

/// The operation kind travels as its text; any other text fails as corrupted data.
template <> struct Codec<VelmoraPendingAttachmentOperationKind> {
    static json::value encode(const VelmoraPendingAttachmentOperationKind& value);
    static VelmoraPendingAttachmentOperationKind decode(const json::value& value,
                                                        const std::string& path);
};

} // namespace velmora::detail
