#include "views/shared/bounded_text_view.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "platform/text/grapheme_bounds.hpp"
#include "views/shared/fitted_font.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::detail {

namespace {

/// The widest line a view lays out; wider panels only ever give less.
constexpr int widestLine = 1000;

/// Characters laid out per line: more than any line of the widest panel holds.
constexpr int charactersPerLine = 400;

} // namespace

namespace {

/// UTF-16 units or UTF-8 bytes looked at per character of a bound: controls and escape sequences
/// may be most of a hostile text, and a grapheme of thousands of marks is cut to its first few.
constexpr std::size_t unitsLookedAt = 64;

/// What a view shows of `window`, the start of a text (`windowCut` when more follows): its
/// displayed form cut to the bound, ending in an ellipsis when cut. A cut may leave an embedding
/// or isolate open: it is closed after the ellipsis.
QString boundedForm(QStringView window, bool windowCut, int maxCharacters, TextForm form) {
    GraphemePrefix prefix = graphemePrefix(displayText(window, form), maxCharacters,
                                           maxCharacters * text_bounds::unitsPerCharacter);
    if (!prefix.cut && !windowCut)
        return prefix.text;
    prefix.text.append(QChar(0x2026));
    return displayText(prefix.text, form);
}

QString boundedForm(const QString& text, int maxCharacters, TextForm form) {
    qsizetype cut = static_cast<qsizetype>(maxCharacters) * unitsLookedAt;
    if (text.size() <= cut)
        return boundedForm(text, false, maxCharacters, form);
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return boundedForm(QStringView(text).first(cut), true, maxCharacters, form);
}

QString boundedForm(std::string_view text, int maxCharacters, TextForm form) {
    // Converts only what can be kept, cut on a sequence boundary.
    const std::size_t bytes = static_cast<std::size_t>(maxCharacters) * unitsLookedAt;
    if (text.size() <= bytes)
        return boundedForm(toQString(text), false, maxCharacters, form);
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return boundedForm(toQString(text.substr(0, cut)), true, maxCharacters, form);
}

} // namespace

QString boundedText(const QString& text, int maxCharacters) {
    return boundedForm(text, maxCharacters, TextForm::body);
}

QString boundedText(std::string_view text, int maxCharacters) {
    return boundedForm(text, maxCharacters, TextForm::body);
}

QString boundedLabel(const QString& text, int maxCharacters) {
    return boundedForm(text, maxCharacters, TextForm::line);
}

QString boundedLabel(std::string_view text, int maxCharacters) {
    return boundedForm(text, maxCharacters, TextForm::line);
}

BoundedTextView::BoundedTextView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
}

BoundedTextView::~BoundedTextView() = default;

void BoundedTextView::apply(const QString& text, const QFont& font, const QColor& color,
                            int maxLines, double lineSpacing, TextLines lines) {
    maxLines = std::max(1, maxLines);
    show(text, font, color, maxLines, maxLines * charactersPerLine, lineSpacing, lines);
}

void BoundedTextView::applyWhole(const QString& text, const QFont& font, const QColor& color,
                                 int maxCharacters, TextLines lines) {
    show(text, font, color, std::numeric_limits<int>::max(), std::max(1, maxCharacters), 0, lines);
}

void BoundedTextView::show(const QString& text, const QFont& font, const QColor& color,
                           int maxLines, int maxCharacters, double lineSpacing, TextLines lines) {
    QString shown;
    if (lines == TextLines::single) {
        shown = boundedLabel(text, maxCharacters);
    } else {
        shown = boundedText(text, maxCharacters);
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
    }
    if (shown != shown_ || font != font_ || maxLines != maxLines_) {
        shown_ = std::move(shown);
        maxLines_ = maxLines;
        font_ = font;
        standIns_ = emojiStandIns(shown_, font_);
        shaped_.reset();
        cache_.fill(Lines{});
        layoutPasses_ = 0;
        widestWord_ = -1;
    }
    setFont(font);
    color_ = color;
    lineSpacing_ = lineSpacing;
    setAccessibleName(accessibleText(text));
    updateGeometry();
    update();
}

const BoundedTextView::Lines& BoundedTextView::linesAt(int width) const {
    width = std::clamp(width, 1, widestLine);
    for (const Lines& entry : cache_)
        if (entry.width == width)
            return entry;
    Lines& slot = cache_[next_];
    next_ = (next_ + 1) % cache_.size();
    slot = breakLines(width);
    return slot;
}

