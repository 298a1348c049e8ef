#include "views/calendar/weekday_header.hpp"

#include "platform/font_spec.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/calendar/calendar_text.hpp"
#include "views/calendar/centred_label.hpp"
#include "views/shared/fitted_font.hpp"

#include <QHBoxLayout>

#include <algorithm>
#include <memory>

namespace velmora::detail {

TavrinWeekdayHeader::TavrinWeekdayHeader(const std::string& locale, const std::string& identifier,
                                         const QColor& color, double textScale, QWidget* parent)
    : QWidget(parent), row_(makeQtChild<QHBoxLayout>(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(2);
    apply(locale, identifier, color, textScale);
}

void TavrinWeekdayHeader::apply(const std::string& locale, const std::string& identifier,
                                const QColor& color, double textScale) {
    symbols_ = weekdaySymbolsMondayFirst(locale);
    const auto narrow = narrowWeekdaySymbolsMondayFirst(locale);
    setObjectName(toQString(identifier));
    const QFont font =
        toQFont(systemFontSpec(VelmoraTextStyle::caption2, VelmoraFontWeight::semibold, textScale));
    const auto count = static_cast<int>(symbols_.size());
    while (row_->count() > count) {
        std::unique_ptr<QLayoutItem> item{row_->takeAt(row_->count() - 1)};
        if (QWidget* name = item->widget())
            destroyQtChild(name);
    }
    for (int index = 0; index < count; ++index) {
        auto* name = index < row_->count()
                         ? static_cast<CentredLabel*>(row_->itemAt(index)->widget())
                         : nullptr;
        if (!name) {
            name = makeQtChild<CentredLabel>();
            name->setMinimumHeight(24);
            // Every column takes an equal share of the row, as the days under it do.
            name->setMinimumWidth(0);
            name->setSizePolicy(heightForWidthPolicy(QSizePolicy::Ignored));
            row_->addWidget(name, 1);
        }
        const QString symbol = toQString(symbols_[static_cast<std::size_t>(index)]);
        // Shown as given: a name is never looked up as a text key. In a row too narrow for a
        // short name (a narrow bubble at a large text size) the narrow form is shown, and the
        // short name still read out.
        name->setText(displayText(symbol, TextForm::line));
        name->setNarrowText(
            narrow.size() == symbols_.size()
                ? displayText(toQString(narrow[static_cast<std::size_t>(index)]), TextForm::line)
                : QString());
        name->setObjectName(toQString(identifier + "." + std::to_string(index)));
        name->setAccessibleName(accessibleText(symbol));
        name->setFont(font);
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, color);
        name->setPalette(palette);
    }
    chooseForms();
}

void TavrinWeekdayHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout has placed the names already.
    chooseForms();
}

void TavrinWeekdayHeader::chooseForms() {
    std::vector<CentredLabel*> names;
    for (int index = 0; index < row_->count(); ++index)
        if (auto* name = static_cast<CentredLabel*>(row_->itemAt(index)->widget()))
            names.push_back(name);
    bool narrow = false;
    int narrowest = -1;
    for (auto* name : names) {
        narrow = narrow || !name->textFits(name->width());
        narrowest = narrowest < 0 ? name->width() : std::min(narrowest, name->width());
    }
    // The names read alike: one form, and one type, fitted to the narrowest column.
    QStringList shown;
    for (auto* name : names) {
        name->setShowsNarrow(narrow);
        shown.push_back(name->shownText(name->width()));
    }
    if (names.empty())
        return;
    const QFont font = fittedFont(shown, names.front()->font(), std::max(1, narrowest) - 2);
    for (auto* name : names)
        name->setGroupFont(font);
}

} // namespace velmora::detail
