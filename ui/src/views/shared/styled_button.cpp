#include "views/shared/styled_button.hpp"

#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/fitted_font.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

VelmoraStyledButton::VelmoraStyledButton(const QString& label, const ButtonStyle& style,
                                         QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(label);
    setAccessibleName(accessibleText(label));
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { update(); });
    QObject::connect(this, &QAbstractButton::released, this, [this] { update(); });
    followFocusMark(*this);
    label_.setLayoutDirection(layoutDirection());
    setButtonStyle(style);
}

void VelmoraStyledButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        label_.setLayoutDirection(layoutDirection());
        update();
    }
}

void VelmoraStyledButton::setButtonStyle(const ButtonStyle& style) {
    style_ = style;
    const ButtonLook look = buttonLook(style_, false);
    // The label's lines keep the padding and the mark's room at the sides.
    const int side = static_cast<int>(std::ceil(look.horizontalPadding)) + kFocusMarkRoom;
    setContentsMargins(side, 0, side, 0);
    font_ = toQFont(look.font);
    label_.setText(text());
    label_.setFont(font_);
    label_.setMetrics({.lineHeight = QFontMetricsF(font_).height()});
    updateGeometry();
    update();
}

double VelmoraStyledButton::labelRoom(double width) const {
    const ButtonLook look = buttonLook(style_, false);
    return std::max(1.0, width - 2 * (look.horizontalPadding + kFocusMarkRoom));
}

QFont VelmoraStyledButton::labelFontIn(double available) const {
    const QFont own = fittedFont(text(), font_, available);
    return groupPixels_ && *groupPixels_ < pixelSizeOf(own) ? fontAtPixelSize(font_, *groupPixels_)
                                                            : own;
}

QFont VelmoraStyledButton::labelFont(int width) const {
    return labelFontIn(labelRoom(width));
}

QFont VelmoraStyledButton::ownLabelFont(int width) const {
    return fittedFont(text(), font_, labelRoom(width));
}

void VelmoraStyledButton::setGroupPixelSize(std::optional<double> pixels) {
    if (pixels == groupPixels_)
        return;
    groupPixels_ = pixels;
    updateGeometry();
    update();
}

void VelmoraStyledButton::fitLabel(double available) const {
    // A word wider than the button (side by side with another in a narrow bubble) takes smaller
    // type before it breaks inside; the buttons it stands with take the same.
    label_.setText(text());
    const QFont font = labelFontIn(available);
    if (font == label_.font())
        return;
    label_.setFont(font);
    label_.setMetrics({.lineHeight = QFontMetricsF(font).height()});
}

int VelmoraStyledButton::heightForWidth(int width) const {
    const ButtonLook look = buttonLook(style_, false);
    const double available = labelRoom(width);
    fitLabel(available);
    // A label on several lines keeps the padding of its sides above and below it too, clear of
    // the border.
    double labelHeight = label_.layout(available).height();
    if (label_.lineRanges().size() > 1)
        labelHeight += 2 * look.horizontalPadding;
    return withFocusMarkRoom(
        static_cast<int>(std::ceil(std::max(look.minimumHeight, labelHeight))));
}

QSize VelmoraStyledButton::sizeHint() const {
    const ButtonLook look = buttonLook(style_, false);
    // Its width on one line, in its own type.
    label_.setText(text());
    if (label_.font() != font_) {
        label_.setFont(font_);
        label_.setMetrics({.lineHeight = QFontMetricsF(font_).height()});
    }
    const double labelWidth = label_.naturalWidth(10000);
    const int width =
        withFocusMarkRoom(static_cast<int>(std::ceil(labelWidth + 2 * look.horizontalPadding)));
    return {width, heightForWidth(width)};
}

QSize VelmoraStyledButton::minimumSizeHint() const {
    // Before a layout gives it a width, its width is Qt's default for a new widget, not one to
    // wrap its label at: the height of its label on one line.
    return {
        withFocusMarkRoom(static_cast<int>(2 * buttonLook(style_, false).horizontalPadding + 1)),
        testAttribute(Qt::WA_Resized) ? heightForWidth(width()) : sizeHint().height()};
}

void VelmoraStyledButton::paintEvent(QPaintEvent*) {
    const ButtonLook look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The look follows the pressed state only: a view shows a running action by its busy label.
    painter.setOpacity(look.opacity);
    // The border is stroked whole, centred on the shape's edge: the shape sits half a border
    // inside the room the mark keeps, so the outer half of the stroke is not cut off.
    const QRectF content = focusMarkContent(QRectF(rect()));
    const double half = look.borderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(content.adjusted(half, half, -half, -half), look.radius, look.radius);
    painter.fillPath(shape, toQColor(look.fill));
    if (look.borderWidth > 0) {
        QPen pen(toQColor(look.border), look.borderWidth, Qt::SolidLine, Qt::FlatCap,
                 Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(shape, pen);
    }
    label_.setColor(toQColor(look.foreground));
    const double available = std::max(1.0, content.width() - 2 * look.horizontalPadding);
    fitLabel(available);
    const QSizeF size = label_.layout(available);
    // Centre the label, and each of its lines in it.
    label_.setCentred(label_.lineRanges().size() > 1);
    label_.layout(std::max(1.0, size.width()));
    label_.paint(painter, QPointF((width() - size.width()) / 2, (height() - size.height()) / 2));
    paintFocusMark(painter, *this, QRectF(rect()), look.radius);
}

void ButtonTypeGroup::setButtons(const std::vector<VelmoraStyledButton*>& buttons) {
    for (const auto& button : buttons_)
        if (button)
            button->removeEventFilter(this);
    buttons_.clear();
    for (auto* button : buttons)
        if (button) {
            button->installEventFilter(this);
            buttons_.emplace_back(button);
        }
    fit();
}

void ButtonTypeGroup::fit() {
    std::optional<double> smallest;
    for (const auto& button : buttons_)
        if (button && button->width() > 0) {
            const double own = pixelSizeOf(button->ownLabelFont(button->width()));
            smallest = smallest ? std::min(*smallest, own) : own;
        }
    for (const auto& button : buttons_)
        if (button)
            button->setGroupPixelSize(smallest);
}

bool ButtonTypeGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        fit();
    return QObject::eventFilter(watched, event);
}

} // namespace velmora::detail
