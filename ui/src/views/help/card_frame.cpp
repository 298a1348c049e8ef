/*
 * Paints a widget that fills its whole rect with one colour and strokes a one-pixel border just
 * inside its edge; setColors repaints only when a colour actually changes.
 */
#include "views/help/card_frame.hpp"

#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"

#include <QPainter>

namespace velmora::detail {

CardFrame::CardFrame(VelmoraColor fill, VelmoraColor border, QWidget* parent)
    : QWidget(parent), fill_(toQColor(fill)), border_(toQColor(border)) {
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
}

void CardFrame::setColors(VelmoraColor fill, VelmoraColor border) {
    if (toQColor(fill) == fill_ && toQColor(border) == border_)
        return;
    fill_ = toQColor(fill);
    border_ = toQColor(border);
    update();
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fill_);
    p.setPen(QPen(border_, 1));
    // The half-pixel inset keeps the one-pixel pen on whole pixels inside the rect instead of
    // straddling its edge.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace velmora::detail
