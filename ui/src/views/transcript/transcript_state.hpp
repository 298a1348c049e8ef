/*
 * Groups what one transcript redraw reads, and the services that message rows download, export and
 * submit forms through.
 */
#pragma once

#include "velmora/ui/platform_settings.hpp"
#include "views/transcript/availability_model.hpp"
#include "views/transcript/error_row_model.hpp"
#include "views/transcript/transcript_model.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace velmora::detail {

class AttachmentExporter;
class ConversationFormService;
class MessageRowAttachmentService;

/// Everything the transcript draws in one redraw.
struct TranscriptState {
    TranscriptModel model;
    // This is a reference, so the state must not outlive the message list it was built from, and
    // the struct cannot be copy-assigned.
    const std::vector<VelmoraMessage>& messages;
    std::optional<AvailabilityCardModel> availability;
    std::optional<ErrorRowModel> error;
    // This is also a reference, and the same lifetime rule applies to the snapshot it refers to.
    const std::optional<VelmoraSnapshot>& snapshot;
    VelmoraLoadingState loadingState = VelmoraLoadingState::idle;
    bool reduceMotion = false;
    bool dark = false;
    double textScale = 1;
    VelmoraFontSpec supportFont;
    VelmoraColor supportColor;
    VelmoraColor progressColor;
};

/// What the message rows download, export and submit through.
struct TranscriptRowServices {
    // The pointers are shared, so the rows built from this state hold the services as long as they
    // keep a copy.
    std::shared_ptr<MessageRowAttachmentService> attachments;
    std::shared_ptr<ConversationFormService> forms;
    /// Null: the file dialog.
    std::shared_ptr<AttachmentExporter> exporter;
};

} // namespace velmora::detail
