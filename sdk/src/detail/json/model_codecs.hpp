#pragma once

#include "velmora/export.hpp"

// The conversation records' codecs, for records that embed them (durable intents, events): each
// record's JSON is its fields, written and read by the described-record codec.

#include "detail/json/record_codec.hpp"
#include "velmora/models.hpp"

#include <boost/describe/class.hpp>

#include <string>

namespace velmora {

BOOST_DESCRIBE_STRUCT(VelmoraSession, (),
                      (sessionId, conversationId, sessionToken, apiOrigin, integrationId))
BOOST_DESCRIBE_STRUCT(VelmoraPrefill, (), (name, email, subject, message, fields))
BOOST_DESCRIBE_STRUCT(VelmoraSessionStartInput, (),
                      (message, idempotencyKey, prefill, metadata, timeZone, turnstileToken,
                       startedAt))
BOOST_DESCRIBE_STRUCT(VelmoraMessageInput, (),
                      (text, idempotencyKey, startedAt, metadata, timeZone, turnstileToken))
BOOST_DESCRIBE_STRUCT(VelmoraAttachment, (), (id, fileName, mimeType, kind, sizeBytes, downloadUrl))
BOOST_DESCRIBE_STRUCT(VelmoraAttachmentDraft, (), (id, fileName, mimeType, kind, data))
BOOST_DESCRIBE_STRUCT(VelmoraAttachmentUploadIntent, (),
                      (clientId, attachmentId, uploadUrl, uploadToken, expiresAt))
BOOST_DESCRIBE_STRUCT(VelmoraMessage, (),
                      (id, conversationId, direction, authorKind, bodyText, bodyMarkdown, sentAt,
                       deliveryStatus, attachments, conversationForm, commerceResult))
BOOST_DESCRIBE_STRUCT(VelmoraSupport, (),
                      (state, emailState, handoffAvailability, handoffOfferState,
                       handoffOfferReason, handoffOfferExpiresAt))
BOOST_DESCRIBE_STRUCT(VelmoraSnapshot, (),
                      (sessionId, conversationId, messages, support, procedureAction,
                       procedureQuickActions, conversationRevision))
BOOST_DESCRIBE_STRUCT(VelmoraAcceptedMessage, (), (messageId, sessionId, conversationId, status))

} // namespace velmora

namespace velmora::detail {

// Decoding keeps a stored draft's media type verbatim instead of lower-casing it again.
template <> struct Codec<VelmoraAttachmentDraft> {
    static json::value encode(const VelmoraAttachmentDraft& value) { return encodeFields(value); }
    // Inline: the widget library decodes drafts with its own copy of the JSON helpers.
    static VelmoraAttachmentDraft decode(const json::value& value, const std::string& path) {
        const ObjectReader reader(value, path);
        return VelmoraAttachmentDraft(VelmoraAttachmentDraft::Verbatim{},
                                      {.id = reader.required<std::string>("id"),
                                       .fileName = reader.required<std::string>("fileName"),
                                       .mimeType = reader.required<std::string>("mimeType"),
                                       .kind = reader.required<std::string>("kind"),
                                       .data = reader.required<Data>("data")});
    }
};

} // namespace velmora::detail
