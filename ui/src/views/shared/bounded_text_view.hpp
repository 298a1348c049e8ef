#pragma once

#include "platform/text/emoji_stand_ins.hpp"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora::detail {

/// How much of a text from the service is laid out: a bounded prefix, far longer than any a
/// person writes, so that a hostile text cannot stall the layout. The accessible name always
/// reads the whole text.
namespace text_bounds {
/// User-perceived characters of a title, a question, a name or a description: any a person
/// writes is shown whole, on as many lines as it takes.
constexpr int titleCharacters = 1000;
/// User-perceived characters of a body (an answer, a step's prompt): enough for any real
/// paragraph, few enough that a hostile text cannot stall the layout.
constexpr int bodyCharacters = 2000;
/// User-perceived characters of a button label, a form's title or a field's name.
constexpr int labelCharacters = 200;
/// User-perceived characters of a text beside another on one line (an amount).
constexpr int inlineCharacters = 32;
/// UTF-16 units laid out per character of a bound: room for letters with marks, scripts of
/// several code points per letter and emoji sequences, never for thousands per character.
constexpr int unitsPerCharacter = 8;
} // namespace text_bounds

/// What a body shows of `text` (see `displayText`: no controls or escape sequences, no direction
/// reaching past it), cut after `maxCharacters` user-perceived characters (a colour emoji counts
/// as several) or `maxCharacters * text_bounds::unitsPerCharacter` UTF-16 units, ending in an
/// ellipsis when cut; a grapheme of more than a few dozen code points keeps only its first
/// ones. Only a prefix that the bound could keep is looked at, so the cost does not grow with
/// the text.
QString boundedText(std::string_view text, int maxCharacters);
QString boundedText(const QString& text, int maxCharacters);

/// `text` as one line (see `displayText`: line breaks become spaces), bounded as `boundedText`:
/// what a label, a name or a title shows. It may still wrap at the width it is given.
QString boundedLabel(std::string_view text, int maxCharacters);
QString boundedLabel(const QString& text, int maxCharacters);

/// Whether a text keeps its line breaks, or is one line (a name, a title) that only wraps.
enum class TextLines { kept, single };

/// A read-only wrapped text: whole, on as many lines as it takes (`applyWhole`), or on at most
/// `maxLines` lines, the last one elided when more is left (`apply`); line breaks of the text are
/// kept unless it is a single line. A word wider than the view takes smaller type first (see
/// `fittedFont`) and breaks inside only past the smallest. Its lines start from the leading
/// edge (see `alignsRight`). Only a bounded prefix is laid out,
/// so any length costs the same and the view never asks for more width than it is given. Its
/// accessible name is the whole text (see `accessibleText`).
///
/// The prefix is shaped once per text and font; the lines are broken once per width and kept
/// for the last few widths a layout asked about, so size hints, heights for widths and painting
/// never lay the text out again at a width they have seen.
class BoundedTextView final : public QWidget {
    Q_OBJECT

public:
    explicit BoundedTextView(QWidget* parent = nullptr);
    ~BoundedTextView() override;
    void apply(const QString& text, const QFont& font, const QColor& color, int maxLines,
               double lineSpacing = 0, TextLines lines = TextLines::kept);
    /// Shows `text` on as many lines as it takes; only a text longer than `maxCharacters`
    /// user-perceived characters is cut, ending in an ellipsis.
    void applyWhole(const QString& text, const QFont& font, const QColor& color, int maxCharacters,
                    TextLines lines = TextLines::kept);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// The lines shown at `width` (for tests and measurements).
    QStringList lines(int width) const;
    /// The font the text is drawn in.
    const QFont& textFont() const noexcept { return font_; }
    /// How many times lines were broken since the text or font last changed.
    int layoutPasses() const noexcept { return layoutPasses_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show(const QString& text, const QFont& font, const QColor& color, int maxLines,
              int maxCharacters, double lineSpacing, TextLines lines);

    struct Lines {
        int width = -1;
        QStringList lines;
        double widest = 0;
        /// What painting draws: the glyphs of each line, placed on a line at the top, its emoji,
        /// and the x of an ellipsis after the last line (negative without one).
        std::vector<QList<QGlyphRun>> glyphs;
        std::vector<std::vector<PlacedEmoji>> emoji;
        /// Where each line's baseline lies below its top.
        std::vector<double> baselines;
        double ellipsisX = -1;
        /// The type the lines are in: the text's font, or smaller where a word would not fit.
        QFont font;
        QList<QGlyphRun> ellipsis;
        double ellipsisWidth = 0;
    };
    const Lines& linesAt(int width) const;
    Lines breakLines(int width) const;
    int heightOf(const Lines& lines) const;

    QString shown_;
    /// What is laid out: the shown text with stand-ins for its emoji, painted from pictures.
    EmojiStandIns standIns_;
    QFont font_;
    QColor color_;
    int maxLines_ = 1;
    double lineSpacing_ = 0;
    // The shown prefix, shaped once and broken into lines again for each new width.
    mutable std::unique_ptr<QTextLayout> shaped_;
    mutable std::array<Lines, 6> cache_;
    mutable std::size_t next_ = 0;
    mutable int layoutPasses_ = 0;
    // The widest stretch of the text no line may break, in its font; measured once.
    mutable double widestWord_ = -1;
};

} // namespace velmora::detail
