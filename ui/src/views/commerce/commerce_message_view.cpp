#include "views/commerce/commerce_message_view.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "platform/text/text_block.hpp"
#include "views/commerce/commerce_message_accessible.hpp"
#include "views/commerce/tabular_digits.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/content_symbol.hpp"
#include "views/shared/fitted_font.hpp"

#include <QByteArrayView>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace velmora::detail {

namespace {

constexpr int topPadding = 8;
// Between the icon, the texts, the spacer and the amount of one line.
constexpr int partSpacing = 8;
// The least a spacer between the texts and the amount keeps.
constexpr int minimumSpacer = 4;
// The parcel icon's frame and its symbol's size.
constexpr int iconFrame = 44;
constexpr double iconSize = 20;

int ceilToInt(double value) {
    return static_cast<int>(std::ceil(value));
}

/// `text` as it is laid out for painting, so that what it measures is what it paints.
TextBlock laidOutText(const QString& text, const QFont& font) {
    TextBlock block;
    block.setText(text);
    block.setFont(font);
    block.setMetrics({.lineHeight = QFontMetricsF(font).height()});
    return block;
}

/// Wider than any line a text of the view is given: what a text measures laid out at it is its
/// width on one line.
constexpr double unbounded = 1e7;

/// A text of the model in one of the view's fonts, drawn as a label or not, with its line limit.
struct ShapeKey {
    std::string_view text;
    int font = 0;
    bool label = false;
    bool tabular = false;
    int maxLines = 0;
    friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

/// Seeded per process: the texts come from the service, which must not be able to choose
/// texts that all land in one bucket.
struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& key) const noexcept {
        return qHashMulti(QHashSeed::globalSeed(),
                          QByteArrayView(key.text.data(), static_cast<qsizetype>(key.text.size())),
                          key.font, key.label, key.tabular, key.maxLines);
    }
};

} // namespace

VelmoraCommerceMessageView::VelmoraCommerceMessageView(const JSONValue& result,
                                                       const CommerceTextContext& context,
                                                       QWidget* parent)
    : QWidget(parent), model_(commerceMessageModel(result, context)) {
    setObjectName("velmora.widget.commerce");
    installCommerceAccessibility();
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    if (model_.blocks.empty()) {
        setVisible(false);
        return;
    }
    // The few fonts the lines use, each converted once.
    std::vector<VelmoraFontSpec> specs;
    const auto fontIndex = [&](const VelmoraFontSpec& spec) {
        const auto found = std::find(specs.begin(), specs.end(), spec);
        if (found != specs.end())
            return static_cast<int>(found - specs.begin());
        specs.push_back(spec);
        const QFont font = toQFont(spec);
        fonts_.push_back(font);
        lineHeights_.push_back(ceilToInt(QFontMetricsF(font).height()));
        labelHeights_.push_back(QFontMetrics(font).height());
        return static_cast<int>(fonts_.size() - 1);
    };
    std::size_t textCount = 0;
    for (const auto& block : model_.blocks)
        textCount += block.texts.size() + (block.trailing ? 1 : 0);
    texts_.reserve(textCount);
    // The shapes made so far, keyed by views of the model's texts (the model lives as long as
    // the view).
    std::unordered_map<ShapeKey, int, ShapeKeyHash> known;
    known.reserve(textCount);
    // Texts that stand together: the same kind of text in the same kind of line (each line
    // item's quantity, each order's number), whatever line of the list holds it.
    std::map<std::tuple<bool, bool, bool, bool, int, bool, int>, int> groups;
    const auto addText = [&](const CommerceText& text, int maxCharacters, bool label,
                             const CommerceBlock& block) {
        const int font = fontIndex(text.font);
        // Tabular digits are drawn on one line, as a label is.
        const bool tabular = label && text.monospacedDigits;
        const auto [found, added] = known.try_emplace(
            {text.text, font, label, tabular, text.maxLines}, static_cast<int>(shapes_.size()));
        if (added) {
            Shape shape{.shown = boundedText(text.text, maxCharacters),
                        .font = font,
                        .label = label,
                        .tabular = tabular,
                        .maxLines = text.maxLines};
            shape.breaksLines = shape.shown.contains(QChar('\n'));
            shapes_.push_back(std::move(shape));
        }
        // A line item is one kind of line whether or not it has an amount.
        const bool item = block.parcelIcon;
        const auto [group, fresh] =
            groups.try_emplace({item, block.sideBySide, item || block.spacer,
                                item || block.trailing.has_value(), font, label, text.maxLines},
                               groupCount_);
        if (fresh)
            ++groupCount_;
        texts_.push_back(
            {.shape = found->second, .color = toQColor(text.color), .group = group->second});
    };
    blocks_.reserve(model_.blocks.size());
    for (const auto& block : model_.blocks) {
        Block painted{.firstText = static_cast<int>(texts_.size()),
                      .textCount = static_cast<int>(block.texts.size()),
                      .trailing = block.trailing.has_value(),
                      .spacer = block.spacer,
                      .sideBySide = block.sideBySide,
                      .parcelIcon = block.parcelIcon,
                      .dividerAbove = block.dividerAbove,
                      .textSpacing = static_cast<int>(std::round(block.textSpacing)),
                      .spacingBefore = static_cast<int>(std::round(block.spacingBefore))};
        for (const auto& text : block.texts)
            addText(text, text_bounds::bodyCharacters, false, block);
        if (block.trailing) {
            // Beside the texts on one line: a few characters, whatever the service sends.
            addText(*block.trailing, text_bounds::inlineCharacters, true, block);
        }
        blocks_.push_back(painted);
    }
    // The group has no name of its own: each line is an element, read in order.
}

