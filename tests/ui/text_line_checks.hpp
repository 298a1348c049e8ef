#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace velmora::testing {

/// The lines follow one another without a gap or an overlap, cover all of `text`, and none
/// starts inside a grapheme cluster.
inline void expectLinesTileTextAtClusterBoundaries(const std::vector<std::pair<int, int>>& lines,
                                                   const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int expectedStart = 0;
    for (const auto& [start, length] : lines) {
        EXPECT_EQ(start, expectedStart);
        graphemes.setPosition(start);
        EXPECT_TRUE(graphemes.isAtBoundary()) << "line starts inside a cluster at " << start;
        expectedStart = start + length;
    }
    EXPECT_EQ(expectedStart, text.size());
}

/// The horizontal extent of each line of ink in `image` (rows of pixels unlike `empty`, between
/// `from` and `to`), top to bottom.
inline std::vector<std::pair<int, int>> inkLines(const QImage& image, const QColor& empty, int from,
                                                 int to) {
    std::vector<std::pair<int, int>> lines;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        int left = to, right = from - 1;
        for (int x = from; x < to; ++x)
            if (image.pixelColor(x, y) != empty) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right < from) {
            inLine = false;
            continue;
        }
        if (!inLine)
            lines.emplace_back(left, right);
        lines.back() = {std::min(lines.back().first, left), std::max(lines.back().second, right)};
        inLine = true;
    }
    return lines;
}

} // namespace velmora::testing
