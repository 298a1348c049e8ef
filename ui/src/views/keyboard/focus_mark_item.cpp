/*
 * A layout item that makes a box layout size and place a control by its visible shape, meaning its
 * bounds less `reach`. Size hints and limits are shrunk by the reach. When placed, the shape is
 * grown back out by as much of the reach as the parent's rect allows. `applied_` records the
 * margins really added, so `geometry()` reports the shape. `insertFocusMarkItem` swaps the plain
 * item a layout makes for this one, keeping its index and stretch.
 */
#include "views/keyboard/focus_mark_item.hpp"

#include "platform/qt_child.hpp"

#include <QBoxLayout>
#include <QStyle>
#include <QWidget>
#include <QWidgetItem>

#include <algorithm>
#include <memory>

namespace velmora::detail {

namespace {

// Clamped at zero: a hint 6 wide with a reach of 4 on each side gives 0, not -2.
QSize less(const QSize& size, const QMargins& m) {
    return {std::max(0, size.width() - m.left() - m.right()),
            std::max(0, size.height() - m.top() - m.bottom())};
}

QSize lessBounded(const QSize& size, const QMargins& m) {
    // An unbounded maximum stays unbounded.
    const QSize smaller = less(size, m);
    return {size.width() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : smaller.width(),
            size.height() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : smaller.height()};
}

class FocusMarkItem final : public QWidgetItem {
public:
    FocusMarkItem(QWidget& control, const QMargins& reach) : QWidgetItem(&control), reach_(reach) {}

    QSize sizeHint() const override { return less(QWidgetItem::sizeHint(), reach_); }
    QSize minimumSize() const override { return less(QWidgetItem::minimumSize(), reach_); }
    QSize maximumSize() const override { return lessBounded(QWidgetItem::maximumSize(), reach_); }

    int heightForWidth(int width) const override {
        // The layout asks by the shape's width, but the control answers by its bounds. With a
        // reach of 4 on each side, width 100 asks about 108, and a reply of 40 becomes 32; a
        // negative reply means no height-for-width and passes through.
        const int height = QWidgetItem::heightForWidth(width + reach_.left() + reach_.right());
        return height < 0 ? height : std::max(0, height - reach_.top() - reach_.bottom());
    }
    int minimumHeightForWidth(int width) const override {
        const int height =
            QWidgetItem::minimumHeightForWidth(width + reach_.left() + reach_.right());
        return height < 0 ? height : std::max(0, height - reach_.top() - reach_.bottom());
    }

    void setGeometry(const QRect& rect) override {
        if (isEmpty())
            return;
        // Placed as a widget item places its widget, in the shape's terms (the base class would
        // size the bounds by the shape's limits).
        QSize size = rect.size().boundedTo(maximumSize());
        const Qt::Alignment align = alignment();
        if (align & Qt::AlignHorizontal_Mask)
            size.setWidth(std::min(size.width(), sizeHint().width()));
        if (align & Qt::AlignVertical_Mask)
            size.setHeight(std::min(size.height(), hasHeightForWidth()
                                                       ? heightForWidth(size.width())
                                                       : sizeHint().height()));
        int x = rect.x();
        int y = rect.y();
        if (align & Qt::AlignRight)
            x += rect.width() - size.width();
        else if (!(align & Qt::AlignLeft))
            x += (rect.width() - size.width()) / 2;
        if (align & Qt::AlignBottom)
            y += rect.height() - size.height();
        else if (!(align & Qt::AlignTop))
            y += (rect.height() - size.height()) / 2;
        // Mirrors the placement within the cell for right-to-left layouts.
        const QRect shape =
            QStyle::visualRect(widget()->layoutDirection(), rect, QRect(QPoint(x, y), size));
        // Out by the reach, as far as the parent goes.
        QMargins out = reach_;
        if (const QWidget* parent = widget()->parentWidget()) {
            const QRect room = parent->rect();
            // Each side reaches only as far as the parent's edge, between 0 and the reach: a shape
            // 2 pixels from the parent's left edge gets a left margin of 2.
            out.setLeft(std::clamp(shape.left() - room.left(), 0, reach_.left()));
            out.setTop(std::clamp(shape.top() - room.top(), 0, reach_.top()));
            out.setRight(std::clamp(room.right() - shape.right(), 0, reach_.right()));
            out.setBottom(std::clamp(room.bottom() - shape.bottom(), 0, reach_.bottom()));
        }
        // Kept so `geometry()` removes what was really added, not the full reach.
        applied_ = out;
        widget()->setGeometry(shape.marginsAdded(out));
    }
    QRect geometry() const override { return widget()->geometry().marginsRemoved(applied_); }

private:
    QMargins reach_;
    QMargins applied_;
};

} // namespace

QLayoutItem* focusMarkItem(QWidget& control, const QMargins& reach) {
    return makeQtChild<FocusMarkItem>(control, reach); // owned by the layout it is added to
}

void insertFocusMarkItem(QBoxLayout& layout, int index, QWidget& control, int stretch,
                         const QMargins& reach) {
    // Inserted as a widget first, so the layout takes the control in as its own; then laid out
    // by its shape.
    layout.insertWidget(index, &control, stretch);
    // A negative index appended the control, so its item is the last one.
    const int at = index < 0 ? layout.count() - 1 : index;
    // Taking the item and letting it be destroyed removes only the plain item; the control stays
    // in the parent.
    std::unique_ptr<QLayoutItem> plain(layout.takeAt(at));
    layout.insertItem(at, focusMarkItem(control, reach));
    // `insertItem` takes no stretch, so the one given is set again.
    layout.setStretch(at, stretch);
}

void addFocusMarkItem(QBoxLayout& layout, QWidget& control, int stretch, const QMargins& reach) {
    insertFocusMarkItem(layout, -1, control, stretch, reach);
}

} // namespace velmora::detail
