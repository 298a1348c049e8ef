/*
 * Lays out three widgets in a month header: it owns one QWidgetItemV2 per widget and answers Qt's
 * layout queries from them. titleOwnRow decides, for a given width, whether the title shares the
 * chevrons' row or sits on its own row above them. heightForWidth and setGeometry both ask it, so
 * the height reported for a width always matches the placement done at that width. Spacing comes
 * from this layout's own spacing or, when that is unset, from the enclosing layout's.
 */
#include "views/calendar/month_header_layout.hpp"

#include "views/calendar/centred_label.hpp"
#include "views/shared/fitted_font.hpp"

#include <QStyle>
#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace velmora::detail {

MonthHeaderLayout::MonthHeaderLayout(QWidget& previous, CentredLabel& title, QWidget& next)
    : title_(title), items_{std::make_unique<QWidgetItemV2>(&previous),
                            std::make_unique<QWidgetItemV2>(&title),
                            std::make_unique<QWidgetItemV2>(&next)} {
    // Margins are zero so that between() and setGeometry can measure from the rectangle's edges
    // directly.
    setContentsMargins(0, 0, 0, 0);
}

MonthHeaderLayout::~MonthHeaderLayout() = default;

int MonthHeaderLayout::gap() const {
    // As a row inside the grid's stack is spaced: by the stack's spacing.
    if (spacing() >= 0)
        return spacing();
    // A negative spacing() means unset, so the parent layout's value is used, clamped so it is
    // never below zero.
    if (const auto* outer = qobject_cast<const QLayout*>(parent()))
        return std::max(0, outer->spacing());
    return 0;
}

// For example, a width of 320 with chevrons 44 wide each and a gap of 8 leaves 320 - 88 - 16 =
// 216; the result can be negative when the width is small.
int MonthHeaderLayout::between(int width) const {
    const int chevrons = items_[0]->sizeHint().width() + items_[2]->sizeHint().width();
    return width - chevrons - 2 * gap();
}

bool MonthHeaderLayout::titleOwnRow(int width) const {
    // The label keeps a pixel either side for its glyphs' ink.
    return !title_.text().isEmpty() && !wordsFit(title_.text(), title_.font(), between(width) - 2);
}

// Taking ownership and dropping it at once deletes any item Qt hands over.
void MonthHeaderLayout::addItem(QLayoutItem* item) {
    // The three parts are given at construction; nothing else is laid out here.
    std::unique_ptr<QLayoutItem> refused(item);
}

// takeAt leaves an empty slot, so only the slots that still hold an item are counted.
int MonthHeaderLayout::count() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(),
                                          [](const auto& item) { return item != nullptr; }));
}

// Indices run over the remaining items only: once the previous chevron is taken, index 0 is the
// title.
QLayoutItem* MonthHeaderLayout::itemAt(int index) const {
    int seen = 0;
    for (const auto& item : items_)
        if (item && seen++ == index)
            return item.get();
    return nullptr;
}

QLayoutItem* MonthHeaderLayout::takeAt(int index) {
    int seen = 0;
    for (auto& item : items_)
        if (item && seen++ == index)
            return item.release();
    return nullptr;
}

QSize MonthHeaderLayout::sizeHint() const {
    const QSize title = items_[1] ? items_[1]->sizeHint() : QSize();
    // 44 stands in for each chevron's width here, not the chevrons' own size hints; the height is
    // never below 44.
    const int chevrons = 2 * 44 + 2 * gap();
    return {chevrons + title.width(), std::max(44, title.height())};
}

QSize MonthHeaderLayout::minimumSize() const {
    return {2 * 44 + 2 * gap(), 44};
}

// With the title on its own row, the height is the title's height at the full width plus one gap
// plus 44; for example, 40 + 8 + 44 = 92.
int MonthHeaderLayout::heightForWidth(int width) const {
    if (!items_[1])
        return 44;
    if (titleOwnRow(width))
        return items_[1]->heightForWidth(width) + gap() + 44;
    return std::max(44, items_[1]->heightForWidth(std::max(0, between(width))));
}

void MonthHeaderLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // Placement needs all three items; once any of them has been taken, nothing is moved.
    if (!items_[0] || !items_[1] || !items_[2])
        return;
    const Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    const auto place = [&](QLayoutItem& item, const QRect& logical) {
        // visualRect mirrors each logical rectangle inside rect for right-to-left, so the previous
        // chevron ends up at the right edge.
        item.setGeometry(QStyle::visualRect(direction, rect, logical));
    };
    const QSize previous = items_[0]->sizeHint();
    const QSize next = items_[2]->sizeHint();
    int row = rect.y();
    int rowHeight = rect.height();
    if (titleOwnRow(rect.width())) {
        const int title = items_[1]->heightForWidth(rect.width());
        place(*items_[1], QRect(rect.x(), rect.y(), rect.width(), title));
        row = rect.y() + title + gap();
        // The chevrons' row is whatever height remains below the title, clamped at zero.
        rowHeight = std::max(0, rect.bottom() + 1 - row);
    } else {
        place(*items_[1], QRect(rect.x() + previous.width() + gap(), rect.y(),
                                std::max(0, between(rect.width())), rect.height()));
    }
    // The chevrons keep their size, centred on their row's height.
    place(*items_[0], QRect(rect.x(), row + (rowHeight - previous.height()) / 2, previous.width(),
                            previous.height()));
    // rect.right() + 1 is the first column past rect, so the next chevron ends exactly at the
    // rectangle's edge.
    place(*items_[2], QRect(rect.right() + 1 - next.width(), row + (rowHeight - next.height()) / 2,
                            next.width(), next.height()));
}

} // namespace velmora::detail
