#pragma once

#include <QFont>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QRectF;
class QTextLayout;

namespace velmora::detail {

/// One line of text whose decimal digits all take the width of the font's widest digit, so
/// that amounts stacked one above the other keep their digits in columns. The font's own digits
/// are kept; each takes the room of the widest. The text's own direction decides the order of
/// its runs.
class TabularDigitsLine {
public:
    TabularDigitsLine(const QString& text, const QFont& font);
    ~TabularDigitsLine();
    TabularDigitsLine(const TabularDigitsLine&) = delete;
    TabularDigitsLine& operator=(const TabularDigitsLine&) = delete;

    /// The line's advance.
    double width() const;
    /// Paints the line in `box`, at its left edge and centred on its height.
    void paint(QPainter& painter, const QRectF& box) const;
    /// Where each digit's cell starts and how wide it is, in the line's coordinates (for tests).
    std::vector<std::pair<double, double>> digitCells() const;

private:
    std::unique_ptr<QTextLayout> layout_;
};

} // namespace velmora::detail
