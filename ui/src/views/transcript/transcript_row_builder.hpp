#pragma once

#include "velmora/ui/platform_settings.hpp"
#include "velmora/widget_experience.hpp"
#include "views/transcript/transcript_state.hpp"

#include <functional>
#include <memory>

class QWidget;

namespace velmora::detail {

class TranscriptMessageRows;

/// Builds the widgets of the message rows in and around the viewport and destroys those far
/// from it (but the one holding the keyboard), so a conversation of any length has about three
/// screens of row widgets. A row
/// destroyed keeps its height and its state (form answers, a running download, shown months,
/// search texts): built again, it picks up where it was left. The built rows follow the
/// reduced-motion flag and settings changes in place.
class TranscriptRowBuilder {
public:
    /// Rows are built into `viewport`; a finished download with no row built is offered over
    /// `host`. `sizeChanged` runs when a built row changed its own size (a download started, a
    /// field appeared).
    TranscriptRowBuilder(TranscriptMessageRows& rows, TranscriptRowServices services,
                         const VelmoraWidgetExperience& experience,
                         std::shared_ptr<VelmoraPlatformSettings> settings, QWidget* host,
                         QWidget* viewport, std::function<void()> sizeChanged);

    /// Builds the rows near a viewport `viewportHeight` high scrolled to `value`, with the first
    /// row's top at `rowsTop`, and measures them `width` wide. True when a height changed: the
    /// tops from that row on are stale.
    bool buildAround(int value, int viewportHeight, int rowsTop, int width);
    /// Destroys the built rows far from the viewport, but the one holding the keyboard (never
    /// from inside a row's own handler).
    void trim(int value, int viewportHeight, int rowsTop);
    void setReduceMotion(bool reduceMotion);
    /// Fonts and text sizes may have changed: the built rows measure again.
    void settingsChanged();
    /// Row widgets built so far.
    int builds() const noexcept { return builds_; }

private:
    void build(std::size_t row);

    TranscriptMessageRows& rows_;
    TranscriptRowServices services_;
    const VelmoraWidgetExperience& experience_;
    std::shared_ptr<VelmoraPlatformSettings> settings_;
    QWidget* host_;
    QWidget* viewport_;
    std::function<void()> sizeChanged_;
    bool reduceMotion_ = false;
    int builds_ = 0;
};

} // namespace velmora::detail
