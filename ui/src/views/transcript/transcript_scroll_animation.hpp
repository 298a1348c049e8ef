#pragma once

#include <functional>

class QObject;
class QPropertyAnimation;
class QScrollBar;

namespace velmora::detail {

/// The scroll to the newest message: animated, or at once under reduced motion. The rows built
/// on the way may correct their estimated heights, so where the animation heads moves; at its
/// end `settle` lays out at the newest message once more, to end exactly there.
class TranscriptScrollAnimation {
public:
    /// Animates `bar`'s value; the animation is a Qt child of `owner`.
    TranscriptScrollAnimation(QScrollBar* bar, QObject* owner, std::function<void()> settle);

    /// Heads for `latestValue`, the position that shows the newest message: animated from
    /// where the bar is unless `reduceMotion` or already there, in which case `settle` runs now.
    void toLatest(int latestValue, bool reduceMotion);
    /// Stops where the bar is; the scroll no longer follows the newest message.
    void stop();
    bool running() const;
    /// A scroll to the newest message is under way.
    bool following() const noexcept { return following_; }
    /// The reader moved on their own: the end of the animation no longer settles.
    void stopFollowing() noexcept { following_ = false; }

private:
    QScrollBar* bar_;
    QPropertyAnimation* animation_;
    std::function<void()> settle_;
    bool following_ = false;
};

} // namespace velmora::detail
