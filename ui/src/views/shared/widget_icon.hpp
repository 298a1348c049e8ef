#pragma once

#include "views/shared/widget_icon_model.hpp"

#include <QColor>
#include <QLayoutItem>
#include <QPainterPath>

class QPainter;

namespace velmora::detail {

/// Whether the icon points along the line of text (an arrow, a paper dart), so that it turns
/// round in a right-to-left layout.
bool pointsAlongTheLine(VelmoraWidgetIconKind kind) noexcept;

/// The icon's outline built on the 24-unit grid, then scaled to `rect` (each axis on its own);
/// mirrored in a right-to-left `direction` when it points along the line.
QPainterPath iconPath(VelmoraWidgetIconKind kind, const QRectF& rect,
                      Qt::LayoutDirection direction = Qt::LeftToRight);

/// An icon stroked in one colour at a square size. Decoration only: the widget that shows it
/// paints it (and keeps room for it in its layout), so it is no element of its own that
/// assistive technology could reach, named or not.
class VelmoraWidgetIconView {
public:
    VelmoraWidgetIconView(VelmoraWidgetIconKind kind, double size, const QColor& color);
    /// The side of the square it takes, in whole pixels.
    int side() const;
    /// Strokes the icon centred in `box`, as it reads in `direction`.
    void paint(QPainter& painter, const QRectF& box,
               Qt::LayoutDirection direction = Qt::LeftToRight) const;

private:
    VelmoraWidgetIconKind kind_;
    double size_;
    QColor color_;
};

/// The room a painted decoration of a fixed square size takes in a layout: what a widget of that
/// size takes, neighbours spaced from it alike, without a widget of its own. Its holder paints the
/// decoration at `square()`.
class DecorationRoom final : public QLayoutItem {
public:
    explicit DecorationRoom(int side) : side_(side) {}
    QSize sizeHint() const override { return {side_, side_}; }
    QSize minimumSize() const override { return sizeHint(); }
    QSize maximumSize() const override { return sizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override { rect_ = rect; }
    QRect geometry() const override { return rect_; }
    bool isEmpty() const override { return false; }
    /// The square centred in the room the layout gave, as a layout centres a widget.
    QRect square() const {
        return {rect_.x() + (rect_.width() - side_) / 2, rect_.y() + (rect_.height() - side_) / 2,
                side_, side_};
    }

private:
    int side_;
    QRect rect_;
};

} // namespace velmora::detail
