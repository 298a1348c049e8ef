#pragma once

#include "platform/color.hpp"
#include "views/shared/widget_icon.hpp"

#include <QAbstractButton>
#include <QMargins>

#include <optional>

namespace velmora::detail {

/// A tappable area holding a row of its own widgets: the contact card, the headers of the help
/// cards and the home card's rows. Its children take no clicks, so the whole rectangle is the
/// hit area. For assistive technology it is one button named as the area is.
class HelpTapArea : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        std::optional<VelmoraColor> fill;
        std::optional<VelmoraColor> border;
        /// A hairline along the top edge.
        std::optional<VelmoraColor> topRule;
        double minimumHeight = 44;
        friend bool operator==(const Look&, const Look&) = default;
    };
    explicit HelpTapArea(const Look& look, QWidget* parent = nullptr);
    /// Restyles the area (a palette switch).
    void setLook(const Look& look);
    /// Adds a child; call `finish()` once the last is in.
    void add(QWidget* child, int stretch = 0);
    /// Margins by edge: `leading` and `trailing` follow the layout direction.
    void setMargins(int leading, int top, int trailing, int bottom, int spacing);
    /// Adds `icon` centred on a square of `side` filled with `badge` (the first call), or shows
    /// the new icon and badge in that square: painted by the area, so the decoration is no
    /// element of its own for assistive technology.
    void setIcon(const VelmoraWidgetIconView& icon, const QColor& badge, int side);
    void finish();
    /// The area keeps no room for the focus mark: its shape fills its bounds, and the mark lies
    /// outside them, in the gap around it (at least the mark's width on every side): for rows
    /// stacked closer than twice the room, and headers as tall as their texts.
    void keepMarkOutside();
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyMargins();
    /// Whether the area draws anything along its edges (a fill, a border or a rule).
    bool drawsShape() const;
    /// The least height: the look's, with the mark's room around a shape.
    int minimumHeight() const;

    struct Icon {
        VelmoraWidgetIconView view;
        QColor badge;
        /// The room the row keeps for it (owned by the row).
        DecorationRoom* room = nullptr;
    };
    Look look_;
    bool markOutside_ = false;
    QMargins margins_; // left is leading, right is trailing
    std::optional<Icon> icon_;
};

} // namespace velmora::detail
