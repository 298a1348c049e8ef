/*
 * Reads a host file into an attachment draft with a fresh UUID, a kind derived from its MIME type
 * and file name, and the file's bytes moved in.
 */
#include "velmora/attachment_file.hpp"

#include "client/attachment_rules.hpp"
#include "detail/encoding/uuid.hpp"

namespace velmora {

VelmoraAttachmentDraft readAttachmentFile(const std::filesystem::path& path) {
    auto file = detail::readHostFile(path);
    auto kind = detail::attachmentKind(file.mimeType, file.fileName);
    return VelmoraAttachmentDraft(detail::uuidString(), std::move(file.fileName),
                                  std::move(file.mimeType), std::move(kind), std::move(file.data));
}

} // namespace velmora
