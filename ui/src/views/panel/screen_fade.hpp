#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace velmora::detail {

/// Fades the screen (or page) under it in from a colour: the panel's surface, or a navigation
/// stack's background. A veil of that colour over its parent, clear to the mouse, whose opacity
/// falls from whole to none: what shows through is the new screen itself, drawn as usual, never
/// a picture of it. (An opacity effect on a page holding scroll areas keeps painting the page it
/// replaced until it ends.)
class ScreenFade final : public QWidget {
    Q_OBJECT

public:
    explicit ScreenFade(QWidget* parent);

    /// Starts over from the bare surface, ending after `milliseconds`.
    void start(QColor surface, int milliseconds);
    bool running() const;
    /// The veil's opacity now: 1 at the start, 0 once the screen shows whole.
    double veil() const noexcept { return veil_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVariantAnimation* animation_;
    QColor surface_;
    double veil_ = 0;
};

} // namespace velmora::detail
