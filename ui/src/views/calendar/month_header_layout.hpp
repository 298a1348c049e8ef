#pragma once

#include <QLayout>

#include <array>
#include <memory>

namespace velmora::detail {

class CentredLabel;

/// The header of a month grid: the previous-month chevron, the title and the next-month chevron
/// in one row, the title between them taking what is left. Where a word of the title would not
/// fit there, the title takes a row of its own above the chevrons, the whole width, before its
/// type shrinks. Its height for a width follows whichever of the two that width gives. Spaced
/// as the layout it is in.
class MonthHeaderLayout final : public QLayout {
public:
    MonthHeaderLayout(QWidget& previous, CentredLabel& title, QWidget& next);
    ~MonthHeaderLayout() override;
    MonthHeaderLayout(const MonthHeaderLayout&) = delete;
    MonthHeaderLayout& operator=(const MonthHeaderLayout&) = delete;

    /// Whether the title takes a row of its own at `width`.
    bool titleOwnRow(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int gap() const;
    /// The title's room between the chevrons at `width`.
    int between(int width) const;

    CentredLabel& title_;
    /// Previous, title, next.
    std::array<std::unique_ptr<QLayoutItem>, 3> items_;
};

} // namespace velmora::detail
