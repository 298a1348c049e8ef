/*
 * Draws the panel's square icon buttons and the header's own glyphs. A PanelIconButton keeps one
 * Look: setLook stores it, fixes the widget to the square that boundsSide derives and repaints,
 * and sizeHint reports that same side. paintEvent draws the optional rounded fill, then the icon
 * centred in the square, either as a widget icon path or through paintHeaderGlyph, and last the
 * focus mark over the whole rect. paintHeaderGlyph draws on a 24-unit grid scaled to its box.
 */
#include "views/panel/panel_buttons.hpp"

#include "platform/qt_conversions.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/widget_icon.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

PanelIconButton::PanelIconButton(const Look& look, QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    followFocusMark(*this);
    setLook(look);
}

namespace {
// A filled button keeps the mark's room around its fill; a bare icon, around the icon.
int boundsSide(const PanelIconButton::Look& look) {
    // With a fill, the square is the fill's side plus the room withFocusMarkRoom adds. Without
    // one, it is the larger of look.side and the icon plus that room, so the tap area never drops
    // below look.side: side 44 with a 20 icon stays 44 unless the room exceeds 24.
    const double side = look.fill.alpha > 0
                            ? withFocusMarkRoom(0) + look.side
                            : std::max(look.side, withFocusMarkRoom(0) + look.iconSize);
    // Rounds up so a fractional side such as 44.5 becomes 45 and nothing is clipped.
    return static_cast<int>(std::ceil(side));
}
} // namespace

void PanelIconButton::setLook(const Look& look) {
    look_ = look;
    const int side = boundsSide(look_);
    setFixedSize(side, side);
    update();
}

QSize PanelIconButton::sizeHint() const {
    const int side = boundsSide(look_);
    return {side, side};
}

void PanelIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed button draws at 82% of the look's opacity: opacity 0.5 gives 0.41 while held.
    painter.setOpacity(look_.opacity * (isDown() ? 0.82 : 1.0));
    if (look_.fill.alpha > 0) {
        QPainterPath shape;
        // The fill sits inside focusMarkContent, leaving the ring around it for the mark painted
        // last.
        shape.addRoundedRect(focusMarkContent(QRectF(rect())), look_.radius, look_.radius);
        painter.fillPath(shape, toQColor(look_.fill));
    }
    const double size = look_.iconSize;
    // A square of iconSize centred in the button: a 48 button with a 20 icon gets its box at (14,
    // 14).
    const QRectF box((width() - size) / 2, (height() - size) / 2, size, size);
    const QColor color = toQColor(look_.color);
    // A widget icon is a stroked path built at the origin, hence the translate, and it takes the
    // layout direction. Anything else is the variant's HeaderGlyph.
    if (const auto* kind = std::get_if<VelmoraWidgetIconKind>(&look_.icon)) {
        QPen pen(color, iconStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.translate(box.topLeft());
        painter.drawPath(iconPath(*kind, QRectF(0, 0, size, size), layoutDirection()));
    } else {
        paintHeaderGlyph(painter, std::get<HeaderGlyph>(look_.icon), box, color);
    }
    // Undoes the translate so the focus mark is drawn in the widget's own coordinates.
    painter.resetTransform();
    // A bare icon has no shape of its own: its mark is rounded as the calendar's buttons are.
    paintFocusMark(painter, *this, QRectF(rect()), look_.fill.alpha > 0 ? look_.radius : 6);
}

void paintHeaderGlyph(QPainter& painter, HeaderGlyph glyph, const QRectF& box,
                      const QColor& color) {
    // One grid unit is a 24th of the box width, and the stroke is two units: a 20 box gives u ≈
    // 0.83 and a stroke of about 1.67.
    const double u = box.width() / 24.0;
    const auto at = [&](double x, double y) {
        return QPointF(box.left() + x * u, box.top() + y * u);
    };
    // save and restore keep the caller's pen and brush unchanged.
    painter.save();
    painter.setPen(QPen(color, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case HeaderGlyph::microphone:
    case HeaderGlyph::microphoneSlash: {
        // The microphone's body is filled and its cup only stroked; the slashed form adds a
        // corner-to-corner line.
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(at(8.5, 2), at(15.5, 15)), 3.5 * u, 3.5 * u);
        painter.setBrush(Qt::NoBrush);
        QPainterPath cup;
        cup.moveTo(at(5, 11));
        cup.cubicTo(at(5, 19), at(19, 19), at(19, 11));
        painter.drawPath(cup);
        painter.drawLine(at(12, 18), at(12, 22));
        if (glyph == HeaderGlyph::microphoneSlash)
            painter.drawLine(at(3, 3), at(21, 21));
        break;
    }
    case HeaderGlyph::phoneDown: {
        // The handset is stroked and filled as one closed path.
        painter.setBrush(color);
        QPainterPath handset;
        handset.moveTo(at(2, 14));
        handset.cubicTo(at(7, 8), at(17, 8), at(22, 14));
        handset.lineTo(at(19, 17));
        handset.lineTo(at(15.5, 14.5));
        handset.lineTo(at(15.5, 12));
        handset.cubicTo(at(13, 11), at(11, 11), at(8.5, 12));
        handset.lineTo(at(8.5, 14.5));
        handset.lineTo(at(5, 17));
        handset.closeSubpath();
        painter.drawPath(handset);
        break;
    }
    case HeaderGlyph::waveform: {
        // Six bars centred on y = 12, spaced 3.8 units apart from x = 2.5, so the last one stands
        // at 21.5.
        const double heights[] = {4, 10, 16, 8, 12, 6};
        for (int i = 0; i < 6; ++i) {
            const double x = 2.5 + i * 3.8;
            const double h = heights[i];
            painter.drawLine(at(x, 12 - h / 2), at(x, 12 + h / 2));
        }
        break;
    }
    }
    painter.restore();
}

} // namespace velmora::detail
