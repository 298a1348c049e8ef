/*
 * The calendar editor of one form date field. The constructor lays out a MonthGridView and
 * connects its paging and day-click callbacks. `setValue`, `moveMonth` and `showMonth` change the
 * value or the visible month and ask `redraw_` for a deferred `refresh`. `setLook` refreshes at
 * once. `refresh` rebuilds the model from the value, the visible month and today, hands it to the
 * grid between `focus_.note()` and `focus_.restore()`, and adds or removes the value line to match
 * the model.
 */
#include "views/forms/form_date_field.hpp"

#include "platform/font_spec.hpp"
#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/calendar/calendar_text.hpp"
#include "views/calendar/month_grid.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora::detail {

VelmoraFormDateFieldView::VelmoraFormDateFieldView(std::string fieldId, std::string value,
                                                   std::string locale, const QColor& textColor,
                                                   double textScale, QWidget* parent)
    : QWidget(parent), fieldId_(std::move(fieldId)), value_(std::move(value)),
      locale_(std::move(locale)), textColor_(textColor), textScale_(textScale),
      visibleMonth_(initialVisibleMonth(value_, currentMonth())),
      redraw_(this, [this] { refresh(); }) {
    // With height-for-width set, layouts ask `heightForWidth`, which forwards to the column, so a
    // wrapping value line gets its room.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    layout_ = makeQtChild<QVBoxLayout>(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    grid_ = makeQtChild<MonthGridView>(this);
    // Paging goes through `moveMonth`, which stays put at the ends of the date range.
    grid_->onPage = [this](int count) { moveMonth(count); };
    grid_->onPick = [this](const TavrinDateValue& date) {
        // A click always writes, also on the day already chosen.
        value_ = date.iso();
        // The redraw is only requested, but the owner hears the new ISO value at once, before the
        // grid repaints.
        redraw_.request();
        if (onValueChanged)
            onValueChanged(value_);
    };
    layout_->addWidget(grid_);
    // The first refresh runs directly, so the model and the grid are filled before the constructor
    // returns.
    refresh();
}

void VelmoraFormDateFieldView::setValue(std::string value) {
    // An equal value costs no redraw, so the form writing back the value this field just reported
    // does nothing.
    if (value == value_)
        return;
    value_ = std::move(value);
    redraw_.request();
}

void VelmoraFormDateFieldView::moveMonth(std::int64_t count) {
    const auto moved = movedMonth(visibleMonth_, count);
    // `movedMonth` returns the same month at the range's ends, so paging past them requests no
    // redraw.
    if (moved == visibleMonth_)
        return;
    visibleMonth_ = moved;
    redraw_.request();
}

void VelmoraFormDateFieldView::showMonth(const TavrinDateValue& month) {
    // Moving by zero months brings the date to its month's first day, e.g. 2024-03-17 becomes
    // 2024-03-01, so it compares with `visibleMonth_`.
    const auto first = movedMonth(month, 0);
    if (first == visibleMonth_)
        return;
    visibleMonth_ = first;
    redraw_.request();
}

void VelmoraFormDateFieldView::setLook(const QColor& textColor, double textScale) {
    if (textColor == textColor_ && textScale == textScale_)
        return;
    textColor_ = textColor;
    textScale_ = textScale;
    // A look change refreshes immediately rather than waiting on the scheduler.
    refresh();
}

int VelmoraFormDateFieldView::heightForWidth(int width) const {
    return layout_->totalHeightForWidth(width);
}

void VelmoraFormDateFieldView::refresh() {
    model_ = formDateFieldModel(fieldId_, value_, locale_, visibleMonth_, calendarToday());
    focus_.note();
    QColor secondary = textColor_;
    // Weekdays and the value line use the text colour at 60% of its opacity: opaque text gives
    // alpha 0.6.
    secondary.setAlphaF(secondary.alphaF() * 0.6);
    grid_->apply({model_.title, model_.previousLabel, model_.nextLabel, model_.weeks},
                 {.locale = locale_,
                  .identifier = "velmora.widget.form.calendar",
                  .text = textColor_,
                  .unavailableDay = textColor_,
                  .weekdays = secondary,
                  .textScale = textScale_,
                  .spacing = 6},
                 focus_);

    // The value line exists only while the model has value text: it is made when text appears and
    // removed when the value becomes empty.
    if (model_.valueText && !valueLine_) {
        valueLine_ = makeQtChild<QLabel>(this);
        valueLine_->setTextFormat(Qt::PlainText);
        valueLine_->setWordWrap(true);
        valueLine_->setObjectName("velmora.widget.form.date-value");
        // Under the grid at the leading edge, as the rest of the form, whatever the text's own
        // direction (an ISO date reads left to right).
        keepLeading(*valueLine_);
        layout_->addWidget(valueLine_);
    } else if (!model_.valueText && valueLine_) {
        destroyQtChild(valueLine_);
    }
    if (valueLine_) {
        valueLine_->setFont(
            toQFont(systemFontSpec(VelmoraTextStyle::caption1, std::nullopt, textScale_)));
        QPalette palette = valueLine_->palette();
        palette.setColor(QPalette::WindowText, secondary);
        valueLine_->setPalette(palette);
        valueLine_->setText(displayText(toQString(*model_.valueText), TextForm::line));
    }
    // Restored only after the value line may have been added or removed.
    focus_.restore();
    // The height may have changed (new month rows, value line), so layouts ask again.
    updateGeometry();
}

} // namespace velmora::detail
