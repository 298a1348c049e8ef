#pragma once

#include "views/shared/button_style_model.hpp"
#include "views/shared/widget_view_model.hpp"

namespace velmora::detail {

/// The transcript's last row while the controller holds an error: a warning in the design's
/// words, or the widget's own for a message the service holds (never the error's own message),
/// and a retry button where `offersTryAgain` says Try again can finish or cure it.
struct ErrorRowModel {
    std::string identifier = "velmora.widget.error";
    std::string label;
    VelmoraFontSpec labelFont;
    VelmoraColor foreground;
    VelmoraColor background;
    bool showsRetry = false;
    /// Off while a send or retry is still running.
    bool retryEnabled = false;
    std::string retryTitle;
    std::string retryIdentifier = "velmora.widget.retry";
    SecondaryButtonStyle retryStyle;
    double padding = 12;
    double spacing = 8;
    /// The row waits for the visitor: a retry they can take now.
    bool awaitsRetry() const noexcept { return showsRetry && retryEnabled; }
    friend bool operator==(const ErrorRowModel&, const ErrorRowModel&) = default;
};

ErrorRowModel errorRowModel(const VelmoraError& error, bool mutationInFlight,
                            const PanelContext& context);

} // namespace velmora::detail
