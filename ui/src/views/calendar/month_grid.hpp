#pragma once

// moc cannot parse the standard library headers the calendar types bring in.
#ifndef Q_MOC_RUN
#include "views/calendar/calendar_day_model.hpp"
#endif

#include <QColor>
#include <QWidget>

#include <functional>
#include <span>
#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora::detail {

class CalendarDayButton;
class KeptFocus;
class MonthChevronButton;
class CentredLabel;
class TavrinWeekdayHeader;

/// What a month grid shows: the month's title between its two chevrons, and its weeks.
struct MonthGridContent {
    const std::string& title;
    const std::string& previousLabel;
    const std::string& nextLabel;
    /// Weeks of 7 cells, Monday first.
    std::span<const std::vector<CalendarDayModel>> weeks;
    bool monthButtonsEnabled = true;
};

/// How a month grid is drawn and named.
struct MonthGridLook {
    /// The weekday names' language.
    std::string locale;
    /// The title is "<identifier>.title", the weekday row "<identifier>.weekdays".
    std::string identifier;
    /// The title, the chevrons and the days that can be picked.
    QColor text;
    /// The days that cannot be picked.
    QColor unavailableDay;
    QColor weekdays;
    double textScale = 1;
    /// Between the header, the weekday names and the weeks.
    int spacing = 8;
    /// Whether assistive technology meets the title as a heading (else as plain text).
    bool titleIsHeading = false;
    friend bool operator==(const MonthGridLook&, const MonthGridLook&) = default;
};

/// A month grid: a header row of the previous-month chevron, the centred title (wrapped whole
/// between words when it does not fit on one line) and the next-month chevron; the weekday names;
/// then one row a week, every cell an equal column at least 44 points high. Where a word of the
/// title would not fit between the chevrons (a long month name in a narrow bubble), the title
/// takes a row of its own above them, the grid's whole width, before its type shrinks. Showing
/// another month or state updates the controls it has, so the keyboard stays on the chevron or day
/// the visitor pressed; cells are added or removed only where the weeks' shape differs.
class MonthGridView final : public QWidget {
    Q_OBJECT

public:
    explicit MonthGridView(QWidget* parent = nullptr);

    /// Shows `content`. A control that loses the keyboard by being disabled or removed hands it
    /// to `focus`.
    void apply(const MonthGridContent& content, const MonthGridLook& look, KeptFocus& focus);

    MonthChevronButton* previous() const noexcept { return previous_; }
    MonthChevronButton* next() const noexcept { return next_; }
    /// The dated cells, in order; empty cells have none.
    std::vector<CalendarDayButton*> days() const;

    /// A chevron was clicked: -1 for the previous month, 1 for the next.
    std::function<void(int)> onPage;
    /// A day was clicked.
    std::function<void(const TavrinDateValue&)> onPick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Sizes every day's number for the narrowest day's room.
    void matchNumbers();
    void applyWeek(std::size_t index, const std::vector<CalendarDayModel>& week, KeptFocus& focus);
    QWidget* makeCell(const CalendarDayModel& day);

    QVBoxLayout* stack_;
    MonthChevronButton* previous_;
    CentredLabel* title_;
    MonthChevronButton* next_;
    TavrinWeekdayHeader* weekdays_ = nullptr;
    MonthGridLook look_;
    QFont dayFont_;
    std::vector<QHBoxLayout*> rows_;
};

} // namespace velmora::detail
