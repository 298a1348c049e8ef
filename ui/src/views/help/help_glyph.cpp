/*
 * Paints one of six small line symbols in a single colour, centred in a fixed square box, for the
 * help cards and the search row. Each shape is given in fractions of a 14-pixel square, so the box
 * size changes only the room around the symbol. The widget lets mouse events through to whatever
 * lies beneath it and repaints only when its symbol or colour actually changes.
 */
#include "views/help/help_glyph.hpp"

#include <QPainter>
#include <QPainterPath>

namespace velmora::detail {

GlyphView::GlyphView(Glyph glyph, QColor color, int box, QWidget* parent)
    : QWidget(parent), glyph_(glyph), color_(color) {
    setFixedSize(box, box);
    // Clicks pass through to the parent, so a chevron inside a tappable header never takes the tap
    // for itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::setGlyph(Glyph glyph, QColor color) {
    // Nothing changed, so no repaint; setColor comes through here with the current glyph.
    if (glyph == glyph_ && color == color_)
        return;
    glyph_ = glyph;
    color_ = color;
    update();
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = 14; // the symbol's own square, centred in the box
    // For a box of 20 the symbol square starts at (3, 3), since (20 - 14) / 2 = 3.
    const QRectF r((width() - s) / 2, (height() - s) / 2, s, s);
    QPen pen(color_, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Maps fractions of the symbol square to pixels: at(0.5, 0.5) is its centre, (10, 10) in a box
    // of 20.
    const auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    switch (glyph_) {
    case Glyph::chevronUp:
        p.drawPolyline(QPolygonF{at(0.15, 0.68), at(0.5, 0.32), at(0.85, 0.68)});
        break;
    case Glyph::chevronDown:
        p.drawPolyline(QPolygonF{at(0.15, 0.32), at(0.5, 0.68), at(0.85, 0.32)});
        break;
    case Glyph::chevronRight:
        // Points to the trailing edge, the left in a right-to-left layout.
        if (layoutDirection() == Qt::RightToLeft)
            p.drawPolyline(QPolygonF{at(0.64, 0.15), at(0.32, 0.5), at(0.64, 0.85)});
        else
            p.drawPolyline(QPolygonF{at(0.36, 0.15), at(0.68, 0.5), at(0.36, 0.85)});
        break;
    case Glyph::magnifier:
        p.drawEllipse(QRectF(at(0.05, 0.05), at(0.7, 0.7)));
        p.drawLine(at(0.64, 0.64), at(0.95, 0.95));
        break;
    case Glyph::info:
        // The outlined circle is drawn with a thinner pen than the chevrons and magnifier.
        pen.setWidthF(1.4);
        p.setPen(pen);
        p.drawEllipse(QRectF(at(0.02, 0.02), at(0.98, 0.98)));
        p.drawLine(at(0.5, 0.45), at(0.5, 0.75));
        p.drawPoint(at(0.5, 0.28));
        break;
    case Glyph::warning: {
        QPainterPath triangle;
        triangle.moveTo(at(0.5, 0.04));
        triangle.lineTo(at(0.98, 0.94));
        triangle.lineTo(at(0.02, 0.94));
        triangle.closeSubpath();
        // The triangle is filled rather than stroked, and the mark is then drawn over it in white,
        // so it reads against the symbol's own colour.
        p.fillPath(triangle, color_);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0.5, 0.38), at(0.5, 0.64));
        p.drawPoint(at(0.5, 0.8));
        break;
    }
    }
}

} // namespace velmora::detail
