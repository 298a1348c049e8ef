#include "views/transcript/error_row_model.hpp"

#include "controller/conversation/failed_send.hpp"
#include "controller/own_texts.hpp"

#include <algorithm>

namespace velmora::detail {

namespace {

/// What the row says: the copy's words for a failure that keeps the visitor's message (or is no
/// send's), the widget's own where the controller says what is left (a message the service
/// holds, which "kept" would misdescribe, or one waiting behind an earlier message's files).
std::string errorLabel(const VelmoraError& error, const PanelContext& context) {
    if (const auto words = ownWordsOfFailedSend(error)) {
        return ownText(context.experience.locale, *words);
    }
    return context.copy("status.failed");
}

} // namespace

ErrorRowModel errorRowModel(const VelmoraError& error, bool mutationInFlight,
                            const PanelContext& context) {
    const auto& appearance = context.appearance();
    const double base = appearance.typography.fontSizePx;
    ErrorRowModel model;
    model.label = errorLabel(error, context);
    model.labelFont = context.font(std::max(base - 3, 12.0), VelmoraTextStyle::footnote);
    model.foreground = systemRed(context.dark);
    model.background = context.color(&VelmoraWidgetPalette::raisedSurface);
    model.showsRetry = offersTryAgain(error);
    model.retryEnabled = model.showsRetry && !mutationInFlight;
    model.retryTitle = context.copy("action.retry");
    model.retryStyle = SecondaryButtonStyle{
        .font = context.font(base, VelmoraTextStyle::body, VelmoraFontWeight::medium),
        .foreground = context.color(&VelmoraWidgetPalette::text),
        .background = context.color(&VelmoraWidgetPalette::raisedSurface),
        .border = context.color(&VelmoraWidgetPalette::border).withOpacity(0.65),
        .radius = appearance.controlRadiusPx,
        .borderWidth = appearance.borderWidthPx};
    return model;
}

} // namespace velmora::detail
