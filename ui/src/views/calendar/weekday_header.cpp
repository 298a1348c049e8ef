#include "views/calendar/weekday_header.hpp"

#include "platform/font_spec.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/calendar/calendar_text.hpp"
#include "views/calendar/centred_label.hpp"

#include <QHBoxLayout>

namespace velmora::detail {

TavrinWeekdayHeader::TavrinWeekdayHeader(const std::string& locale, const std::string& identifier,
                                         const QColor& color, double textScale, QWidget* parent)
    : QWidget(parent), symbols_(weekdaySymbolsMondayFirst(locale)) {
    setObjectName(toQString(identifier));
    auto* row = makeQtChild<QHBoxLayout>(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const QFont font =
        toQFont(systemFontSpec(VelmoraTextStyle::caption2, VelmoraFontWeight::semibold, textScale));
    for (std::size_t index = 0; index < symbols_.size(); ++index) {
        // Shown as given: a name is never looked up as a text key. A name wider than its column
        // (a narrow bubble at a large text size) wraps inside it rather than running into the
        // next one.
        auto* name = makeQtChild<CentredLabel>();
        name->setText(displayText(toQString(symbols_[index]), TextForm::line));
        name->setObjectName(toQString(identifier + "." + std::to_string(index)));
        name->setAccessibleName(accessibleText(toQString(symbols_[index])));
        name->setFont(font);
        name->setMinimumHeight(24);
        // Every column takes an equal share of the row, as the days under it do.
        name->setMinimumWidth(0);
        name->setSizePolicy(heightForWidthPolicy(QSizePolicy::Ignored));
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, color);
        name->setPalette(palette);
        row->addWidget(name, 1);
    }
}

} // namespace velmora::detail