BoundedTextView::Lines BoundedTextView::breakLines(int width) const {
    Lines result{.width = width};
    if (shown_.isEmpty())
        return result;
    ++layoutPasses_;
    const bool rightToLeft = shown_.isRightToLeft();
    const bool atRight = alignsRight(rightToLeft, layoutDirection());
    const auto makeLayout = [&](const QFont& font) {
        auto layout = std::make_unique<QTextLayout>(standIns_.text, font);
        layout->setCacheEnabled(true);
        layout->setFormats(standIns_.formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // A bare layout does not turn "leading" into a side by the text's direction.
        option.setAlignment(atRight ? Qt::AlignRight | Qt::AlignAbsolute
                                    : Qt::AlignLeft | Qt::AlignAbsolute);
        layout->setTextOption(option);
        layout->beginLayout();
        return layout;
    };
    // A word wider than the line takes smaller type before it breaks inside (a title's long
    // word in a narrow panel). Emoji keep the pictures made for the text's own size.
    if (widestWord_ < 0)
        widestWord_ = widestUnbreakable(shown_, font_);
    result.font = font_;
    if (widestWord_ > width && standIns_.emoji.empty())
        result.font = fittedFont(shown_, font_, width);
    std::unique_ptr<QTextLayout> smaller;
    QTextLayout* layout = nullptr;
    if (result.font != font_) {
        smaller = makeLayout(result.font);
        layout = smaller.get();
    } else {
        // Every beginLayout shapes the text again (font fallback is the dearest part); kept open,
        // another width only breaks the shaped text into new lines.
        if (!shaped_)
            shaped_ = makeLayout(font_);
        else
            shaped_->clearLayout();
        layout = shaped_.get();
    }
    {
        QTextLayout ellipsis(QString(QChar(0x2026)), result.font);
        ellipsis.beginLayout();
        QTextLine line = ellipsis.createLine();
        line.setPosition({0, 0});
        ellipsis.endLayout();
        result.ellipsisWidth = line.naturalTextWidth();
        result.ellipsis = ellipsis.glyphRuns();
    }
    const double ellipsisWidth = result.ellipsisWidth;
    const double cell = standIns_.emoji.empty() ? 0 : EmojiPictures::instance().cellWidth(font_);
    // The glyphs of a line, leaving out its emoji's stand-ins.
    const auto glyphsBesideEmoji = [this](const QTextLine& line,
                                          const std::vector<PlacedEmoji>& placed) {
        if (placed.empty())
            return line.glyphRuns();
        QList<QGlyphRun> runs;
        int from = line.textStart();
        const auto collect = [&](int to) {
            if (to > from)
                runs.append(line.glyphRuns(from, to - from));
        };
        for (const PlacedEmoji& emoji : placed) {
            const TextRun& run = standIns_.emoji[emoji.index];
            collect(run.start);
            from = std::max(from, run.start + run.length);
        }
        collect(line.textStart() + line.textLength());
        return runs;
    };
    const auto size = static_cast<int>(shown_.size());
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition({0, 0});
        const bool last = result.lines.size() == maxLines_ - 1;
        const bool more = line.textStart() + line.textLength() < size;
        if (last && more) {
            // The last line shown when more is left: what fits beside an ellipsis, which comes
            // after it (on its left when it runs right to left).
            line.setLineWidth(std::max(1.0, width - ellipsisWidth));
            line.setPosition({rightToLeft ? ellipsisWidth : 0, 0});
        }
        result.lines.append(shown_.mid(line.textStart(), line.textLength()).trimmed());
        result.emoji.push_back(placeEmoji(line, standIns_, cell));
        result.glyphs.push_back(glyphsBesideEmoji(line, result.emoji.back()));
        result.baselines.push_back(line.ascent());
        result.widest = std::max(result.widest, line.naturalTextWidth());
        if (last && more) {
            result.lines.back().append(QChar(0x2026));
            result.ellipsisX = rightToLeft ? width - line.naturalTextWidth() - ellipsisWidth
                               : atRight   ? width - ellipsisWidth
                                           : line.naturalTextWidth();
            result.widest = std::min<double>(width, result.widest + ellipsisWidth);
        }
        if (last)
            break;
    }
    return result;
}

int BoundedTextView::heightOf(const Lines& lines) const {
    const auto count = lines.lines.size();
    if (count == 0)
        return 0;
    const double line = QFontMetricsF(lines.font).height();
    return static_cast<int>(std::ceil(count * line + (count - 1) * lineSpacing_));
}

QStringList BoundedTextView::lines(int width) const {
    return linesAt(width).lines;
}

int BoundedTextView::heightForWidth(int width) const {
    return heightOf(linesAt(width));
}

QSize BoundedTextView::sizeHint() const {
    const Lines& lines = linesAt(320);
    return {static_cast<int>(std::ceil(lines.widest)), heightOf(lines)};
}

QSize BoundedTextView::minimumSizeHint() const {
    // Any width will do: the text wraps anywhere and elides its last line. The height is what
    // the lines take at the width it has, so a layout that places it by its minimum (an aligned
    // item) still shows every line.
    // Before a layout gives it a width, its width is Qt's default for a new widget, not one
    // to wrap at.
    return {0, heightForWidth(testAttribute(Qt::WA_Resized) && width() > 0 ? width() : 320)};
}

void BoundedTextView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LayoutDirectionChange)
        return;
    // The lines start from the other side now, and may be more or fewer.
    shaped_.reset();
    cache_.fill(Lines{});
    updateGeometry();
    update();
}

void BoundedTextView::resizeEvent(QResizeEvent* event) {
    const int before =
        heightForWidth(event->oldSize().width() > 0 ? event->oldSize().width() : 320);
    QWidget::resizeEvent(event);
    if (heightForWidth(width()) != before)
        updateGeometry();
}

void BoundedTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    const Lines& shown = linesAt(width());
    const double step = QFontMetricsF(shown.font).height() + lineSpacing_;
    // The glyphs were placed when the lines were broken: painting shapes nothing.
    for (std::size_t i = 0; i < shown.glyphs.size(); ++i)
        for (const QGlyphRun& run : shown.glyphs[i])
            painter.drawGlyphRun(QPointF(0, static_cast<double>(i) * step), run);
    if (!standIns_.emoji.empty()) {
        const EmojiPictures::Style style =
            EmojiPictures::instance().style(font_, color_, devicePixelRatioF());
        for (std::size_t i = 0; i < shown.emoji.size(); ++i)
            if (!shown.emoji[i].empty())
                paintEmoji(painter, QPointF(0, static_cast<double>(i) * step + shown.baselines[i]),
                           shown.emoji[i], standIns_, shown_, style);
    }
    if (shown.ellipsisX >= 0 && !shown.glyphs.empty())
        for (const QGlyphRun& run : shown.ellipsis)
            painter.drawGlyphRun(
                QPointF(shown.ellipsisX, static_cast<double>(shown.glyphs.size() - 1) * step), run);
}

} // namespace velmora::detail
