/*
 * Reads a host file into an attachment draft with a fresh id and a kind taken from its MIME type
 * and file name, and gives a file name back as UTF-8 text.
 */
#include "velmora/attachment_file.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/rules/attachment_rules.hpp"
#include "detail/text/text.hpp"

namespace velmora {

VelmoraAttachmentDraft readAttachmentFile(const std::filesystem::path& path) {
    auto file = detail::readHostFile(path);
    // The kind is worked out here, before the draft's fields move the name and MIME type out of
    // `file`.
    auto kind = detail::attachmentKind(file.mimeType, file.fileName);
    return VelmoraAttachmentDraft({.id = detail::uuidString(),
                                   .fileName = std::move(file.fileName),
                                   .mimeType = std::move(file.mimeType),
                                   .kind = std::move(kind),
                                   .data = std::move(file.data)});
}

std::string attachmentFileNameText(std::string_view fileName) {
    return detail::text::validUTF8(fileName);
}

} // namespace velmora
