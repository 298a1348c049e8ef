#include "views/calendar/calendar_buttons.hpp"

#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/shared/content_symbol.hpp"
#include "views/shared/focus_mark.hpp"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace velmora::detail {

namespace {

// Return and Enter press a calendar button as Space does.
bool pressedByKey(QAbstractButton& button, const QKeyEvent& event) {
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) || event.isAutoRepeat() ||
        event.modifiers() & ~Qt::KeypadModifier)
        return false;
    button.click();
    return true;
}

} // namespace

MonthChevronButton::MonthChevronButton(bool forward, QWidget* parent)
    : QAbstractButton(parent), forward_(forward) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    followFocusMark(*this);
}

void MonthChevronButton::setLook(const QString& accessibleName, const QColor& color) {
    setAccessibleName(accessibleText(accessibleName));
    if (color != color_) {
        color_ = color;
        update();
    }
}

void MonthChevronButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = color_;
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.5);
    // The next month lies at the trailing edge, the left in a right-to-left layout.
    const bool pointsRight = forward_ != (layoutDirection() == Qt::RightToLeft);
    paintContentSymbol(painter,
                       pointsRight ? ContentSymbol::chevronRight : ContentSymbol::chevronLeft,
                       QRectF(rect()), 18, color);
    paintFocusMark(painter, *this, QRectF(rect()), 6);
}

void MonthChevronButton::keyPressEvent(QKeyEvent* event) {
    if (!pressedByKey(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

CalendarDayButton::CalendarDayButton(QWidget* parent) : QAbstractButton(parent) {
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    followFocusMark(*this);
}

void CalendarDayButton::setDay(const CalendarDayModel& day, const QColor& color) {
    if (day == day_ && color == color_ && !text().isEmpty())
        return;
    day_ = day;
    color_ = color;
    setText(toQString(day.text));
    setObjectName(toQString(day.identifier));
    setAccessibleName(accessibleText(toQString(day.accessibleName)));
    setEnabled(day.enabled);
    if (day.enabled)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

QSize CalendarDayButton::sizeHint() const {
    return {withFocusMarkRoom(fontMetrics().horizontalAdvance(text())), 44};
}

QSize CalendarDayButton::minimumSizeHint() const {
    return {0, 44};
}

void CalendarDayButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(day_.opacity * (isDown() ? 0.5 : 1.0));
    painter.setPen(color_);
    // The number stays whole and clear of the mark: a column too narrow for it at a large text
    // size (a narrow panel at 1.3) draws it smaller rather than under the mark or cut.
    const QRectF content = focusMarkContent(QRectF(rect()));
    QFont numberFont = font();
    // Measured against two digits as well, so every day of a month shrinks alike.
    const QFontMetricsF metrics(numberFont);
    const double ink = std::max(metrics.tightBoundingRect(text()).width(),
                                metrics.tightBoundingRect(QStringLiteral("00")).width());
    if (ink > content.width() && content.width() > 0) {
        const double ratio = content.width() / ink;
        if (numberFont.pointSizeF() > 0)
            numberFont.setPointSizeF(numberFont.pointSizeF() * ratio);
        else if (numberFont.pixelSize() > 0)
            numberFont.setPixelSize(std::max(1, static_cast<int>(numberFont.pixelSize() * ratio)));
    }
    painter.setFont(numberFont);
    painter.drawText(content, Qt::AlignCenter, text());
    // A number is no disc: in a column narrower than the mark's rounding the mark keeps square
    // enough corners to stay off it.
    const double radius = std::clamp(content.width() / 2 - 1, 0.0, 6.0);
    paintFocusMark(painter, *this, QRectF(rect()), radius);
}

void CalendarDayButton::keyPressEvent(QKeyEvent* event) {
    if (!pressedByKey(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace velmora::detail
