/*
 * Turns an icon kind's drawing commands into a path and strokes it. iconPath replays the commands
 * on a 24-unit grid, scales each axis to the rectangle, and mirrors kinds that point along the
 * line in a right-to-left layout. VelmoraWidgetIconView centres a square of its size in a box and
 * strokes that path with round caps and joins.
 */
#include "views/shared/widget_icon.hpp"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace velmora::detail {

bool pointsAlongTheLine(VelmoraWidgetIconKind kind) noexcept {
    return kind == VelmoraWidgetIconKind::forward || kind == VelmoraWidgetIconKind::send;
}

QPainterPath iconPath(VelmoraWidgetIconKind kind, const QRectF& rect,
                      Qt::LayoutDirection direction) {
    QPainterPath path;
    for (const auto& c : iconCommands(kind)) {
        switch (c.op) {
        case IconCommand::Op::move:
            path.moveTo(c.v[0], c.v[1]);
            break;
        case IconCommand::Op::line:
            path.lineTo(c.v[0], c.v[1]);
            break;
        case IconCommand::Op::curve:
            // The commands store the end point first and the two control points after it, while
            // cubicTo takes the control points first.
            path.cubicTo(c.v[2], c.v[3], c.v[4], c.v[5], c.v[0], c.v[1]);
            break;
        case IconCommand::Op::close:
            path.closeSubpath();
            break;
        case IconCommand::Op::ellipse:
            path.addEllipse(QRectF(c.v[0], c.v[1], c.v[2], c.v[3]));
            break;
        }
    }
    // Scaled from the grid only; where the rectangle sits is the caller's translation.
    QTransform transform = QTransform::fromScale(rect.width() / 24.0, rect.height() / 24.0);
    // Applied after the scale, the flip maps x to rect.width() - x. At 24 pixels, the forward
    // arrow's tip at 19 lands at 5.
    if (direction == Qt::RightToLeft && pointsAlongTheLine(kind))
        transform *= QTransform(-1, 0, 0, 1, rect.width(), 0);
    return transform.map(path);
}

VelmoraWidgetIconView::VelmoraWidgetIconView(VelmoraWidgetIconKind kind, double size,
                                             const QColor& color)
    : kind_(kind), size_(size), color_(color) {}

// Rounded up so the square never clips the stroke: 20.5 gives 21.
int VelmoraWidgetIconView::side() const {
    return static_cast<int>(std::ceil(size_));
}

void VelmoraWidgetIconView::paint(QPainter& painter, const QRectF& box,
                                  Qt::LayoutDirection direction) const {
    // save and restore leave the caller's pen, brush, hints and translation as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, iconStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The path is built at the origin, so the translation alone centres it. A 40-wide box and a
    // size of 24 give an offset of 8.
    painter.translate(box.left() + (box.width() - size_) / 2,
                      box.top() + (box.height() - size_) / 2);
    painter.drawPath(iconPath(kind_, QRectF(0, 0, size_, size_), direction));
    painter.restore();
}

} // namespace velmora::detail
