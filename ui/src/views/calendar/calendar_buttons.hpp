#pragma once

// moc cannot parse the standard library headers the calendar types bring in.
#ifndef Q_MOC_RUN
#include "views/calendar/calendar_day_model.hpp"
#endif

#include <QAbstractButton>

namespace velmora::detail {

/// A month chevron of a calendar: a 44-point square that takes taps anywhere inside it.
class MonthChevronButton final : public QAbstractButton {
    Q_OBJECT

public:
    /// `forward` points right (the next month), otherwise left.
    explicit MonthChevronButton(bool forward, QWidget* parent = nullptr);
    void setLook(const QString& accessibleName, const QColor& color);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool forward_;
    QColor color_;
};

/// A day of a month grid: its number centred in the column, at least 44 points high, faded
/// and not clickable outside the visible month.
class CalendarDayButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit CalendarDayButton(QWidget* parent = nullptr);
    /// Shows `day` in `color`; its enabled state is the day's.
    void setDay(const CalendarDayModel& day, const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    const CalendarDayModel& day() const noexcept { return day_; }
    /// The width the month's numbers are sized for (the narrowest day's room), so that every
    /// day shows at one size; the button's own room where none is given.
    void setNumberRoom(double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CalendarDayModel day_;
    QColor color_;
    double numberRoom_ = 0;
};

} // namespace velmora::detail
