#pragma once

#include "views/shared/widget_icon_model.hpp"

#include <QColor>
#include <QPainterPath>

class QPainter;

namespace velmora::detail {

/// The icon's outline built on the 24-unit grid, then scaled to `rect` (each axis on its own).
QPainterPath iconPath(VelmoraWidgetIconKind kind, const QRectF& rect);

/// An icon stroked in one colour at a square size. Decoration only: the widget that shows it
/// paints it (and keeps room for it in its layout), so it is no element of its own that
/// assistive technology could reach, named or not.
class VelmoraWidgetIconView {
public:
    VelmoraWidgetIconView(VelmoraWidgetIconKind kind, double size, const QColor& color);
    /// The side of the square it takes, in whole pixels.
    int side() const;
    /// Strokes the icon centred in `box`.
    void paint(QPainter& painter, const QRectF& box) const;

private:
    VelmoraWidgetIconKind kind_;
    double size_;
    QColor color_;
};

} // namespace velmora::detail
