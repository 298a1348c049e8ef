/*
 * Turns a message, the widget's design, its copy and a MessageRowContext into the MessageRowModel
 * a row draws, with no state kept between calls. messageRowModel first decides whose message it is
 * and whether the dark palette applies, then bundles the palette and context into a RowStyle that
 * the bubble styling, the author tag, the body and each attachment are derived from. Text line
 * spacing is worked out from the context's fontLineHeight callback, and the attachments' download
 * state comes from the context, so the row rebuilds the model whenever either changes.
 */
#include "views/transcript/message_row_model.hpp"

#include "velmora/procedure_locale_catalog.hpp"
#include "velmora/ui/widget_font.hpp"
#include "views/shared/widget_view_model.hpp"

#include <cmath>

namespace velmora::detail {

namespace {

// The font the line spacing is measured on: the packaged family, or the system font, at the
// given size (not the style's), scaled by the user's text size.
VelmoraFontSpec spacingFont(const VelmoraWidgetAppearance& appearance, double size,
                            VelmoraFontWeight weight, double textScale) {
    // A text scale that is NaN, infinite, zero or negative counts as 1: size 12 at scale 1.5 gives
    // 18, at scale 0 gives 12.
    return {.bundledFamily = VelmoraWidgetFont::usesBundledFamily(appearance.typography.fontFamily),
            .pointSize = size * (std::isfinite(textScale) && textScale > 0 ? textScale : 1),
            .weight = weight};
}

} // namespace

std::optional<std::string> messageAuthorTag(const VelmoraMessage& message,
                                            std::string_view locale) {
    if (!message.authorKind)
        return std::nullopt;
    // Only the exact kinds "ai" and "teammate" get a key; "customer" or any other kind has no tag.
    const char* key = *message.authorKind == "ai"         ? "behavior.agentTag"
                      : *message.authorKind == "teammate" ? "behavior.teammateTag"
                                                          : nullptr;
    if (!key)
        return std::nullopt;
    // The catalog may have no text for the locale, and then the message shows no tag.
    return WidgetProcedureLocaleCatalog::message(locale, key, {}, std::nullopt);
}

bool isOwnMessage(const VelmoraMessage& message) noexcept {
    // The service says "outbound" for what the visitor sent; the client counts a message as the
    // customer's the same way, so the row and the client never disagree about whose it is.
    return message.direction == "outbound" || message.authorKind == "customer";
}

namespace {

/// What every part of one row is styled from.
struct RowStyle {
    // References into the caller's arguments, so a RowStyle is only valid during one
    // messageRowModel call.
    const VelmoraWidgetAppearance& appearance;
    const VelmoraWidgetPalette& palette;
    const MessageRowContext& context;
    bool own = false;
};

VelmoraColor color(const std::string& hex) {
    return colorFromHex(hex);
}

double lineHeight(const MessageRowContext& context, const VelmoraFontSpec& spec) {
    // Without a measuring callback a line is taken as 1.2 times the point size, so 12pt gives
    // 14.4.
    return context.fontLineHeight ? context.fontLineHeight(spec) : spec.pointSize * 1.2;
}

void styleBubble(MessageRowModel& model, const RowStyle& style) {
    const auto& palette = style.palette;
    model.cornerRadius = style.appearance.controlRadiusPx;
    model.horizontalPadding = style.appearance.spacing.mdPx;
    // The visitor's own bubble gets only the accent fill; border and overlay keep their clear
    // defaults, and only other authors' bubbles get a border in dark mode or a faint 6% tint in
    // light mode.
    if (model.own) {
        model.bubbleBackground = color(palette.accent);
    } else if (model.dark) {
        model.bubbleBackground = color(palette.raisedSurface);
        model.bubbleBorder = color(palette.border);
    } else {
        model.bubbleBackground = color(palette.surface);
        model.bubbleOverlay = color(palette.mutedText).withOpacity(0.06);
    }
}

std::optional<RowText> authorTagText(const VelmoraMessage& message, const RowStyle& style) {
    auto tag = messageAuthorTag(message, style.context.locale);
    if (!tag)
        return std::nullopt;
    const auto& appearance = style.appearance;
    const double scale = style.context.platform.textScale;
    // The tag is three quarters of the base size: a base of 16 gives 12.
    const double size = appearance.typography.fontSizePx * 0.75;
    const double measured =
        lineHeight(style.context, spacingFont(appearance, size, VelmoraFontWeight::medium, scale));
    // Spacing lifts the measured line to 1.2 times the size, 14.4 for size 12; if the font already
    // measures 14.4 or more, or the result is NaN, the spacing is clamped to 0.
    double spacing = size * 1.2 - measured;
    if (!std::isfinite(spacing) || spacing < 0)
        spacing = 0;
    return RowText{.text = std::move(*tag),
                   .font =
                       widgetFontSpec(appearance.typography.fontFamily, size,
                                      VelmoraTextStyle::caption1, VelmoraFontWeight::medium, scale),
                   .color = style.own ? color(style.palette.onAccent).withOpacity(0.78)
                                      : color(style.palette.mutedText),
                   .lineSpacing = spacing,
                   .identifier = "velmora.widget.message-author-tag." + message.id};
}

std::optional<RowText> bodyText(const VelmoraMessage& message, const RowStyle& style) {
    // A message without body text draws no body view.
    if (message.bodyText.empty())
        return std::nullopt;
    const auto& appearance = style.appearance;
    const double scale = style.context.platform.textScale;
    const double size = appearance.typography.fontSizePx * 0.875;
    // The body aims at 1.5 times the scaled size, not clamped: base 16 gives 14, so 21 minus a
    // 16.8 fallback line gives 4.2 points.
    const VelmoraFontSpec measuredFont =
        spacingFont(appearance, size, VelmoraFontWeight::regular, scale);
    return RowText{.text = message.bodyText,
                   .font = widgetFontSpec(appearance.typography.fontFamily, size,
                                          VelmoraTextStyle::body, std::nullopt, scale),
                   .color = style.own ? color(style.palette.onAccent) : color(style.palette.text),
                   .lineSpacing =
                       measuredFont.pointSize * 1.5 - lineHeight(style.context, measuredFont),
                   .identifier = {}};
}

/// The attachment's file name, else the localised "attachment" label.
std::string attachmentDisplayName(const VelmoraAttachment& attachment,
                                  const VelmoraWidgetCopy& copy, const std::string& locale) {
    // A file name wins, then the locale's label, then the copy's fallback keys in order.
    if (attachment.fileName)
        return *attachment.fileName;
    if (auto label =
            WidgetProcedureLocaleCatalog::message(locale, "attachment.label", {}, std::nullopt))
        return std::move(*label);
    return copyText(copy, {"attachment.label", "status.chatOnly"});
}

AttachmentModel attachmentModel(const VelmoraAttachment& attachment, const VelmoraWidgetCopy& copy,
                                const std::string& invalidText, const RowStyle& style) {
    const auto& context = style.context;
    // Either the row's own flag or the platform setting is enough to drop the animated progress.
    const bool reduceMotion = context.reduceMotion || context.platform.reduceMotion;
    AttachmentModel item;
    item.attachment = attachment;
    item.displayName = attachmentDisplayName(attachment, copy, context.locale);
    // canDownload is asked only with a controller and a set callback; the && stops before calling
    // an empty function.
    const bool downloadable =
        context.hasController && context.canDownload && context.canDownload(attachment);
    if (downloadable) {
        // Both ids must be present and equal; an attachment without an id is never the one
        // downloading.
        const bool downloading = context.downloadingAttachmentId && attachment.id &&
                                 *context.downloadingAttachmentId == *attachment.id;
        // A download that is not running shows a button; a running one shows the working text
        // under reduced motion, else progress.
        item.content = !downloading   ? AttachmentContent::downloadButton
                       : reduceMotion ? AttachmentContent::downloadWorkingText
                                      : AttachmentContent::downloadProgress;
        item.title = item.content == AttachmentContent::downloadWorkingText
                         ? copyText(copy, {"status.working", "status.chatOnly"})
                         : item.displayName;
        // While any download runs in the row, every downloadable attachment is disabled, so at
        // most one runs at a time.
        item.enabled = !context.downloadingAttachmentId.has_value();
        item.accessibleName = item.displayName;
    } else {
        item.content = AttachmentContent::label;
        // An attachment that has an address but is not downloadable shows the invalid text; one
        // without an address shows its name.
        item.title = attachment.downloadUrl ? invalidText : item.displayName;
        item.accessibleName = item.title;
    }
    // Built from the display name, so two attachments with the same name share an identifier.
    item.identifier = "velmora.widget.message-attachment." + item.displayName;
    // On the visitor's own accent bubble the muted colour would not stand out from the fill:
    // there an attachment takes the bubble's foreground, as its text does.
    item.color = style.own ? color(style.palette.onAccent) : color(style.palette.mutedText);
    item.font =
        systemFontSpec(VelmoraTextStyle::footnote, std::nullopt, context.platform.textScale);
    item.exportFileName = attachmentExportFileName(attachment);
    return item;
}

} // namespace

MessageRowModel messageRowModel(const VelmoraMessage& message,
                                const VelmoraWidgetAppearance& appearance,
                                const VelmoraWidgetCopy& copy, const MessageRowContext& context) {
    MessageRowModel model;
    model.own = isOwnMessage(message);
    // The bubble's edge follows ownership only: own messages trail, all others lead.
    model.trailing = model.own;
    model.dark = usesDarkPalette(appearance.mode, context.platform.colorScheme);
    const RowStyle style{.appearance = appearance,
                         .palette = model.dark ? appearance.dark : appearance.light,
                         .context = context,
                         .own = model.own};
    model.bubbleIdentifier = "velmora.widget.message-bubble." + message.id;
    styleBubble(model, style);
    model.authorTag = authorTagText(message, style);
    model.body = bodyText(message, style);
    // Looked up once and shared by every attachment of the message.
    const std::string invalidText = copyText(copy, {"attachment.invalid", "status.chatOnly"});
    // A message with no attachment list yields an empty attachments vector.
    for (const auto& attachment : message.attachments.value_or(std::vector<VelmoraAttachment>{}))
        model.attachments.push_back(attachmentModel(attachment, copy, invalidText, style));
    return model;
}

} // namespace velmora::detail
