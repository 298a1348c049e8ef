/*
 * Defines the out-of-line members of the client's model records: the attachment draft
 * constructors, record equality, JSON coding and the support handover test. The plain draft
 * constructor delegates to the Verbatim one, which moves each option field in as given, then
 * lowercases the MIME type; the Verbatim form keeps the MIME type exactly as passed.
 */
#include "velmora/models.hpp"

#include "detail/json/model_codecs.hpp"
#include "detail/json/record_equality.hpp"
#include "detail/text/text.hpp"

#include <utility>

namespace velmora {

VelmoraAttachmentDraft::VelmoraAttachmentDraft(VelmoraAttachmentDraftOptions options)
    : VelmoraAttachmentDraft(Verbatim{}, std::move(options)) {
    mimeType = detail::text::lowercased(mimeType);
}

VelmoraAttachmentDraft::VelmoraAttachmentDraft(Verbatim, VelmoraAttachmentDraftOptions options)
    : id(std::move(options.id)), fileName(std::move(options.fileName)),
      mimeType(std::move(options.mimeType)), kind(std::move(options.kind)),
      data(std::move(options.data)) {}

VELMORA_DEFINE_RECORD_EQUALITY(VelmoraSession)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraPrefill)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraSessionStartInput)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraMessageInput)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraAttachmentDraft)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraAttachmentUploadIntent)

VELMORA_DEFINE_JSON_CODING(VelmoraSession)
VELMORA_DEFINE_JSON_CODING(VelmoraPrefill)
VELMORA_DEFINE_JSON_CODING(VelmoraSessionStartInput)
VELMORA_DEFINE_JSON_CODING(VelmoraMessageInput)
VELMORA_DEFINE_JSON_CODING(VelmoraAttachment)
VELMORA_DEFINE_JSON_CODING(VelmoraAttachmentDraft)
VELMORA_DEFINE_JSON_CODING(VelmoraAttachmentUploadIntent)
VELMORA_DEFINE_JSON_CODING(VelmoraMessage)
bool VelmoraSupport::isHandedOver() const noexcept {
    // Only these two exact state texts count as handed over; any other state, an unknown one
    // included, does not.
    return state == "waiting-for-teammate" || state == "teammate-joined";
}

VELMORA_DEFINE_JSON_CODING(VelmoraSupport)
VELMORA_DEFINE_JSON_CODING(VelmoraSnapshot)
VELMORA_DEFINE_JSON_CODING(VelmoraAcceptedMessage)

} // namespace velmora
