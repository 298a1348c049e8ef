#pragma once

#include "platform/color.hpp"
#include "platform/font_spec.hpp"
#include "velmora/models.hpp"

#include <string>

namespace velmora::detail {

enum class AttachmentContent {
    /// A button labelled with the display name and a download icon.
    downloadButton,
    /// The button while its download runs: a small spinner.
    downloadProgress,
    /// The button while its download runs, under reduced motion: the working text.
    downloadWorkingText,
    /// Not downloadable: a paperclip and a text.
    label,
};

/// What one attachment of a message shows, decided by the row it sits in.
struct AttachmentModel {
    VelmoraAttachment attachment;
    AttachmentContent content = AttachmentContent::label;
    std::string displayName;
    /// What the control shows (the display name, the invalid text or the working text).
    std::string title;
    bool enabled = false;
    std::string identifier;
    std::string accessibleName;
    VelmoraColor color;
    VelmoraFontSpec font;
    double minimumHeight = 44;
    /// The default name offered when the downloaded file is exported.
    std::string exportFileName;
    friend bool operator==(const AttachmentModel&, const AttachmentModel&) = default;
};

/// The default file name for exporting an attachment: the last path component of its name
/// (or "attachment"), slashes and backslashes made underscores, control characters and
/// direction overrides removed, "." and ".." (and nothing) made "attachment", at most 180
/// characters. It never names a path outside the folder the user picks.
std::string attachmentExportFileName(const VelmoraAttachment& attachment);

} // namespace velmora::detail
