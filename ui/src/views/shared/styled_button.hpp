#pragma once

#include "platform/text/text_block.hpp"
#include "views/shared/button_style_model.hpp"

#include <QAbstractButton>

namespace velmora::detail {

/// A push button drawn in one of the widget's button styles: as wide as offered, at least 44
/// high, the label wrapped and centred, each of its lines too, 10 points from the sides and, on
/// several lines, from the top and bottom.
class VelmoraStyledButton final : public QAbstractButton {
public:
    VelmoraStyledButton(const QString& label, const ButtonStyle& style, QWidget* parent = nullptr);
    void setButtonStyle(const ButtonStyle& style);
    ButtonLook currentLook() const { return buttonLook(style_, isDown()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonStyle style_;
    /// Lays the label out in its font, or smaller where a word would not fit `available`.
    void fitLabel(double available) const;

    mutable TextBlock label_;
    QFont font_;
};

} // namespace velmora::detail
