#pragma once

#include "velmora/models.hpp"
#include "velmora/ui/platform_settings.hpp"
#include "velmora/widget_experience.hpp"

#include <memory>

namespace velmora::detail {

/// A row's height stays far below the int range that widgets and scroll bars work in.
inline constexpr int maxTranscriptRowHeight = 1 << 22;

/// The height a message row will have, guessed from its message without building it: good
/// enough for the scroll bar, and replaced by the row's real height once it is built. The body
/// font is measured once per width (and again after a settings change), never per message.
class TranscriptHeightEstimate {
public:
    TranscriptHeightEstimate(const VelmoraWidgetExperience& experience,
                             std::shared_ptr<VelmoraPlatformSettings> settings);

    /// Measures the body font for rows `width` wide unless it was measured for that width;
    /// true when it measured (every guess made for another width is stale).
    bool measureFor(int width);
    /// The fonts may have changed: the next `measureFor` measures whatever the width.
    void forget() noexcept { width_ = -1; }
    /// The guess for `message` in a row `width` wide.
    int operator()(const VelmoraMessage& message, int width) const;

private:
    const VelmoraWidgetExperience& experience_;
    std::shared_ptr<VelmoraPlatformSettings> settings_;
    double line_ = 20;
    double char_ = 7;
    int width_ = -1;
};

} // namespace velmora::detail