VelmoraCommerceMessageView::~VelmoraCommerceMessageView() {
    *alive_ = false;
}

std::vector<std::string> VelmoraCommerceMessageView::texts() const {
    std::vector<std::string> out;
    for (const auto& block : model_.blocks) {
        for (const auto& text : block.texts)
            out.push_back(text.text);
        if (block.trailing)
            out.push_back(block.trailing->text);
    }
    return out;
}

std::vector<VelmoraCommerceMessageView::PaintedText>
VelmoraCommerceMessageView::paintedTexts() const {
    std::vector<PaintedText> out;
    out.reserve(texts_.size());
    const Placement* placement = width() > 0 && !blocks_.empty() ? &placementAt(width()) : nullptr;
    for (const auto& text : texts_) {
        const auto& shape = shapeOf(text);
        out.push_back(
            {shape.shown,
             placement ? fontFor(text, *placement) : fonts_[static_cast<std::size_t>(shape.font)],
             text.group});
    }
    return out;
}

void VelmoraCommerceMessageView::measureTexts() const {
    if (measured_)
        return;
    measured_ = true;
    std::vector<QFontMetrics> labelMetrics;
    labelMetrics.reserve(fonts_.size());
    for (const auto& font : fonts_)
        labelMetrics.emplace_back(font);
    for (auto& shape : shapes_) {
        const auto font = static_cast<std::size_t>(shape.font);
        // A label takes whole pixels from the font's bounding box of its text; a text is
        // measured by the layout that paints it, so that the width it is given holds it on the
        // lines it was measured to take.
        shape.advance =
            shape.tabular ? std::ceil(TabularDigitsLine(shape.shown, fonts_[font]).width())
            : shape.label ? labelMetrics[font]
                                .boundingRect(QRect(0, 0, 2000, 2000),
                                              Qt::AlignLeft | Qt::AlignVCenter, shape.shown)
                                .width()
                          : laidOutText(shape.shown, fonts_[font]).naturalWidth(unbounded);
    }
}

QFont VelmoraCommerceMessageView::fontFor(const Text& text, const Placement& placement) const {
    const QFont& font = fonts_[static_cast<std::size_t>(shapeOf(text).font)];
    const double pixels = placement.groupPixels[static_cast<std::size_t>(text.group)];
    return pixels < pixelSizeOf(font) ? fontAtPixelSize(font, pixels) : font;
}

