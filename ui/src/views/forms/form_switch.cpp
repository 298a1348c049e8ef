#include "views/forms/form_switch.hpp"

#include "platform/size_policy.hpp"
#include "views/shared/content_symbol.hpp"
#include "views/shared/control_label.hpp"
#include "views/shared/focus_mark.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {
// The box at the leading edge, then 8 points before the label; the box's row is as tall as a
// platform check box's.
constexpr int boxSide = 20;
constexpr int boxColumn = boxSide + 8;
constexpr int boxRow = 24;
} // namespace

FormSwitch::FormSwitch(const QString& label, QWidget* parent) : QCheckBox(parent) {
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred, QSizePolicy::Minimum));
    followFocusMark(*this);
    matchControl(label_, *this);
    setLabel(label);
}

void FormSwitch::setLabel(const QString& label) {
    if (label == text())
        return;
    setText(label);
    label_.setText(label);
    updateGeometry();
    update();
}

void FormSwitch::changeEvent(QEvent* event) {
    QCheckBox::changeEvent(event);
    if (followControl(label_, *this, *event))
        updateGeometry();
}

const TextBlock& FormSwitch::label() const {
    label_.layout(std::max(1, width() - boxColumn));
    return label_;
}

int FormSwitch::heightForWidth(int width) const {
    const double text = label_.measure(std::max(1, width - boxColumn)).height();
    return std::max(boxRow, static_cast<int>(std::ceil(text)));
}

QSize FormSwitch::sizeHint() const {
    const int width = boxColumn + static_cast<int>(std::ceil(label_.naturalWidth(10000)));
    return {width, heightForWidth(width)};
}

QSize FormSwitch::minimumSizeHint() const {
    return {boxColumn + 1, boxRow};
}

bool FormSwitch::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void FormSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    if (isDown())
        painter.setOpacity(0.6);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const double available = std::max(1, width() - boxColumn);
    label_.setColor(color);
    const QSizeF size = label_.layout(available);
    // The lines centred on the switch's height, the box beside the first of them.
    const double top = (height() - size.height()) / 2;
    const double firstLine = std::min(size.height(), QFontMetricsF(font()).height());
    const double middle = size.height() > 0 ? top + firstLine / 2 : height() / 2.0;
    const QRectF box(rightToLeft ? width() - boxSide : 0,
                     std::clamp(middle - boxRow / 2.0, 0.0, std::max(0.0, height() - 1.0 * boxRow)),
                     boxSide, boxRow);
    paintContentSymbol(painter, isChecked() ? ContentSymbol::checkedSquare : ContentSymbol::square,
                       box, boxSide, color);
    label_.paint(painter, QPointF(rightToLeft ? 0 : boxColumn, top));
    paintFocusMark(painter, *this, QRectF(rect()), 6);
}

} // namespace velmora::detail
