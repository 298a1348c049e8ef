/*
 * Moves a scroll bar's value toward the newest message with a short eased property animation, or
 * jumps straight to the settle callback under reduced motion or when already there. The
 * `following_` flag ties the two together: it is set for every scroll to the latest, and only
 * while it stays set does the animation's end run `settle`.
 */
#include "views/transcript/transcript_scroll_animation.hpp"

#include "platform/qt_child.hpp"

#include <QPropertyAnimation>
#include <QScrollBar>

namespace velmora::detail {

TranscriptScrollAnimation::TranscriptScrollAnimation(QScrollBar* bar, QObject* owner,
                                                     std::function<void()> settle)
    : bar_(bar), animation_(makeQtChild<QPropertyAnimation>(bar, "value", owner)),
      settle_(std::move(settle)) {
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->setDuration(180);
    // A reader who scrolled away, or an explicit `stop`, clears `following_`, so an animation that
    // still completes no longer snaps back to the newest message.
    QObject::connect(animation_, &QPropertyAnimation::finished, owner, [this] {
        if (following_)
            settle_();
    });
}

void TranscriptScrollAnimation::toLatest(int latestValue, bool reduceMotion) {
    following_ = true;
    animation_->stop();
    // No animation will run here, so `settle` lands now and `following_` is cleared at once
    // instead of at an animation's end.
    if (reduceMotion || latestValue == bar_->value()) {
        settle_();
        following_ = false;
        return;
    }
    animation_->setStartValue(bar_->value());
    animation_->setEndValue(latestValue);
    animation_->start();
}

void TranscriptScrollAnimation::stop() {
    animation_->stop();
    following_ = false;
}

bool TranscriptScrollAnimation::running() const {
    return animation_->state() == QAbstractAnimation::Running;
}

} // namespace velmora::detail
