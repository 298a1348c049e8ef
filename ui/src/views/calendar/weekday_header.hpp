#pragma once

#include <QColor>
#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;

namespace velmora::detail {

/// The row of short weekday names over a Monday-first month grid, one equal column per name.
/// The row carries `identifier`; name i carries "<identifier>.<i>" and is announced as itself.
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

private:
    QHBoxLayout* row_;
    std::vector<std::string> symbols_;
};

} // namespace velmora::detail
