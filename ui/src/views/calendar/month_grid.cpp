/*
 * Shows one month as a stack: the header row, the weekday names, then one row of cells per week.
 * The constructor builds only the header. The first `apply` adds the weekday row after it, and the
 * week rows come after that, so that order holds in the stack. Each later `apply` reuses the
 * controls already there, only adding, replacing or destroying cells whose kind or count changed.
 * Any control that leaves is first released from `KeptFocus`, and the keyboard order is rebuilt
 * afterwards. Day clicks and chevron clicks reach the owner only through `onPick` and `onPage`,
 * when these are set.
 */
#include "views/calendar/month_grid.hpp"

#include "platform/font_spec.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/calendar/calendar_buttons.hpp"
#include "views/calendar/centred_label.hpp"
#include "views/calendar/month_header_layout.hpp"
#include "views/calendar/weekday_header.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/shared/one_element.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace velmora::detail {

MonthGridView::MonthGridView(QWidget* parent)
    : QWidget(parent), stack_(makeQtChild<QVBoxLayout>(this)),
      previous_(makeQtChild<MonthChevronButton>(false, this)),
      title_(makeQtChild<CentredLabel>(this)), next_(makeQtChild<MonthChevronButton>(true, this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    setFocusRole(*previous_, "month.previous");
    setFocusRole(*next_, "month.next");
    // The header goes in first, so that it stays above the weekday row and the weeks added by
    // `apply`.
    stack_->addLayout(makeQtChild<MonthHeaderLayout>(*previous_, *title_, *next_));
    connect(previous_, &QAbstractButton::clicked, this, [this] {
        if (onPage)
            onPage(-1);
    });
    connect(next_, &QAbstractButton::clicked, this, [this] {
        if (onPage)
            onPage(1);
    });
}

void MonthGridView::apply(const MonthGridContent& content, const MonthGridLook& look,
                          KeptFocus& focus) {
    // True on the first call, when there is no weekday row yet, or when the look has changed.
    // Fonts, palette, names and the weekday row are rebuilt only then, while texts and enabled
    // states are set on every call.
    const bool restyled = !weekdays_ || look != look_;
    look_ = look;
    stack_->setSpacing(look.spacing);
    previous_->setLook(toQString(content.previousLabel), look.text);
    next_->setLook(toQString(content.nextLabel), look.text);
    // Enabled through `focus`, so a chevron that held the keyboard hands it on when it is
    // disabled.
    focus.setEnabled(*previous_, content.monthButtonsEnabled);
    focus.setEnabled(*next_, content.monthButtonsEnabled);
    title_->setText(displayText(toQString(content.title), TextForm::line));
    title_->setAccessibleName(accessibleText(toQString(content.title)));
    if (restyled) {
        title_->setObjectName(toQString(look.identifier + ".title"));
        if (look.titleIsHeading)
            readAsOneElement(*title_, QAccessible::Heading);
        title_->setFont(toQFont(systemFontSpec(VelmoraTextStyle::subheadline,
                                               VelmoraFontWeight::semibold, look.textScale)));
        QPalette titlePalette = title_->palette();
        titlePalette.setColor(QPalette::WindowText, look.text);
        title_->setPalette(titlePalette);
        dayFont_ =
            toQFont(systemFontSpec(VelmoraTextStyle::footnote, std::nullopt, look.textScale));
        if (weekdays_) {
            weekdays_->apply(look.locale, look.identifier + ".weekdays", look.weekdays,
                             look.textScale);
        } else {
            weekdays_ = makeQtChild<TavrinWeekdayHeader>(look.locale, look.identifier + ".weekdays",
                                                         look.weekdays, look.textScale, this);
            stack_->addWidget(weekdays_);
        }
    }

    // The weeks are applied in index order, since `applyWeek` adds a row only for the index one
    // past the last.
    for (std::size_t index = 0; index < content.weeks.size(); ++index)
        applyWeek(index, content.weeks[index], focus);
    // Weeks the month no longer has.
    while (rows_.size() > content.weeks.size()) {
        // The row is taken out of the stack and owned here, so it is deleted at the end of this
        // pass. Its cells are released from `focus` before they are destroyed.
        std::unique_ptr<QLayout> row(rows_.back());
        rows_.pop_back();
        stack_->removeItem(row.get());
        while (std::unique_ptr<QLayoutItem> item{row->takeAt(0)})
            if (QWidget* cell = item->widget()) {
                focus.release(*cell);
                destroyQtChild(cell);
            }
    }

    // Run after the cells have changed, so that new and reused buttons share one number size.
    matchNumbers();
    // The keyboard walks the grid as it is drawn, whichever cells are newer.
    std::vector<QWidget*> order{previous_, next_};
    for (auto* day : days())
        order.push_back(day);
    // Chevrons come first, then the days row by row, left to right.
    KeptFocus::order(order);
}

void MonthGridView::applyWeek(std::size_t index, const std::vector<CalendarDayModel>& week,
                              KeptFocus& focus) {
    if (index == rows_.size()) {
        auto* row = makeQtChild<QHBoxLayout>();
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        stack_->addLayout(row);
        rows_.push_back(row);
    }
    QHBoxLayout& row = *rows_[index];
    for (std::size_t column = 0; column < week.size(); ++column) {
        const auto& day = week[column];
        const int at = static_cast<int>(column);
        QWidget* cell = at < row.count() ? row.itemAt(at)->widget() : nullptr;
        auto* button = qobject_cast<CalendarDayButton*>(cell);
        // A cell is reused when its kind matches the model: a day button for a dated cell, a plain
        // widget for an empty one. An empty cell that is reused needs no update.
        if (cell && (button != nullptr) == day.date.has_value()) {
            if (button) {
                // A day picked waits for the action, disabled, with the keyboard held for it.
                focus.setEnabled(*button, day.enabled);
                button->setDay(day, day.enabled ? look_.text : look_.unavailableDay);
                button->setFont(dayFont_);
            }
            continue;
        }
        // A dated cell where an empty one was, or the other way round.
        QWidget* replacement = makeCell(day);
        if (cell) {
            focus.release(*cell);
            // `replaceWidget` keeps the column's place in the row, and the old cell is released
            // before it is destroyed.
            row.replaceWidget(cell, replacement);
            destroyQtChild(cell);
        } else {
            // A stretch of 1 for every cell gives the seven cells equal columns.
            row.addWidget(replacement, 1);
        }
    }
    // Trailing cells beyond this week's length are removed, for example when a week shrinks from 7
    // cells to 5.
    while (row.count() > static_cast<int>(week.size())) {
        std::unique_ptr<QLayoutItem> item{row.takeAt(row.count() - 1)};
        if (QWidget* cell = item->widget()) {
            focus.release(*cell);
            destroyQtChild(cell);
        }
    }
}

QWidget* MonthGridView::makeCell(const CalendarDayModel& day) {
    if (!day.date) {
        auto* empty = makeQtChild<QWidget>(this);
        // A placeholder the height of a day button that takes no width of its own, only its
        // stretch share.
        empty->setMinimumHeight(44);
        empty->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return empty;
    }
    auto* button = makeQtChild<CalendarDayButton>(this);
    button->setDay(day, day.enabled ? look_.text : look_.unavailableDay);
    button->setFont(dayFont_);
    // Every button's resize reaches `eventFilter`, which sizes the numbers again.
    button->installEventFilter(this);
    // The button is kept across months, so the date is read when it is clicked, not when the
    // lambda was made.
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // The day as the button shows it now, whatever month it was made for.
        if (onPick && button->day().date)
            onPick(*button->day().date);
    });
    return button;
}

bool MonthGridView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        matchNumbers();
    return QWidget::eventFilter(watched, event);
}

void MonthGridView::matchNumbers() {
    const auto buttons = days();
    // Zero stands for no room found yet. For buttons with rooms of 30, 28 and 32, every number is
    // sized for 28. With no buttons, nothing is set.
    double narrowest = 0;
    for (const auto* day : buttons) {
        const double room = focusMarkContent(QRectF(day->rect())).width();
        narrowest = narrowest > 0 ? std::min(narrowest, room) : room;
    }
    for (auto* day : buttons)
        day->setNumberRoom(narrowest);
}

// Scans the rows in order and skips the empty cells, which are not `CalendarDayButton`s.
std::vector<CalendarDayButton*> MonthGridView::days() const {
    std::vector<CalendarDayButton*> out;
    for (auto* row : rows_)
        for (int i = 0; i < row->count(); ++i)
            if (auto* button = qobject_cast<CalendarDayButton*>(row->itemAt(i)->widget()))
                out.push_back(button);
    return out;
}

} // namespace velmora::detail
