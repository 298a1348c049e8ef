#include "views/forms/form_switch.hpp"

#include "platform/size_policy.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/content_symbol.hpp"
#include "views/shared/control_label.hpp"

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

// The label's width in a switch `width` wide: beside the box, inside the focus mark's room.
int labelWidth(int width) {
    return std::max(1, width - withFocusMarkRoom(boxColumn));
}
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
    label_.layout(labelWidth(width()));
    return label_;
}

int FormSwitch::heightForWidth(int width) const {
    const double text = label_.measure(labelWidth(width)).height();
    return withFocusMarkRoom(std::max(boxRow, static_cast<int>(std::ceil(text))));
}

QSize FormSwitch::sizeHint() const {
    const int width =
        withFocusMarkRoom(boxColumn + static_cast<int>(std::ceil(label_.naturalWidth(10000))));
    return {width, heightForWidth(width)};
}

QSize FormSwitch::minimumSizeHint() const {
    return withFocusMarkRoom(QSize(boxColumn + 1, boxRow));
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
    // The box and the label keep clear of the mark's room along every edge.
    const QRectF content = focusMarkContent(QRectF(rect()));
    label_.setColor(color);
    const QSizeF size = label_.layout(labelWidth(width()));
    // The lines centred on the content's height, the box beside the first of them.
    const double top = content.top() + (content.height() - size.height()) / 2;
    const double firstLine = std::min(size.height(), QFontMetricsF(font()).height());
    const double middle = size.height() > 0 ? top + firstLine / 2 : content.center().y();
    const QRectF box(rightToLeft ? content.right() - boxSide : content.left(),
                     std::clamp(middle - boxRow / 2.0, content.top(),
                                std::max(content.top(), content.bottom() - boxRow)),
                     boxSide, boxRow);
    paintContentSymbol(painter, isChecked() ? ContentSymbol::checkedSquare : ContentSymbol::square,
                       box, boxSide, color);
    label_.paint(painter, QPointF(rightToLeft ? content.left() : content.left() + boxColumn, top));
    paintFocusMark(painter, *this, QRectF(rect()), 6);
}

} // namespace velmora::detail
