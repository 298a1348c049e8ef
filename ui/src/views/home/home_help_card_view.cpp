#include "views/home/home_help_card_view.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/help/help_glyph.hpp"
#include "views/help/help_tap_area.hpp"
#include "views/help/help_text.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/shared/bounded_text_view.hpp"

#include <QBoxLayout>

#include <algorithm>

namespace velmora::detail {

HomeHelpCardView::HomeHelpCardView(HelpActionHandler perform, KeptFocus& focus, QWidget* parent)
    : CardFrame({}, {}, parent), perform_(std::move(perform)), focus_(focus) {
    column_ = stack(this, 10, 0);
    header_.area = makeQtChild<HelpTapArea>(HelpTapArea::Look{}, this);
    header_.title = titleBlock({}, header_.area);
    header_.chevron = makeQtChild<GlyphView>(Glyph::magnifier, QColor(), 20, header_.area);
    header_.area->add(header_.title, 1);
    header_.area->add(header_.chevron);
    header_.area->finish();
    // The header and the rows stand as close as the card sets them; their marks lie in the card's
    // padding and the gaps between them.
    header_.area->keepMarkOutside();
    QObject::connect(header_.area, &QAbstractButton::clicked, this, [this] { run(header_.area); });
    column_->addWidget(header_.area);
}

HomeHelpCardView::Row HomeHelpCardView::makeRow() {
    Row row;
    row.area = makeQtChild<HelpTapArea>(HelpTapArea::Look{}, this);
    row.title = titleBlock({}, row.area);
    row.chevron = makeQtChild<GlyphView>(Glyph::chevronRight, QColor(), 24, row.area);
    row.area->add(row.title, 1);
    row.area->add(row.chevron);
    row.area->finish();
    row.area->keepMarkOutside();
    // Rows carry no identifier; the keyboard knows a row by its place, so that one a reload
    // takes away hands it to the row or control that now stands there.
    setFocusRole(*row.area, QStringLiteral("velmora.widget.home.help-row.%1").arg(rows_.size()));
    QObject::connect(row.area, &QAbstractButton::clicked, this,
                     [this, area = row.area] { run(area); });
    return row;
}

void HomeHelpCardView::run(const QWidget* area) const {
    if (!perform_)
        return;
    // What the row offers when it is pressed, not what it offered when it was made.
    if (area == header_.area) {
        const HelpAction action = header_.action;
        perform_(action);
        return;
    }
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.area == area; });
    if (found != rows_.end()) {
        const HelpAction action = found->action;
        perform_(action);
    }
}

void HomeHelpCardView::apply(const HomeHelpCardModel& model) {
    setColors(model.background, model.border);
    setObjectName(toQString(model.identifier));
    // A container of separate elements: its header reads the title, once.
    column_->setSpacing(static_cast<int>(model.spacing));
    const int inset = static_cast<int>(model.rowSpacing);

    header_.area->setLook(HelpTapArea::Look{model.headerFill, {}, {}, 44});
    header_.area->setObjectName(toQString(model.headerIdentifier));
    header_.area->setAccessibleName(accessibleText(toQString(model.header.text)));
    header_.area->setMargins(inset, 0, inset, 0, inset);
    applyTitle(*header_.title, model.header, toQString(model.header.text));
    header_.chevron->setColor(toQColor(model.header.color));
    header_.action = model.headerAction;

    // Rows are kept by their place: the row with the keyboard keeps it whatever it shows next.
    while (rows_.size() > model.rows.size()) {
        focus_.destroy(rows_.back().area);
        rows_.pop_back();
    }
    while (rows_.size() < model.rows.size()) {
        rows_.push_back(makeRow());
        column_->addWidget(rows_.back().area);
        rows_.back().area->show();
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& shown = model.rows[i];
        auto& row = rows_[i];
        const QString title = toQString(shown.title.text);
        row.area->setLook(HelpTapArea::Look{{}, {}, shown.rule, 44});
        row.area->setAccessibleName(accessibleText(title));
        row.area->setMargins(inset, 0, inset + 4, 0, inset);
        applyTitle(*row.title, shown.title, title);
        row.chevron->setColor(toQColor(shown.chevron));
        row.action = shown.action;
    }
}

std::vector<QWidget*> HomeHelpCardView::controls() const {
    std::vector<QWidget*> controls{header_.area};
    for (const auto& row : rows_)
        controls.push_back(row.area);
    return controls;
}

} // namespace velmora::detail
