#include "velmora/models.hpp"

#include "detail/json/model_codecs.hpp"
#include "detail/text/text.hpp"

#include <utility>

namespace velmora {

VelmoraAttachmentDraft::VelmoraAttachmentDraft(std::string id, std::string fileName,
                                               std::string mimeType, std::string kind, Data data)
    : id(std::move(id)), fileName(std::move(fileName)),
      mimeType(detail::text::lowercased(mimeType)), kind(std::move(kind)), data(std::move(data)) {}

VelmoraAttachmentDraft::VelmoraAttachmentDraft(Verbatim, std::string id, std::string fileName,
                                               std::string mimeType, std::string kind, Data data)
    : id(std::move(id)), fileName(std::move(fileName)), mimeType(std::move(mimeType)),
      kind(std::move(kind)), data(std::move(data)) {}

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
