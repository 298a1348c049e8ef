// Emoji are laid out as stand-ins and painted from pictures made once: the stand-ins must take
// the emoji's place exactly, the pictures must land in it, and a screen of emoji never drawn
// before must get them over a few paints rather than in one long one.
#include "platform/text/emoji_pictures.hpp"
#include "platform/text/emoji_stand_ins.hpp"
#include "platform/text/text_block.hpp"
#include "views/shared/text_block_view.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QThread>
#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

using namespace detail;

QFont textFont() {
    QFont font;
    font.setPixelSize(16);
    return font;
}

QString emoji(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

/// Distinct emoji only a colour font draws, `count` of them from `first`.
QString distinctEmoji(char32_t first, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += emoji(first + static_cast<char32_t>(i));
    return text;
}

/// A layout of the stand-ins at `width`, every line placed.
struct LaidOut {
    EmojiStandIns standIns;
    QTextLayout layout;
    LaidOut(const QString& text, double width)
        : standIns(emojiStandIns(text, textFont())), layout(standIns.text, textFont()) {
        layout.setFormats(standIns.formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition({0, 30.0 * lines++});
        }
        layout.endLayout();
    }
};

TEST(EmojiStandInsTest, EachEmojiTakesACellOfItsOwnWhereItStandsInTheText) {
    const double cell = EmojiPictures::instance().cellWidth(textFont());
    ASSERT_GT(cell, 8);
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    struct Case {
        const char* what;
        QString text;
    };
    const Case cases[] = {
        {"words and emoji",
         "Hi " + emoji(0x1F980) + " there " + family + QString::fromUtf8("\u2764\uFE0F")},
        {"right to left",
         QString::fromUtf8("שלום ") + emoji(0x1F981) + QString::fromUtf8(" עולם ") + family},
        {"a run of emoji", distinctEmoji(0x1F980, 12)},
        {"emoji of one unit", QString::fromUtf8("\u231A\u2705\u2B50 ok")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LaidOut laid(c.text, 10'000);
        ASSERT_EQ(laid.standIns.text.size(), c.text.size());
        ASSERT_FALSE(laid.standIns.emoji.empty());
        // Nothing but the emoji is replaced, and no emoji is left for Qt to shape.
        std::vector<bool> inEmoji(static_cast<std::size_t>(c.text.size()), false);
        for (const TextRun& run : laid.standIns.emoji)
            for (int i = run.start; i < run.start + run.length; ++i)
                inEmoji[static_cast<std::size_t>(i)] = true;
        for (qsizetype i = 0; i < c.text.size(); ++i) {
            if (inEmoji[static_cast<std::size_t>(i)])
                EXPECT_FALSE(laid.standIns.text[i].isSurrogate()) << i;
            else
                EXPECT_EQ(laid.standIns.text[i], c.text[i]) << i;
        }
        // Each cell lies between the stand-in's two ends, and none overlaps another.
        const QTextLine line = laid.layout.lineAt(0);
        const auto placed = placeEmoji(line, laid.standIns, cell);
        ASSERT_EQ(placed.size(), laid.standIns.emoji.size());
        std::vector<std::pair<double, double>> cells;
        for (const PlacedEmoji& p : placed) {
            const TextRun& run = laid.standIns.emoji[p.index];
            const double a = line.cursorToX(run.start);
            const double b = line.cursorToX(run.start + run.length);
            EXPECT_NEAR(std::abs(b - a), cell, 0.5);
            EXPECT_NEAR(p.x, std::min(a, b), 0.5);
            cells.emplace_back(p.x, p.x + cell);
        }
        std::sort(cells.begin(), cells.end());
        for (std::size_t i = 1; i < cells.size(); ++i)
            EXPECT_LE(cells[i - 1].second, cells[i].first + 0.5);
    }
    // A narrow width breaks a run of emoji between them, as many to a line as fit.
    const LaidOut narrow(distinctEmoji(0x1F980, 12), cell * 5.5);
    ASSERT_GE(narrow.layout.lineCount(), 3);
    EXPECT_EQ(narrow.layout.lineAt(0).textLength(), 10);
}

/// Pixels of `image` in `area` that are clearly coloured (not grey, not the background).
int colouredPixels(const QImage& image, const QRect& area) {
    int coloured = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            coloured +=
                image.pixelColor(x, y).hsvSaturation() > 80 && image.pixelColor(x, y).value() > 80
                    ? 1
                    : 0;
    return coloured;
}

TEST(EmojiPicturesTest, ATextPaintsItsEmojiInColourInTheirCellsMakingEachPictureOnce) {
    const double cell = EmojiPictures::instance().cellWidth(textFont());
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"left to right", "Hi " + emoji(0x1F980) + emoji(0x1F981) + " and " + emoji(0x1F980)},
        {"right to left", QString::fromUtf8("שלום ") + emoji(0x1F980) + emoji(0x1F981) +
                              QString::fromUtf8(" עולם ") + emoji(0x1F980)},
    };
    int colour = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBlock block;
        block.setText(c.text);
        block.setFont(textFont());
        block.setColor(QColor(colour, 2, 3)); // a colour no other test paints with
        ++colour;
        const double line = QFontMetricsF(textFont()).height();
        block.setMetrics({.lineHeight = line});
        const QSizeF size = block.layout(std::ceil(block.naturalWidth(400)));
        QImage image(400, static_cast<int>(size.height()) + 20,
                     QImage::Format_ARGB32_Premultiplied);
        const int before = EmojiPictures::instance().made();
        for (int paint = 0; paint < 2; ++paint) {
            image.fill(Qt::white);
            QPainter painter(&image);
            block.paint(painter, {0, 0});
        }
        // Two emoji, the first twice: two pictures, whatever the paints.
        EXPECT_EQ(EmojiPictures::instance().made() - before, 2);
        // Every coloured pixel lies in an emoji's cell, and each cell has some.
        const EmojiStandIns standIns = emojiStandIns(c.text, textFont());
        QTextLayout reference(standIns.text, textFont());
        reference.setFormats(standIns.formats);
        QTextOption option;
        option.setTextDirection(c.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        reference.setTextOption(option);
        reference.beginLayout();
        QTextLine only = reference.createLine();
        only.setLineWidth(size.width());
        reference.endLayout();
        int inCells = 0;
        for (const TextRun& run : standIns.emoji) {
            const double a = only.cursorToX(run.start);
            const double b = only.cursorToX(run.start + run.length);
            const QRect area(static_cast<int>(std::min(a, b)), 0, static_cast<int>(cell),
                             image.height());
            const int inCell = colouredPixels(image, area);
            EXPECT_GT(inCell, 20) << "the emoji at " << run.start;
            inCells += inCell;
        }
        EXPECT_EQ(colouredPixels(image, image.rect()), inCells);
    }
}

TEST(EmojiPicturesTest, AViewOfManyEmojiNeverDrawnBeforeGetsThemOverSeveralPaints) {
    // 150 emoji no other test draws in this colour: far more than one paint may make.
    const QString text = distinctEmoji(0x1F300, 75) + distinctEmoji(0x1F980, 75);
    TextBlockView view;
    view.apply(text, textFont(), QColor(9, 8, 7), 0);
    view.resize(380, view.heightForWidth(380));
    const int before = EmojiPictures::instance().made();
    view.show();
    QElapsedTimer waited;
    waited.start();
    while (EmojiPictures::instance().made() == before && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const int firstPaint = EmojiPictures::instance().made() - before;
    EXPECT_GT(firstPaint, 0);
    EXPECT_LT(firstPaint, 100);
    EXPECT_TRUE(EmojiPictures::instance().waiting());
    // The view is painted again until every emoji it shows has its picture.
    while (EmojiPictures::instance().waiting() && waited.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(EmojiPictures::instance().waiting());
    const QImage image = view.grab().toImage();
    EXPECT_EQ(EmojiPictures::instance().made() - before,
              static_cast<int>(emojiSequences(text).size()));
    EXPECT_GT(colouredPixels(image, image.rect()), 100 * 20);

    // A view grabbed into an image, never shown, is drawn whole at once.
    TextBlockView grabbed;
    grabbed.apply(text, textFont(), QColor(9, 8, 6), 0);
    grabbed.resize(380, grabbed.heightForWidth(380));
    const int beforeGrab = EmojiPictures::instance().made();
    const QImage whole = grabbed.grab().toImage();
    EXPECT_EQ(EmojiPictures::instance().made() - beforeGrab,
              static_cast<int>(emojiSequences(text).size()));
    EXPECT_FALSE(EmojiPictures::instance().waiting());
}

} // namespace
} // namespace velmora
