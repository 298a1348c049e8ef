/*
 * Builds the composer's model from the controller's inputs and the panel context: one chip per
 * pending file, a refusal line when an attachment error is present, whether sending is allowed,
 * and the labels, fonts, colors and metrics the view applies. canSendMessage decides whether
 * sending is allowed, and composerModel stores that in canSend and derives the send button's
 * opacity from it.
 */
#include "views/panel/composer_model.hpp"

#include "detail/text/text.hpp"

#include <algorithm>

namespace velmora::detail {

bool canSendMessage(std::string_view draft, bool hasPendingAttachments,
                    VelmoraLoadingState loadingState) {
    // A draft that is empty or only whitespace can still be sent if a file is pending; "  " with
    // no file gives false.
    if (text::trimmed(draft).empty() && !hasPendingAttachments)
        return false;
    // Even with content, sending is refused while a message is being sent or a session is
    // starting.
    return loadingState != VelmoraLoadingState::sendingMessage &&
           loadingState != VelmoraLoadingState::startingSession;
}

ComposerModel composerModel(const ComposerInputs& inputs, const PanelContext& context) {
    const auto& appearance = context.appearance();
    ComposerModel model;
    const std::string removeCopy = context.copy("attachment.remove");
    for (const auto& attachment : inputs.pendingAttachments) {
        // The chip's identifier is built from the file name, so two files with the same name get
        // the same identifier; the remove label falls back to the file name when its copy is
        // empty.
        model.chips.push_back(
            AttachmentChipModel{attachment.id, attachment.fileName,
                                "velmora.widget.pending-attachment." + attachment.fileName,
                                removeCopy.empty() ? attachment.fileName : removeCopy});
    }
    if (inputs.attachmentError) {
        model.refusal = inputs.attachmentError->message();
        // Three smaller than the body size, never below 12: a body of 17 gives 14, a body of 14
        // gives 12.
        model.refusalFont = context.font(std::max(appearance.typography.fontSizePx - 3, 12.0),
                                         VelmoraTextStyle::footnote);
        model.refusalColor = systemRed(context.dark);
    }
    model.canSend =
        canSendMessage(inputs.draft, !inputs.pendingAttachments.empty(), inputs.loadingState);
    model.sendOpacity = model.canSend ? 1.0 : 0.62;
    model.editable = inputs.editable;
    model.placeholder = context.copy("field.message");
    model.attachLabel = context.copy("attachment.add");
    if (model.attachLabel.empty())
        model.attachLabel = model.placeholder;
    model.sendLabel = context.copy("action.send");
    // Four smaller than the body size, never below 11: 17 gives 13, 14 gives 11.
    model.chipFont = context.font(std::max(appearance.typography.fontSizePx - 4, 11.0),
                                  VelmoraTextStyle::caption1);
    model.text = context.color(&VelmoraWidgetPalette::text);
    model.mutedText = context.color(&VelmoraWidgetPalette::mutedText);
    model.accent = context.color(&VelmoraWidgetPalette::accent);
    model.onAccent = context.color(&VelmoraWidgetPalette::onAccent);
    model.background = context.color(&VelmoraWidgetPalette::raisedSurface);
    model.border = context.color(&VelmoraWidgetPalette::border);
    model.hairlineHeight = hairline(appearance);
    model.controlRadius = appearance.controlRadiusPx;
    // A target of zero or less falls back to 44.
    model.touchTarget =
        appearance.metrics.touchTargetPx > 0 ? appearance.metrics.touchTargetPx : 44;
    model.horizontalPadding = appearance.spacing.mdPx;
    model.verticalPadding = appearance.spacing.smPx;
    model.inputPadding = appearance.spacing.xsPx + 2;
    model.spacing = appearance.spacing.xsPx;
    return model;
}

} // namespace velmora::detail
