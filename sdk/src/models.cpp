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

bool operator==(const VelmoraSession& a, const VelmoraSession& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraPrefill& a, const VelmoraPrefill& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraSessionStartInput& a, const VelmoraSessionStartInput& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraMessageInput& a, const VelmoraMessageInput& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraAttachmentDraft& a, const VelmoraAttachmentDraft& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraAttachmentUploadIntent& a, const VelmoraAttachmentUploadIntent& b) {
    return detail::recordsEqual(a, b);
}

VELMORA_DEFINE_JSON_CODING(VelmoraSession)
VELMORA_DEFINE_JSON_CODING(VelmoraPrefill)
VELMORA_DEFINE_JSON_CODING(VelmoraSessionStartInput)
VELMORA_DEFINE_JSON_CODING(VelmoraMessageInput)
VELMORA_DEFINE_JSON_CODING(VelmoraAttachment)
VELMORA_DEFINE_JSON_CODING(VelmoraAttachmentDraft)
VELMORA_DEFINE_JSON_CODING(VelmoraAttachmentUploadIntent)
VELMORA_DEFINE_JSON_CODING(VelmoraMessage)
bool VelmoraSupport::isHandedOver() const noexcept {
    return state == "waiting-for-teammate" || state == "teammate-joined";
}

VELMORA_DEFINE_JSON_CODING(VelmoraSupport)
VELMORA_DEFINE_JSON_CODING(VelmoraSnapshot)
VELMORA_DEFINE_JSON_CODING(VelmoraAcceptedMessage)

} // namespace velmora
