/*
 * Paints small vector symbols inside a square box of side `size`, centred in the given rectangle.
 * Every point is written as a fraction of that box, so one drawing scales to any size.
 * `ContentSymbolView` is a fixed-size widget that ignores the mouse and paints a single symbol
 * this way.
 */
#include "views/shared/content_symbol.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace velmora::detail {

void paintContentSymbol(QPainter& painter, ContentSymbol symbol, const QRectF& rect, double size,
                        const QColor& color) {
    // Saving and restoring the painter means this function's pen, brush and antialiasing do not
    // leak into the caller's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    // The stroke width is size/12, but never less than 1.2. For example, size 24 gives 2, while
    // size 12 gives 1.2 because 12/12 = 1 is below the floor.
    QPen pen(color, std::max(1.2, size / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Worked example: with size 20 centred on (50,50), the box starts at (40,40), so at(0.62,0.2)
    // is (52.4,44).
    const auto at = [&](double x, double y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    switch (symbol) {
    case ContentSymbol::chevronLeft:
        painter.drawPolyline(QList<QPointF>{at(0.62, 0.2), at(0.32, 0.5), at(0.62, 0.8)});
        break;
    case ContentSymbol::chevronRight:
        painter.drawPolyline(QList<QPointF>{at(0.38, 0.2), at(0.68, 0.5), at(0.38, 0.8)});
        break;
    case ContentSymbol::square:
        // The corner radius is 15% of the size.
        painter.drawRoundedRect(QRectF(at(0.1, 0.1), at(0.9, 0.9)), size * 0.15, size * 0.15);
        break;
    case ContentSymbol::checkedSquare:
        // An outlined box with a tick: readable on any surface in the text's own colour.
        painter.drawRoundedRect(QRectF(at(0.1, 0.1), at(0.9, 0.9)), size * 0.15, size * 0.15);
        // The tick is stroked 1.4 times thicker than the box outline, so a width of 2 becomes 2.8.
        pen.setWidthF(pen.widthF() * 1.4);
        painter.setPen(pen);
        painter.drawPolyline(QList<QPointF>{at(0.28, 0.52), at(0.44, 0.68), at(0.73, 0.34)});
        break;
    case ContentSymbol::infoCircle:
        painter.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        painter.drawLine(at(0.5, 0.45), at(0.5, 0.72));
        // The dot is drawn last because it switches to a solid brush with no pen, so it is filled
        // but not outlined.
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(at(0.5, 0.3), size * 0.06, size * 0.06);
        break;
    case ContentSymbol::parcel:
        painter.drawPolygon(QList<QPointF>{at(0.5, 0.08), at(0.9, 0.28), at(0.9, 0.72),
                                           at(0.5, 0.92), at(0.1, 0.72), at(0.1, 0.28)});
        // These lines draw the top face's lower edges and the front vertical edge inside the
        // hexagon outline.
        painter.drawPolyline(QList<QPointF>{at(0.1, 0.28), at(0.5, 0.48), at(0.9, 0.28)});
        painter.drawLine(at(0.5, 0.48), at(0.5, 0.92));
        break;
    case ContentSymbol::xmarkCircleFill: {
        // The cross is cut out of the disc, so whatever lies beneath shows through it.
        QPainterPath disc;
        disc.addEllipse(QRectF(at(0.04, 0.04), at(0.96, 0.96)));
        QPainterPath cross;
        cross.moveTo(at(0.35, 0.35));
        cross.lineTo(at(0.65, 0.65));
        cross.moveTo(at(0.65, 0.35));
        cross.lineTo(at(0.35, 0.65));
        QPainterPathStroker stroker;
        // The cross is 11% of the size wide and has round caps; `fillPath` uses no pen.
        stroker.setWidth(size * 0.11);
        stroker.setCapStyle(Qt::RoundCap);
        painter.fillPath(disc.subtracted(stroker.createStroke(cross)), color);
        break;
    }
    }
    painter.restore();
}

ContentSymbolView::ContentSymbolView(ContentSymbol symbol, double size, QSize frame,
                                     const QColor& color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), frame_(frame), color_(color) {
    // The widget stays at `frame`, while the symbol is drawn at `size` in its centre.
    setFixedSize(frame);
    // Clicks pass through this widget to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

void ContentSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintContentSymbol(painter, symbol_, QRectF(rect()), size_, color_);
}

} // namespace velmora::detail
