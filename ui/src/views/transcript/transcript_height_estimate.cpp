/*
 * Guesses a message row's height from its message without building the row. `measureFor` measures
 * the body font once per width and caches a line height and a character width. The font is 0.875
 * of the configured size, scaled by the platform's text scale when settings exist. The call
 * operator turns those into lines of text, then adds fixed space for the author line, a form or
 * commerce result, and attachments.
 */
#include "views/transcript/transcript_height_estimate.hpp"

#include "platform/font_spec.hpp"
#include "platform/qt_conversions.hpp"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

TranscriptHeightEstimate::TranscriptHeightEstimate(
    const VelmoraWidgetExperience& experience, std::shared_ptr<VelmoraPlatformSettings> settings)
    : experience_(experience), settings_(std::move(settings)) {}

bool TranscriptHeightEstimate::measureFor(int width) {
    if (width == width_)
        return false;
    const auto body =
        widgetFontSpec(experience_.appearance.typography.fontFamily,
                       experience_.appearance.typography.fontSizePx * 0.875, VelmoraTextStyle::body,
                       VelmoraFontWeight::regular, settings_ ? settings_->values().textScale : 1.0);
    const QFontMetricsF metrics(toQFont(body));
    // The line is at least 1.5 × the point size; a 14-point font gives at least 21.
    line_ = std::max(metrics.height(), body.pointSize * 1.5);
    // Kept at 1 or more so the line count never divides by a zero width.
    char_ = std::max(1.0, metrics.averageCharWidth());
    width_ = width;
    return true;
}

int TranscriptHeightEstimate::operator()(const VelmoraMessage& message, int width) const {
    // The text width is the row less two md spacings and 8, never below 40.
    const double content = std::max(40.0, width - 2 * experience_.appearance.spacing.mdPx - 8.0);
    std::size_t characters = 0;
    std::size_t breaks = 0;
    for (const char c : message.bodyText) {
        // Counts UTF-8 code points: continuation bytes (10xxxxxx) are not counted.
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        breaks += c == '\n';
    }
    double lines = static_cast<double>(breaks);
    // With a char width of 7 and 400 of content, 200 characters give ceil(3.5) = 4 lines, plus one
    // per newline.
    if (characters > 0)
        lines += std::ceil(static_cast<double>(characters) * char_ / content);
    // A 20-point base; AI and teammate rows add an author line. A form adds 260, or else a
    // commerce result adds 120, and each attachment adds 51.
    double height = 20 + lines * line_;
    if (message.authorKind == "ai" || message.authorKind == "teammate")
        height += line_ * 0.8 + 7;
    if (message.conversationForm)
        height += 260;
    else if (message.commerceResult)
        height += 120;
    if (message.attachments)
        height += 51.0 * static_cast<double>(message.attachments->size());
    return static_cast<int>(std::min(height, double{maxTranscriptRowHeight}));
}

} // namespace velmora::detail
