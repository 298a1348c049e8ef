#pragma once

#include <QLabel>
#include <QRectF>

#include <optional>
#include <vector>

class QTextLayout;

namespace velmora::detail {

/// A calendar's short text in a room of its own, such as the month title between its chevrons or
/// a weekday name over its column: plain text in lines whose glyphs are centred in the label's
/// width and, as a block, in its height. It takes one line where its glyphs fit, and otherwise
/// wraps at word boundaries; a word wider than the room a narrow bubble or a large text size
/// leaves takes smaller type (see `fittedFont`), and only past the smallest breaks inside, so that
/// the whole text always shows. A text with a narrow
/// form (a weekday's initial) shows that form instead where the text does not fit on one line.
/// It asks for one line of its width and its height follows the width it is given.
class CentredLabel final : public QLabel {
    Q_OBJECT

public:
    explicit CentredLabel(QWidget* parent = nullptr);

    /// The shorter form shown where the text does not fit on one line; none when empty. The
    /// accessible name is left to the caller.
    void setNarrowText(const QString& narrow);
    /// Shows the narrow form even where the text fits, as its neighbours do.
    void setShowsNarrow(bool narrow);
    /// Whether the text's glyphs fit `width` on one line.
    bool textFits(int width) const;
    /// What the label shows at `width`: its text, or its narrow form.
    QString shownText(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    /// The type the text shows in, shared with the labels that stand beside it (a row of weekday
    /// names); none to fit the label's own text alone.
    void setGroupFont(const std::optional<QFont>& font);
    /// The type the text shows in at `width`: the group's, else the label's font shrunk where a
    /// word would not fit.
    QFont fontAt(int width) const;

    /// Where the text's lines are painted at the label's current size, in its own coordinates:
    /// one rectangle a line, the box its glyphs cover.
    std::vector<QRectF> paintedLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Lays the text out at the label's width; returns where the block's top is painted.
    double layOutToPaint(QTextLayout& layout) const;

    QString narrow_;
    bool showsNarrow_ = false;
    std::optional<QFont> groupFont_;
};

} // namespace velmora::detail
