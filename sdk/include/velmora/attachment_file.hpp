#pragma once

#include "velmora/export.hpp"
#include "velmora/models.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

/// Reads a file the host has chosen into a draft for `VelmoraClient::startSession` or
/// `sendMessage` with files: a fresh `id`, the file's own name (symbolic links resolved) as
/// `attachmentFileNameText` makes it text, the MIME type its extension gives ("text/plain" when
/// unknown) and the matching kind.
///
/// The file must be a readable regular file of 1 byte to 10 MiB; anything else fails with
/// `VelmoraError` (`fieldInvalid`, "Attachment file is unreadable, empty or over 10 MiB.")
/// before a byte is read, and a file that changes size while it is read fails with `network`,
/// "Attachment changed while it was being read." (a passing failure: reading it again once the
/// writer is done succeeds). The limits of a whole set of
/// files (at most five, 10 MiB together, images at most 5 MiB) are checked when the set is sent.
VELMORA_SDK_EXPORT VelmoraAttachmentDraft readAttachmentFile(const std::filesystem::path& path);

/// A file's name as a draft may carry it: its bytes where they are UTF-8, every sequence that is
/// not replaced by U+FFFD. A file system names files with bytes, while a draft's `fileName` is
/// text; sending a draft whose name is not valid UTF-8 fails with `VelmoraError`
/// (`fieldInvalid`, "Attachment metadata is invalid.") before anything is stored.
VELMORA_SDK_EXPORT std::string attachmentFileNameText(std::string_view fileName);

} // namespace velmora