double VelmoraCommerceMessageView::fittedPixels(const Text& text, int width) const {
    const auto& shape = shapeOf(text);
    const QFont& font = fonts_[static_cast<std::size_t>(shape.font)];
    const double size = pixelSizeOf(font);
    if (shape.shown.isEmpty() || shape.advance <= width || size <= kSmallestFittedPixelSize)
        return size;
    if (!shape.label)
        return pixelSizeOf(fittedFont(shape.shown, font, std::max(width, 1)));
    // An amount breaks between its words: its widest word fits, in the digits' own cells.
    double widest = 0;
    for (const QString& word : shape.shown.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, amountAdvance(shape, word, font));
    if (widest <= width)
        return size;
    double pixels = std::max(kSmallestFittedPixelSize, size * (width - 1) / widest);
    for (int step = 0; step < 8 && pixels > kSmallestFittedPixelSize; ++step) {
        const QFont smaller = fontAtPixelSize(font, pixels);
        double wide = 0;
        for (const QString& word : shape.shown.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            wide = std::max(wide, amountAdvance(shape, word, smaller));
        if (std::ceil(wide) <= width)
            break;
        pixels = std::max(kSmallestFittedPixelSize, pixels * 0.97);
    }
    return pixels;
}

int VelmoraCommerceMessageView::textHeight(const Text& text, int width,
                                           const Placement& placement) const {
    const auto& shape = shapeOf(text);
    if (shape.shown.isEmpty())
        return 0;
    const QFont font = fontFor(text, placement);
    const bool own = font == fonts_[static_cast<std::size_t>(shape.font)];
    // Most lines fit on one line: only a text that wraps at this width is laid out.
    if (own && !shape.breaksLines && shape.advance <= width)
        return lineHeights_[static_cast<std::size_t>(shape.font)];
    TextBlock block = laidOutText(shape.shown, font);
    const double line = QFontMetricsF(block.font()).height();
    double height = block.measure(std::max(width, 1)).height();
    if (shape.maxLines > 0)
        height = std::min(height, shape.maxLines * line);
    return ceilToInt(height);
}

std::vector<int> VelmoraCommerceMessageView::sideBySideWidths(const Block& block,
                                                              int columnWidth) const {
    const auto count = static_cast<std::size_t>(block.textCount);
    std::vector<int> widths(count, 0);
    if (count == 0)
        return widths;
    // As a row places its texts: each takes its width on one line when all fit, the spacing
    // between them; otherwise the narrowest first take what they need of an equal share of
    // what is left, and the wider ones wrap in the rest.
    std::vector<int> ideal(count);
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        ideal[i] =
            ceilToInt(shapeOf(texts_[static_cast<std::size_t>(block.firstText) + i]).advance);
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return ideal[a] < ideal[b]; });
    int remaining = std::max(0, columnWidth - block.textSpacing * static_cast<int>(count - 1));
    std::size_t left = count;
    for (const std::size_t i : order) {
        widths[i] = std::min(ideal[i], remaining / static_cast<int>(left));
        remaining -= widths[i];
        --left;
    }
    return widths;
}

double VelmoraCommerceMessageView::amountAdvance(const Shape& shape, const QString& piece,
                                                 const QFont& font) const {
    return shape.tabular ? TabularDigitsLine(piece, font).width()
                         : QFontMetricsF(font).horizontalAdvance(piece);
}

QStringList VelmoraCommerceMessageView::amountLines(const Text& amount, int width,
                                                    const Placement& placement) const {
    const auto& shape = shapeOf(amount);
    const QFont font = fontFor(amount, placement);
    if (ceilToInt(shape.advance) <= width && font == fonts_[static_cast<std::size_t>(shape.font)])
        return {shape.shown};
    // Broken between its words ("90.00" over "EUR"), each line as wide as the amount allows.
    QStringList lines;
    for (const QString& word : shape.shown.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() &&
            ceilToInt(amountAdvance(shape, lines.back() + QLatin1Char(' ') + word, font)) <= width)
            lines.back() += QLatin1Char(' ') + word;
        else
            lines.push_back(word);
    }
    return lines;
}

