#pragma once

#include <QColor>
#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;

namespace velmora::detail {

/// The row of short weekday names over a Monday-first month grid, one equal column per name;
/// where one of them is wider than its column, the row shows the locale's narrow names (often
/// initials). The row carries `identifier`; name i carries "<identifier>.<i>" and is announced
/// as its short name.
class TavrinWeekdayHeader final : public QWidget {
    Q_OBJECT

public:
    TavrinWeekdayHeader(const std::string& locale, const std::string& identifier,
                        const QColor& color, double textScale, QWidget* parent = nullptr);

    /// Shows the names of `locale` in `color` at `textScale` under `identifier`, updating the
    /// names it has.
    void apply(const std::string& locale, const std::string& identifier, const QColor& color,
               double textScale);

    /// The names shown, in order.
    const std::vector<std::string>& symbols() const noexcept { return symbols_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Every column shows its narrow name where one short name does not fit its column, so
    /// that the row reads alike.
    void chooseForms();

    QHBoxLayout* row_;
    std::vector<std::string> symbols_;
};

} // namespace velmora::detail
