/*
 * Lays a veil over its parent widget that fades from a given surface colour to nothing. `start`
 * resets the veil to whole and sizes it to the parent. The animation's value then drives the veil
 * and repaints, and the animation's end hides the widget. While the veil is visible, the parent's
 * resizes keep it covering the parent.
 */
#include "views/panel/screen_fade.hpp"

#include "platform/qt_child.hpp"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace velmora::detail {

ScreenFade::ScreenFade(QWidget* parent)
    : QWidget(parent), animation_(makeQtChild<QVariantAnimation>(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    animation_->setStartValue(1.0);
    animation_->setEndValue(0.0);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) {
                         veil_ = value.toDouble();
                         update();
                     });
    QObject::connect(animation_, &QVariantAnimation::finished, this, [this] {
        veil_ = 0;
        hide();
    });
    parent->installEventFilter(this);
}

void ScreenFade::start(QColor surface, int milliseconds) {
    // Stopping first lets a start during a running fade begin again from the bare surface.
    animation_->stop();
    surface_ = surface;
    veil_ = 1;
    setGeometry(parentWidget()->rect());
    raise();
    show();
    update();
    animation_->setDuration(milliseconds);
    animation_->start();
}

bool ScreenFade::running() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void ScreenFade::paintEvent(QPaintEvent*) {
    QColor veil = surface_;
    // The veil scales the colour's own alpha: a surface at 0.8 alpha, halfway through (veil 0.5),
    // paints at 0.4.
    veil.setAlphaF(static_cast<float>(veil_ * surface_.alphaF()));
    QPainter(this).fillRect(rect(), veil);
}

bool ScreenFade::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::detail