int VelmoraCommerceMessageView::amountHeight(const Text& amount, int width,
                                             const Placement& placement) const {
    const int lines =
        std::max<int>(1, static_cast<int>(amountLines(amount, width, placement).size()));
    const QFont font = fontFor(amount, placement);
    const auto& shape = shapeOf(amount);
    return lines * (font == fonts_[static_cast<std::size_t>(shape.font)]
                        ? labelHeights_[static_cast<std::size_t>(shape.font)]
                        : QFontMetrics(font).height());
}

VelmoraCommerceMessageView::BlockGeometry
VelmoraCommerceMessageView::blockGeometry(const Block& block, int width) const {
    BlockGeometry geometry;
    geometry.textLeft = block.parcelIcon ? iconFrame + partSpacing : 0;
    int right = width;
    if (block.trailing) {
        const auto& shape =
            shapeOf(texts_[static_cast<std::size_t>(block.firstText + block.textCount)]);
        // The texts beside the amount keep at least half the room (a title, its variant and
        // quantity stay readable in a narrow bubble): a wider amount breaks between its words
        // first, and takes smaller type where a word of it would not fit its half.
        const int room = width - geometry.textLeft - partSpacing -
                         (block.spacer ? partSpacing + minimumSpacer : 0);
        const int half = room - room / 2;
        const int oneLine = ceilToInt(shape.advance);
        geometry.amountWidth = oneLine;
        if (oneLine > half) {
            int widestWord = 0;
            for (const QString& word : shape.shown.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                widestWord = std::max(
                    widestWord, ceilToInt(amountAdvance(
                                    shape, word, fonts_[static_cast<std::size_t>(shape.font)])));
            geometry.amountWidth = std::max(0, std::min(widestWord, half));
        }
        geometry.amountLeft = std::max(geometry.textLeft, width - geometry.amountWidth);
        right = geometry.amountLeft - partSpacing;
    }
    // The spacer and the row's spacing on its texts' side; the amount's side is counted above.
    if (block.spacer)
        right -= partSpacing + minimumSpacer;
    geometry.textWidth = std::max(0, right - geometry.textLeft);
    return geometry;
}

void VelmoraCommerceMessageView::fitGroups(const Block& block, int width,
                                           Placement& placement) const {
    const auto geometry = blockGeometry(block, width);
    const auto narrow = [&](const Text& text, int room) {
        double& pixels = placement.groupPixels[static_cast<std::size_t>(text.group)];
        if (shapeOf(text).advance > room)
            pixels = std::min(pixels, fittedPixels(text, room));
    };
    if (block.sideBySide) {
        const auto widths = sideBySideWidths(block, geometry.textWidth);
        for (int i = 0; i < block.textCount; ++i)
            narrow(texts_[static_cast<std::size_t>(block.firstText + i)],
                   widths[static_cast<std::size_t>(i)]);
    } else {
        for (int i = 0; i < block.textCount; ++i)
            narrow(texts_[static_cast<std::size_t>(block.firstText + i)], geometry.textWidth);
    }
    if (block.trailing)
        narrow(texts_[static_cast<std::size_t>(block.firstText + block.textCount)],
               geometry.amountWidth);
}

int VelmoraCommerceMessageView::blockHeight(const Block& block, int width,
                                            const Placement& placement) const {
    const auto geometry = blockGeometry(block, width);
    int texts = 0;
    if (block.sideBySide) {
        const auto widths = sideBySideWidths(block, geometry.textWidth);
        for (int i = 0; i < block.textCount; ++i)
            texts =
                std::max(texts, textHeight(texts_[static_cast<std::size_t>(block.firstText + i)],
                                           widths[static_cast<std::size_t>(i)], placement));
    } else {
        for (int i = 0; i < block.textCount; ++i)
            texts += (i ? block.textSpacing : 0) +
                     textHeight(texts_[static_cast<std::size_t>(block.firstText + i)],
                                geometry.textWidth, placement);
    }
    int height = texts;
    if (block.parcelIcon)
        height = std::max(height, iconFrame);
    if (block.trailing) {
        const auto& amount = texts_[static_cast<std::size_t>(block.firstText + block.textCount)];
        height = std::max(height, amountHeight(amount, geometry.amountWidth, placement));
    }
    return height;
}

const VelmoraCommerceMessageView::Placement&
VelmoraCommerceMessageView::placementAt(int width) const {
    for (const auto& placement : placements_)
        if (placement.width == width)
            return placement;
    measureTexts();
    auto& placement = placements_[nextPlacement_];
    nextPlacement_ = (nextPlacement_ + 1) % placements_.size();
    placement.width = width;
    placement.tops.resize(blocks_.size());
    placement.heights.resize(blocks_.size());
    // Each group's type first: a text's height depends on the type its whole group takes.
    placement.groupPixels.assign(static_cast<std::size_t>(groupCount_), 1e9);
    for (const auto& block : blocks_)
        fitGroups(block, width, placement);
    int y = topPadding;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        y += blocks_[i].spacingBefore;
        placement.tops[i] = y;
        placement.heights[i] = blockHeight(blocks_[i], width, placement);
        y += placement.heights[i];
    }
    placement.total = y;
    return placement;
}

