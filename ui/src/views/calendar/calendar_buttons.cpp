#include "views/calendar/calendar_buttons.hpp"

#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/content_symbol.hpp"
#include "views/shared/fitted_font.hpp"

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

void CalendarDayButton::setNumberRoom(double width) {
    if (width == numberRoom_)
        return;
    numberRoom_ = width;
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
    // Inside the mark's room, whole: a narrow column at a large text size sets the numbers a
    // little smaller rather than into the room or cut.
    const QRectF content = focusMarkContent(QRectF(rect()));
    QFont shown = font();
    // Every day of the month at one size: as if each number had two digits, in the narrowest
    // day's room (columns differ by a pixel where the row does not divide evenly).
    const double room = numberRoom_ > 0 ? std::min(numberRoom_, content.width()) : content.width();
    const QFontMetricsF metrics(shown);
    const double wide = std::max(metrics.horizontalAdvance(text()),
                                 metrics.horizontalAdvance(QStringLiteral("00")));
    // Never below the smallest type a visitor reads: a column narrower than two digits there
    // lets them reach into the mark's room.
    const double size = pixelSizeOf(shown);
    if (wide > room && room > 0 && size > kSmallestFittedPixelSize)
        shown = fontAtPixelSize(shown, std::max(kSmallestFittedPixelSize, size * room / wide));
    painter.setFont(shown);
    painter.drawText(content, Qt::AlignCenter, text());
    // A cell narrow enough for its corners to meet would have its mark drawn round, over the
    // number's square: the corners stay tighter there.
    const double corner = std::min(6.0, std::min(content.width(), content.height()) / 2 - 1);
    paintFocusMark(painter, *this, QRectF(rect()), std::max(0.0, corner));
}

void CalendarDayButton::keyPressEvent(QKeyEvent* event) {
    if (!pressedByKey(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace velmora::detail
