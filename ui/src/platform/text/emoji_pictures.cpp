#include "platform/text/emoji_pictures.hpp"

#include <QBackingStore>
#include <QCoreApplication>
#include <QFontInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {

using Clock = std::chrono::steady_clock;

/// Making pictures may take this much of every moment; the rest is the GUI's.
constexpr auto kMoment = std::chrono::milliseconds(32);
constexpr auto kBudget = std::chrono::milliseconds(10);

/// Pictures kept at most: every emoji there is, in a few fonts and colours. Beyond it the
/// pictures are dropped and drawn again as they are needed; so are the cells of fonts.
constexpr qsizetype kMostPictures = 4096;
constexpr qsizetype kMostFonts = 256;

/// A picture reaches this far above and below the baseline, in cells: an emoji's bitmap stands
/// taller than a line of letters is deep.
constexpr double kAbove = 1.2;
constexpr double kBelow = 0.4;

/// An emoji only a colour font draws, whose advance stands for every emoji's.
constexpr char16_t kMeasured[] = u"\U0001F97A";

/// The width of the one line `layout` makes of its text, with no width to wrap it.
double naturalWidth(QTextLayout& layout) {
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition({0, 0});
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

} // namespace

EmojiPictures& EmojiPictures::instance() {
    static EmojiPictures pictures;
    return pictures;
}

QFont EmojiPictures::pictureFont(const QFont& font) {
    if (emojiFamily_.isNull()) {
        // The system's font for the generic family of emoji (a colour font where there is one).
        emojiFamily_ = QFontInfo(QFont(QStringLiteral("emoji"))).family();
    }
    QFont picture = font;
    picture.setFamilies(QStringList{emojiFamily_} + font.families());
    return picture;
}

double EmojiPictures::cellWidth(const QFont& font) {
    const QString key = font.key();
    if (const auto found = cells_.constFind(key); found != cells_.cend())
        return found.value();
    QTextLayout layout(QString::fromUtf16(kMeasured), pictureFont(font));
    const double measured = naturalWidth(layout);
    // Without a colour font the emoji falls back to a box or an outline: keep a sensible cell.
    const double em = QFontInfo(font).pixelSize();
    const double cell =
        measured >= 0.8 * em && measured <= 1.6 * em ? std::round(measured) : std::round(1.2 * em);
    if (cells_.size() >= kMostFonts)
        cells_.clear();
    cells_.insert(key, std::max(1.0, cell));
    return std::max(1.0, cell);
}

EmojiPictures::Style EmojiPictures::style(const QFont& font, const QColor& color,
                                          double pixelRatio) {
    Style style{.font = pictureFont(font),
                .color = color,
                .pixelRatio = pixelRatio,
                .cell = cellWidth(font),
                .key = {}};
    style.key = font.key() + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') +
                QString::number(pixelRatio) + QLatin1Char('|');
    return style;
}

QImage EmojiPictures::make(QStringView sequence, const Style& style) {
    const double cell = style.cell;
    QImage image(QSize(static_cast<int>(std::ceil(cell * style.pixelRatio)),
                       static_cast<int>(std::ceil(cell * (kAbove + kBelow) * style.pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(style.pixelRatio);
    image.fill(Qt::transparent);
    QTextLayout layout(sequence.toString(), style.font);
    const double width = naturalWidth(layout);
    if (width <= 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(style.color);
    // A sequence the font has no single picture for is drawn one emoji after another: it is
    // scaled down to the cell.
    const double scale = std::min(1.0, cell / width);
    painter.translate((cell - width * scale) / 2, cell * kAbove);
    painter.scale(scale, scale);
    layout.draw(&painter, QPointF(0, -layout.lineAt(0).ascent()));
    return image;
}

namespace {

/// The widget `painter` paints, when it paints one.
QWidget* paintedWidget(QPainter& painter) {
    QPaintDevice* device = painter.device();
    return device && device->devType() == QInternal::Widget ? static_cast<QWidget*>(device)
                                                            : nullptr;
}

/// Whether `painter` paints on screen: into its widget's backing store, not into an image the
/// widget is rendered to.
bool paintsTheScreen(QPainter& painter) {
    const QWidget* widget = paintedWidget(painter);
    QBackingStore* store = widget ? widget->backingStore() : nullptr;
    const QPaintEngine* engine = painter.paintEngine();
    return store && engine && engine->paintDevice() == store->paintDevice();
}

} // namespace

bool EmojiPictures::mayMake(QPainter& painter) {
    // A widget rendered into an image (a grab) is painted once, for a caller that wants it whole.
    if (!paintsTheScreen(painter))
        return true;
    const auto now = Clock::now();
    if (now - moment_ >= kMoment) {
        moment_ = now;
        spent_ = {};
    }
    return spent_ < kBudget;
}

void EmojiPictures::repaintLater(QPainter& painter) {
    QWidget* widget = paintedWidget(painter);
    if (!widget || !QCoreApplication::instance())
        return;
    if (!waiting_.contains(widget))
        waiting_.append(widget);
    if (repaintArmed_)
        return;
    repaintArmed_ = true;
    const auto left = kMoment - (Clock::now() - moment_);
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(
        std::max<Clock::duration>(left, std::chrono::milliseconds(1)));
    QTimer::singleShot(delay, QCoreApplication::instance(), [this] {
        repaintArmed_ = false;
        const auto widgets = std::exchange(waiting_, {});
        for (const QPointer<QWidget>& widget : widgets)
            if (widget)
                widget->update();
    });
}

bool EmojiPictures::paint(QPainter& painter, double x, double baseline, QStringView sequence,
                          const Style& style) {
    QString key = style.key;
    key.append(sequence);
    auto found = pictures_.constFind(key);
    if (found == pictures_.cend()) {
        if (!mayMake(painter)) {
            repaintLater(painter);
            return false;
        }
        const auto start = Clock::now();
        QImage picture = make(sequence, style);
        spent_ += Clock::now() - start;
        ++made_;
        if (pictures_.size() >= kMostPictures)
            pictures_.clear();
        found = pictures_.insert(key, std::move(picture));
    }
    // Whole device pixels keep the picture as sharp as it was drawn.
    const double ratio = style.pixelRatio;
    const QPointF at(std::round(x * ratio) / ratio,
                     std::round((baseline - style.cell * kAbove) * ratio) / ratio);
    painter.drawImage(at, found.value());
    return true;
}

} // namespace velmora::detail