int VelmoraCommerceMessageView::heightForWidth(int width) const {
    if (blocks_.empty())
        return 0;
    return placementAt(width).total;
}

QSize VelmoraCommerceMessageView::sizeHint() const {
    if (blocks_.empty())
        return {0, 0};
    // As wide as the widest line asks for on one line, up to a bubble's width.
    measureTexts();
    constexpr int widest = 320;
    return {widest, heightForWidth(widest)};
}

QRect VelmoraCommerceMessageView::blockRect(int index) const {
    // Not placed before the view has a width.
    if (index < 0 || index >= blockCount() || width() <= 0)
        return {};
    const auto& placement = placementAt(width());
    const auto at = static_cast<std::size_t>(index);
    return {0, placement.tops[at], width(), placement.heights[at]};
}

QString VelmoraCommerceMessageView::blockAccessibleText(int index) const {
    if (index < 0 || index >= blockCount())
        return {};
    const auto& block = model_.blocks[static_cast<std::size_t>(index)];
    if (!block.accessibleName.empty())
        return accessibleText(toQString(block.accessibleName));
    std::string text;
    for (const auto& part : block.texts) {
        if (!text.empty())
            text += '\n';
        text += part.text;
    }
    if (block.trailing)
        text += ' ' + block.trailing->text;
    // A name is one line: the texts follow one another, a space apart.
    return accessibleText(toQString(text));
}

QRect VelmoraCommerceMessageView::visual(const QRect& rect) const {
    return QStyle::visualRect(layoutDirection(), this->rect(), rect);
}

std::vector<QRect> VelmoraCommerceMessageView::placeTexts(const Block& block, int top, int height,
                                                          int width,
                                                          const Placement& placement) const {
    std::vector<QRect> rects;
    rects.reserve(static_cast<std::size_t>(block.textCount) + 1);
    const auto geometry = blockGeometry(block, width);
    if (block.sideBySide) {
        const auto widths = sideBySideWidths(block, geometry.textWidth);
        int x = geometry.textLeft;
        for (const int w : widths) {
            rects.emplace_back(x, top, w, height);
            x += w + block.textSpacing;
        }
    } else {
        // A column from the line's top, whatever room a taller icon leaves below it.
        int y = top;
        for (int i = 0; i < block.textCount; ++i) {
            const int tall = textHeight(texts_[static_cast<std::size_t>(block.firstText + i)],
                                        geometry.textWidth, placement);
            rects.emplace_back(geometry.textLeft, y, geometry.textWidth, tall);
            y += tall + block.textSpacing;
        }
    }
    if (block.trailing) {
        const auto& amount = texts_[static_cast<std::size_t>(block.firstText + block.textCount)];
        rects.emplace_back(geometry.amountLeft, top, geometry.amountWidth,
                           amountHeight(amount, geometry.amountWidth, placement));
    }
    return rects;
}

std::vector<QRect> VelmoraCommerceMessageView::textRects(int index) const {
    const QRect line = blockRect(index);
    if (line.isEmpty())
        return {};
    auto rects = placeTexts(blocks_[static_cast<std::size_t>(index)], line.top(), line.height(),
                            width(), placementAt(width()));
    for (auto& rect : rects)
        rect = visual(rect);
    return rects;
}

