#pragma once

#include "platform/text/text_block.hpp"
#include "views/shared/line_height_text_model.hpp"

#include <QWidget>

namespace velmora::detail {

/// Multi-line text in which every line is exactly `lineHeight` high, wrapped at
/// `preferredMaxWidth` (or the widget's width when narrower). The identifier is given once, at
/// creation; later models change the text, font, colour and metrics. Its lines start from the
/// leading edge of its layout; a word wider than a line takes smaller type first (see
/// `fittedFont`). A text longer than any a person writes is cut (see
/// `text_bounds::titleCharacters`); the accessible name is the whole text.
class VelmoraLineHeightText final : public QWidget {
public:
    VelmoraLineHeightText(const LineHeightTextModel& model, const QFont& font,
                          QWidget* parent = nullptr);
    void apply(const LineHeightTextModel& model, const QFont& font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    int lineCount() const;
    /// How far the last line's descenders may hang below its line, where the lines are lower
    /// than the font's: the widget is that much taller than its lines, and a layout that places
    /// it above a margin may take that from the margin.
    int overhang() const noexcept { return overhang_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double wrapWidth(double width) const;
    /// Lays the lines out `wrap` wide, in smaller type where a word would not fit.
    QSizeF layOut(double wrap) const;
    void setBlockFont(const QFont& font) const;
    int withOverhang(double linesHeight) const;
    LineHeightTextModel model_;
    mutable TextBlock block_;
    QFont font_;
    double widestWord_ = 0;
    int overhang_ = 0;
};

} // namespace velmora::detail
