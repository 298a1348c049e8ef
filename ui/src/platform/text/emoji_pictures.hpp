#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <chrono>

class QPainter;
class QWidget;

namespace velmora::detail {

/// Pictures of emoji, each drawn once for the process per emoji, font, colour and pixel ratio and
/// then painted like an image. Qt keeps no glyph of a scaled colour bitmap font: it decodes an
/// emoji's bitmap each time it shapes or draws one, which costs a text of emoji a fraction of a
/// millisecond per emoji at every layout and every paint.
///
/// Making pictures has a budget per moment: a screen showing hundreds of emoji it has not drawn
/// before shows those it has time for, and the widgets that could not have theirs are repainted
/// a moment later, until every emoji in view is drawn. A widget rendered into an image (a grab)
/// gets every picture at once: it is drawn once, not shown. The GUI thread's only.
class EmojiPictures {
public:
    /// How one text draws its emoji: made once per paint of the text.
    struct Style {
        /// The text's font, with the emoji font first.
        QFont font;
        QColor color;
        double pixelRatio = 1;
        double cell = 0;
        /// What the pictures of this style are kept under, before the emoji itself.
        QString key;
    };

    static EmojiPictures& instance();

    /// The width an emoji takes in `font`: the advance of a colour emoji, measured once per
    /// font, in whole pixels.
    double cellWidth(const QFont& font);
    Style style(const QFont& font, const QColor& color, double pixelRatio);
    /// Paints `sequence` in the cell whose left edge is at `x` on the line whose baseline is at
    /// `baseline`. False when its picture is not made yet because the moment's budget is spent:
    /// the widget the painter paints, if any, is repainted soon.
    bool paint(QPainter& painter, double x, double baseline, QStringView sequence,
               const Style& style);

    /// Pictures made since the process started (for tests and measurements).
    int made() const noexcept { return made_; }
    /// True while a painter was refused a picture and its widget waits to be repainted.
    bool waiting() const noexcept { return !waiting_.isEmpty(); }

private:
    EmojiPictures() = default;
    static QImage make(QStringView sequence, const Style& style);
    /// `font` drawing emoji from the system's emoji font first, so that a sequence the text's
    /// font would draw in pieces from several fonts (a toned hand, a family) is drawn whole.
    QFont pictureFont(const QFont& font);
    bool mayMake(QPainter& painter);
    void repaintLater(QPainter& painter);

    QHash<QString, QImage> pictures_;
    QHash<QString, double> cells_;
    QString emojiFamily_;
    int made_ = 0;
    std::chrono::steady_clock::time_point moment_;
    std::chrono::steady_clock::duration spent_{};
    QList<QPointer<QWidget>> waiting_;
    bool repaintArmed_ = false;
};

} // namespace velmora::detail