void VelmoraCommerceMessageView::paintText(QPainter& painter, const Text& text, int width,
                                           QPoint origin, const Placement& placement) const {
    const auto& shape = shapeOf(text);
    if (shape.shown.isEmpty() || width <= 0)
        return;
    TextBlock block = laidOutText(shape.shown, fontFor(text, placement));
    block.setColor(text.color);
    block.setLayoutDirection(layoutDirection());
    block.layout(width);
    const auto lines = block.lineRanges();
    if (shape.maxLines > 0 && lines.size() > static_cast<std::size_t>(shape.maxLines)) {
        // The lines it may take, the last one ending in an ellipsis with whatever is left.
        const QString& shown = block.displayedText();
        QString cut;
        const auto last = static_cast<std::size_t>(shape.maxLines - 1);
        for (std::size_t i = 0; i < last; ++i)
            cut += shown.mid(lines[i].first, lines[i].second).trimmed() + QChar::LineSeparator;
        QString rest = shown.mid(lines[last].first);
        rest.replace(QChar::LineSeparator, QChar(' ')).replace(QChar('\n'), QChar(' '));
        cut += QFontMetricsF(block.font()).elidedText(rest, Qt::ElideRight, width);
        block.setText(cut);
        block.layout(width);
    }
    block.paint(painter, origin);
}

void VelmoraCommerceMessageView::paintEvent(QPaintEvent* event) {
    if (blocks_.empty())
        return;
    QPainter painter(this);
    const auto& placement = placementAt(width());
    const QRect region = event->rect();

    QColor line = palette().color(QPalette::WindowText);
    if (!texts_.empty())
        line = texts_.front().color;
    line.setAlphaF(0.25);
    const QPen separator(line, 1);
    painter.setPen(separator);
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));

    // The first line that reaches into the region, then down to its bottom. A section's
    // separator lies over its top edge, inside its top padding, so one line more is looked at.
    const auto first =
        std::upper_bound(placement.tops.begin(), placement.tops.end(), region.top() - 1);
    std::size_t index = first == placement.tops.begin()
                            ? 0
                            : static_cast<std::size_t>(first - placement.tops.begin() - 1);
    for (; index < blocks_.size() && placement.tops[index] - partSpacing <= region.bottom();
         ++index) {
        const auto& block = blocks_[index];
        const int top = placement.tops[index];
        const int height = placement.heights[index];
        if (block.dividerAbove) {
            painter.setPen(separator);
            const double y = top - 6 + 0.5;
            painter.drawLine(QPointF(0, y), QPointF(width(), y));
        }
        if (top + height < region.top())
            continue;
        if (block.parcelIcon) {
            const auto& first = texts_[static_cast<std::size_t>(block.firstText)];
            paintContentSymbol(painter, ContentSymbol::parcel,
                               visual(QRect(0, top, iconFrame, iconFrame)), iconSize, first.color);
        }
        const auto rects = placeTexts(block, top, height, width(), placement);
        for (int i = 0; i < block.textCount; ++i) {
            const QRect& box = rects[static_cast<std::size_t>(i)];
            paintText(painter, texts_[static_cast<std::size_t>(block.firstText + i)], box.width(),
                      visual(box).topLeft(), placement);
        }
        if (block.trailing) {
            const auto& amount =
                texts_[static_cast<std::size_t>(block.firstText + block.textCount)];
            const auto& shape = shapeOf(amount);
            const QFont font = fontFor(amount, placement);
            painter.setPen(amount.color);
            painter.setFont(font);
            const QRect& box = rects.back();
            const int lineHeight = font == fonts_[static_cast<std::size_t>(shape.font)]
                                       ? labelHeights_[static_cast<std::size_t>(shape.font)]
                                       : QFontMetrics(font).height();
            int y = box.top();
            for (const QString& piece : amountLines(amount, box.width(), placement)) {
                const QRect line = visual(QRect(box.left(), y, box.width(), lineHeight));
                if (shape.tabular)
                    TabularDigitsLine(piece, font).paint(painter, line);
                else
                    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                     piece);
                y += lineHeight;
            }
        }
    }
}

} // namespace velmora::detail
