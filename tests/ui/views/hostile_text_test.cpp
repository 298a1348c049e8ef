// Texts built to stall layout (graphemes of thousands of marks, emoji chains joined into one
// grapheme, long runs of colour emoji): what each view lays out is bounded, every text is laid
// out once per width however often a layout asks, and nothing of an ordinary text is lost.
#include "platform/text/emoji_runs.hpp"
#include "platform/text/grapheme_bounds.hpp"
#include "platform/text/text_block.hpp"
#include "views/forms/form_multi_select.hpp"
#include "views/help/help_content_model.hpp"
#include "views/help/help_screen_view.hpp"
#include "views/home/home_screen_view.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/text_block_view.hpp"
#include "views/transcript/message_row.hpp"

#include "fixtures.hpp"
#include "hostile_texts.hpp"
#include "ui/ui_test_support.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QLayout>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace detail;
using fixtures::HostileShape;

// Converts a fixture text of the given shape to a QString; by default the text is 100,000 code
// points long, far past any bound a view applies.
QString hostile(HostileShape shape, std::size_t codePoints = 100'000) {
    return QString::fromStdString(fixtures::hostileText(shape, codePoints));
}

// Counts code points, not UTF-16 units, because toUcs4 joins each surrogate pair into one value:
// "a😀" is three units but two code points.
int codePoints(const QString& text) {
    return static_cast<int>(text.toUcs4().size());
}

/// The longest grapheme of `text`, in code points.
bool isEmojiRun(HostileShape shape) {
    // These are the two shapes whose emoji stand apart rather than being joined into one grapheme,
    // so bounding graphemes leaves them unchanged while a character bound still cuts them.
    return shape == HostileShape::emojiRun || shape == HostileShape::colourEmojiRun;
}

// Walks the grapheme boundaries and measures each span between one boundary and the next.
// toNextBoundary returns -1 past the end, which ends the loop, so an empty text gives 0.
int longestGrapheme(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int longest = 0;
    qsizetype previous = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        longest = std::max(longest, codePoints(text.mid(previous, next - previous)));
        previous = next;
    }
    return longest;
}

/// The most pictographs (emoji, not their tones or selectors) one grapheme of `text` joins.
int mostJoinedEmoji(const QString& text) {
    // Counts code points of category Symbol_Other within each grapheme. Skin tones
    // (Modifier_Symbol), variation selectors and joiners fall outside that category and are not
    // counted, so the family man, woman, girl counts 3.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int most = 0;
    qsizetype previous = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        int pictographs = 0;
        for (const char32_t c : text.mid(previous, next - previous).toUcs4())
            pictographs += QChar::category(c) == QChar::Symbol_Other ? 1 : 0;
        most = std::max(most, pictographs);
        previous = next;
    }
    return most;
}

TEST(GraphemeBoundsTest, ALongGraphemeShowsItsFirstCodePointsAndTheRestOfTheTextStays) {
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80"
                                             "\x8D\xF0\x9F\x91\xA7");
    // There are fifty combining acute accents on one base letter. Bounding keeps the letter and
    // codePoints - 1 of its marks, so that grapheme ends up exactly grapheme_bounds::codePoints
    // long.
    const QString marks = QString(QChar(0x0301)).repeated(50);
    // A couple with a kiss and skin tones (ten code points, four pictographs) and a flag of
    // tag characters: the longest real sequences.
    const QString kiss = QString::fromUtf8("\U0001F469\U0001F3FD\u200D\u2764\uFE0F\u200D"
                                           "\U0001F48B\u200D\U0001F468\U0001F3FF");
    const QString scotland = QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0073"
                                               "\U000E0063\U000E0074\U000E007F");
    struct Case {
        const char* what;
        QString text;
        QString shown;
    };
    // The family case keeps four members and the toned chain keeps four thumbs, matching the four
    // pictographs of the kiss sequence, which is kept whole. A cut chain also drops the joiner
    // that led on, and the last emoji keeps its tone.
    const Case cases[] = {
        {"plain", "Opening hours", "Opening hours"},
        {"marks and emoji of real text", "e\u0301te\u0301 " + family + " 🇺🇦",
         "e\u0301te\u0301 " + family + " 🇺🇦"},
        {"a letter with 50 marks", "a" + marks + " next",
         "a" + marks.left(grapheme_bounds::codePoints - 1) + " next"},
        {"hearts joined into one grapheme", QString("\u2764\u200D").repeated(100) + "\u2764",
         QString("\u2764\u200D").repeated(grapheme_bounds::joinedEmoji - 1) + "\u2764"},
        {"real sequences of up to four emoji", kiss + " " + family + " " + scotland,
         kiss + " " + family + " " + scotland},
        {"a family with a fourth and a fifth member joined",
         family + QString("\u200D\U0001F466").repeated(2) + " next",
         family + "\u200D\U0001F466 next"},
        {"a chain of toned emoji, each kept with its tone",
         QString("\U0001F44D\U0001F3FD\u200D").repeated(9) + "\U0001F44D",
         QString("\U0001F44D\U0001F3FD\u200D").repeated(3) + "\U0001F44D\U0001F3FD"},
        {"two such letters", "a" + marks + "b" + marks,
         "a" + marks.left(grapheme_bounds::codePoints - 1) + "b" +
             marks.left(grapheme_bounds::codePoints - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must match exactly: text before and after a cut grapheme survives, and an
        // ordinary text comes back unchanged.
        EXPECT_EQ(withBoundedGraphemes(c.text), c.shown);
    }
    for (const auto& shape : fixtures::hostileShapes()) {
        SCOPED_TRACE(std::string(shape.name));
        const QString shown = withBoundedGraphemes(hostile(shape.shape));
        // Both bounds must hold for every shape, whichever of them the shape was built to strain.
        EXPECT_LE(longestGrapheme(shown), grapheme_bounds::codePoints);
        EXPECT_LE(mostJoinedEmoji(shown), grapheme_bounds::joinedEmoji);
        // An emoji run holds no over-long grapheme, so bounding graphemes must return it code
        // point for code point.
        if (isEmojiRun(shape.shape)) // nothing to cut: every emoji is kept
            EXPECT_EQ(shown, hostile(shape.shape));
    }
}

TEST(GraphemeBoundsTest, APrefixEndsAfterAChainOfMoreEmojiThanARealSequenceJoins) {
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString hearts =
        QString("\u2764\u200D").repeated(grapheme_bounds::joinedEmoji - 1) + "\u2764";
    struct Case {
        const char* what;
        QString text;
        QString shown;
        bool cut;
    };
    const Case cases[] = {
        {"a real sequence between words", "before " + family + " after",
         "before " + family + " after", false},
        {"a chain of 100 hearts between words",
         "before " + QString("\u2764\u200D").repeated(100) + "\u2764 after", "before " + hearts,
         true},
        {"a chain of 100 hearts at the end", "before " + QString("\u2764\u200D").repeated(100),
         "before " + hearts, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // cut is true only when text follows the shortened chain. A chain at the very end is still
        // shortened to joinedEmoji hearts, but cut stays false.
        const GraphemePrefix prefix = graphemePrefix(c.text, 400, 4000);
        EXPECT_EQ(prefix.text, c.shown);
        EXPECT_EQ(prefix.cut, c.cut);
    }
    // A message keeps what follows the chain.
    EXPECT_EQ(withBoundedGraphemes(cases[1].text), "before " + hearts + " after");
}

// Every hostile shape is checked against each of the three character limits the views use.
TEST(GraphemeBoundsTest, ABoundedTextLaysOutLittleOfAnyHostileText) {
    struct Case {
        int limit;
    };
    const Case cases[] = {{text_bounds::labelCharacters},
                          {text_bounds::bodyCharacters},
                          {text_bounds::titleCharacters}};
    for (const auto& shape : fixtures::hostileShapes()) {
        const std::string text = fixtures::hostileText(shape.shape, 100'000);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(c.limit));
            // The std::string_view and QString overloads must agree on the bounds, so both are
            // checked on the same text.
            for (const QString& shown : {boundedText(std::string_view(text), c.limit),
                                         boundedText(QString::fromStdString(text), c.limit)}) {
                // The output may hold limit × unitsPerCharacter UTF-16 units plus one more, the
                // room for the trailing ellipsis U+2026.
                EXPECT_LE(shown.size(), c.limit * text_bounds::unitsPerCharacter + 1);
                EXPECT_LE(longestGrapheme(shown), grapheme_bounds::codePoints);
                // Emoji beyond the bound are left out, and the cut is marked.
                if (shape.shape == HostileShape::joinedEmoji || isEmojiRun(shape.shape))
                    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
                // A run of emoji keeps no more than a few lines of them.
                if (isEmojiRun(shape.shape))
                    EXPECT_LE(codePoints(shown) - 1,
                              std::max(grapheme_bounds::minimumEmoji,
                                       c.limit / grapheme_bounds::charactersPerEmoji));
            }
        }
    }
}

// Reduces each run to a (start, length) pair in UTF-16 units so the cases can compare plain pairs.
std::vector<std::pair<int, int>> sequencesOf(const QString& text) {
    std::vector<std::pair<int, int>> found;
    for (const TextRun& run : emojiSequences(text))
        found.emplace_back(run.start, run.length);
    return found;
}

TEST(EmojiSequencesTest, FindsEachEmojiShownAsAPictureWithAllThatJoinsIt) {
    const QString face = QString::fromUtf8("\U0001F600");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString toned = QString::fromUtf8("\U0001F44D\U0001F3FD");
    const QString flags = QString::fromUtf8("\U0001F1FA\U0001F1E6\U0001F1E9\U0001F1EA");
    const QString scotland =
        QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F");
    // Devanagari joins letters with a zero-width joiner too.
    const QString indic = QString::fromUtf8("\u0915\u094D\u200D\u0937");
    struct Case {
        const char* what;
        QString text;
        std::vector<std::pair<int, int>> sequences;
    };
    // Offsets are UTF-16 units. "Thanks " is 7 units and the face a surrogate pair, giving {7, 2}.
    // After "a ", the family is 2+1+2+1+2 = 8 units at 2, the toned hand 4 at 10, each flag pair 4
    // at 14 and 18, and the seven astral code points of the subdivision flag 14 at 22.
    const Case cases[] = {
        {"ordinary text", "Opening hours " + indic.repeated(4), {}},
        {"an emoji among words", "Thanks " + face + " see you", {{7, 2}}},
        {"a family, a toned hand, two flags and a subdivision's flag",
         "a " + family + toned + flags + scotland,
         {{2, 8}, {10, 4}, {14, 4}, {18, 4}, {22, 14}}},
        {"pictographs meant as text", QString::fromUtf8("\u00A9 \u2764 \u263A \u2122"), {}},
        {"a heart asked for as an emoji", QString::fromUtf8("\u2764\uFE0F!"), {{0, 2}}},
        {"a face asked for as text", face + QChar(0xFE0E), {}},
        {"a keycap", QString::fromUtf8("1\uFE0F\u20E3"), {}},
        {"a heart joined to a fire", QString::fromUtf8("\u2764\u200D\U0001F525"), {{0, 4}}},
        {"a joiner before a letter ends the emoji", face + QChar(0x200D) + "x", {{0, 2}}},
        {"a lone indicator and a lone surrogate",
         QString::fromUtf8("\U0001F1FA ") + QChar(0xD83D) + "a",
         {{0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Text-style pictographs, the keycap and Devanagari joins give no run. A heart with U+FE0F
        // gives a run, and so does a lone regional indicator, while the trailing joiner and the
        // lone surrogate are left out.
        EXPECT_EQ(sequencesOf(c.text), c.sequences);
    }
}

// A pixel size, rather than a point size, keeps line heights and widths independent of the
// screen's DPI, so pixel checks such as the ones below can rely on them.
QFont textFont() {
    QFont font;
    font.setPixelSize(15);
    return font;
}

TEST(BoundedTextViewTest, BreaksItsLinesOncePerWidthAndKeepsTheWidthsALayoutAsksFor) {
    for (const auto& shape : fixtures::hostileShapes()) {
        SCOPED_TRACE(std::string(shape.name));
        BoundedTextView view;
        const QString text = hostile(shape.shape);
        view.applyWhole(text, textFont(), Qt::black, text_bounds::titleCharacters);
        // The bounded view still offers the whole text to accessibility, even though it lays out
        // only a prefix.
        EXPECT_EQ(view.accessibleName(), text);
        // A box layout asks about a few widths, again and again.
        for (int round = 0; round < 3; ++round) {
            // Three rounds over four widths plus sizeHint make fifteen layout requests. The view
            // must break lines once per distinct width and reuse the result afterwards.
            for (const int width : {120, 240, 310, 355}) {
                // Every line of the bounded prefix; the cut marked on the last.
                EXPECT_TRUE(view.lines(width).back().endsWith(QChar(0x2026)));
                view.heightForWidth(width);
            }
            view.sizeHint();
        }
        // The five passes are one for each of 120, 240, 310 and 355, plus the one sizeHint needs.
        EXPECT_EQ(view.layoutPasses(), 5); // four widths and the hint's
        view.resize(240, view.heightForWidth(240));
        view.grab();
        view.grab();
        // Resizing to an already measured width and painting twice must reuse the lines broken for
        // 240.
        EXPECT_EQ(view.layoutPasses(), 5);
        // A new text is laid out afresh.
        view.applyWhole("Short", textFont(), Qt::black, text_bounds::titleCharacters);
        // applyWhole with a short text must drop the cached lines. "Short" then fits on one line
        // at 240 with no ellipsis.
        EXPECT_EQ(view.lines(240), QStringList{"Short"});
    }
}

/// The first and last inked columns of `image`'s rows from `top` to `bottom`.
std::pair<int, int> inkedColumns(const QImage& image, int top, int bottom) {
    // The starting values (left past the last column, right = -1) come back unchanged when no row
    // in [top, bottom) differs from the top-left pixel, which is taken as the background.
    int left = image.width();
    int right = -1;
    const QColor background = image.pixelColor(0, 0);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

TEST(BoundedTextViewTest, RightToLeftLinesKeepToTheRightEdgeAndACutLineEndsInItsEllipsisOnTheLeft) {
    const int width = 300;
    const int line = static_cast<int>(QFontMetricsF(textFont()).height());
    BoundedTextView view;
    view.setAutoFillBackground(true);
    view.applyWhole(QStringLiteral("שלום עולם"), textFont(), Qt::black,
                    text_bounds::titleCharacters);
    view.resize(width, view.heightForWidth(width));
    const auto [left, right] = inkedColumns(view.grab().toImage(), 0, line);
    // A short right-to-left line ends within 4 px of the right edge and starts past the middle,
    // because it is aligned right rather than stretched or aligned left.
    EXPECT_NEAR(right, width, 4);
    EXPECT_GT(left, width / 2);

    // Four lines' worth in a title of two: the second line is full, its ellipsis at its end.
    BoundedTextView cut;
    cut.setAutoFillBackground(true);
    // Twenty repeats fill about four lines at 300 px; a limit of 2 keeps two lines and cuts the
    // rest.
    cut.apply(QStringLiteral("שלום עולם ").repeated(20), textFont(), Qt::black, 2);
    cut.resize(width, cut.heightForWidth(width));
    ASSERT_EQ(cut.lines(width).size(), 2);
    ASSERT_TRUE(cut.lines(width).back().endsWith(QChar(0x2026)));
    // The band from line to 2 * line covers only the second line, the one that carries the
    // ellipsis.
    const auto [cutLeft, cutRight] = inkedColumns(cut.grab().toImage(), line, 2 * line);
    EXPECT_NEAR(cutRight, width, 4);
    // In right-to-left order the ellipsis sits at the line's logical end, which is drawn on the
    // left, so ink reaches past the first quarter of the width.
    EXPECT_LT(cutLeft, width / 4);
}

TEST(FormOptionRowTest, MeasuresItsTextOncePerWidthAndWrapsIt) {
    FormOptionRow row("Deliver to the address on my account, or to the nearest pick-up point");
    const int narrow = row.heightForWidth(120);
    EXPECT_GT(narrow, row.heightForWidth(600));
    // At 600 px the text fits on one line, and the row is then 44 px tall.
    EXPECT_EQ(row.heightForWidth(600), 44);
    // The row is 328 wide so that, after the 28 px check box column, its text is laid out 300
    // wide.
    row.resize(300 + 28, 44); // the text's width is the row's less the check box column
    for (int round = 0; round < 4; ++round)
        for (const int width : {120, 600, 328})
            row.heightForWidth(width);
    // Twelve height queries over three widths cost three layout passes, so the label measures once
    // per width.
    EXPECT_EQ(row.label().layoutPasses(), 3);

    const QString text = hostile(HostileShape::stackedMarks);
    FormOptionRow hostileRow(text);
    EXPECT_EQ(hostileRow.accessibleName(), text);
    // The row draws a bounded label while its accessible name above still carries the whole text.
    EXPECT_LE(hostileRow.text().size(),
              text_bounds::labelCharacters * text_bounds::unitsPerCharacter + 1);
    // Even thousands of stacked marks leave the row at the one-line height of 44.
    EXPECT_EQ(hostileRow.heightForWidth(300), 44);
}

TEST(MessageRowHostileTextTest, ShowsTheWholeTextAndOnlyCutsAGraphemeOfThousandsOfMarks) {
    const auto experience = fixtures::experience("en");
    const std::string marks = fixtures::hostileText(HostileShape::stackedMarks, 10'000);
    const std::string ordinary = fixtures::mixedText(20'000);
    struct Case {
        const char* what;
        std::string text;
        bool cut;
    };
    const Case cases[] = {
        {"ordinary", ordinary, false},
        {"emoji run", fixtures::hostileText(HostileShape::emojiRun, 20'000), false},
        {"marks between words", "before " + marks + " after", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRowView row(fixtures::message("m", "outbound", "ai", c.text), experience.appearance,
                           experience.copy, nullptr, "en", true,
                           std::make_shared<VelmoraFixedPlatformSettings>());
        const TextBlockView* body = nullptr;
        // The body is taken to be the text block with the longest text, since the row holds other,
        // shorter blocks.
        for (auto* block : row.findChildren<TextBlockView*>())
            if (!body || block->block().text().size() > body->block().text().size())
                body = block;
        ASSERT_TRUE(body);
        const QString text = QString::fromStdString(c.text);
        EXPECT_EQ(body->block().text(), text);
        if (c.cut) {
            EXPECT_TRUE(body->block().displayedText().startsWith("before "));
            EXPECT_TRUE(body->block().displayedText().endsWith(" after"));
            // The 13 counts "before " (7) and " after" (6); the rest allows for the bounded
            // grapheme, so thousands of marks cannot pass.
            EXPECT_LE(body->block().displayedText().size(), 13 + 2 * grapheme_bounds::codePoints);
        } else {
            QString displayed = text;
            // Newlines are shown as U+2028 line separators, which is the only difference an uncut
            // message may have.
            displayed.replace('\n', QChar::LineSeparator);
            EXPECT_EQ(body->block().displayedText(), displayed);
        }
    }
}

TEST(MessageRowHostileTextTest, ControlsAndOverridesAreNotDrawnAndTheMessageKeepsThem) {
    const auto experience = fixtures::experience("en");
    const QChar rle(0x202B);
    const QChar pdf(0x202C);
    const QString hebrew = QString::fromUtf8("שלום");
    struct Case {
        const char* what;
        std::string text;
        QString drawn;
        QString read;
    };
    // In the cases, escape sequences, NUL and BEL are dropped, "\r\n" becomes one line separator
    // and a tab is drawn but read as a space. Overrides and their closing marks are dropped. An
    // embedding is kept, and the missing pop mark is appended so it ends with the message.
    const Case cases[] = {
        {"a colour sequence, a NUL and a bell",
         "\x1b[31mred\x1b[0m and " + std::string(1, '\0') + "bold\x07!", "red and bold!",
         "red and bold!"},
        {"lines and a tab", "Order:\t1001\r\nShipped",
         "Order:\t1001" + QString(QChar::LineSeparator) + "Shipped", "Order: 1001 Shipped"},
        {"an override reversed what follows it", "Open \u202Eevil\u202C now\n\u202Enext",
         "Open evil now" + QString(QChar::LineSeparator) + "next", "Open evil now next"},
        {"an embedding ends with its message", "\u202B\u05E9\u05DC\u05D5\u05DD", rle + hebrew + pdf,
         hebrew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRowView row(fixtures::message("m", "inbound", "ai", c.text), experience.appearance,
                           experience.copy, nullptr, "en", true,
                           std::make_shared<VelmoraFixedPlatformSettings>());
        // The row is laid out and painted before inspection, so the displayed text checked below
        // is what painting used.
        row.resize(380, row.heightForWidth(380));
        row.grab();
        const TextBlockView* body = nullptr;
        for (auto* block : row.findChildren<TextBlockView*>())
            if (block->block().text() == QString::fromStdString(c.text))
                body = block;
        ASSERT_TRUE(body);
        EXPECT_EQ(body->block().displayedText(), c.drawn);
        EXPECT_EQ(body->accessibleName(), c.read);
        EXPECT_EQ(row.message().bodyText, c.text) << "the message itself is kept as it came";
    }
}

/// Every element under `element` that has no children of its own, and so is read by itself.
void collectLeaves(QAccessibleInterface* element, std::vector<QAccessibleInterface*>& leaves) {
    // An element with no children is a leaf that is read by itself; null children are skipped, and
    // the recursion goes depth first.
    const int count = element->childCount();
    if (count == 0)
        leaves.push_back(element);
    for (int i = 0; i < count; ++i)
        if (QAccessibleInterface* child = element->child(i))
            collectLeaves(child, leaves);
}

TEST(HelpScreenHostileTextTest, TheContactCardIsOneElementNamedByItsTitle) {
    const auto experience = fixtures::experience("en");
    VelmoraWidgetContentSnapshot snapshot;
    snapshot.behavior.enabled = true;
    const VelmoraWidgetContentState content(snapshot, false, std::nullopt);
    const std::optional<VelmoraError> noError;
    HomeScreenView view;
    view.apply(homeScreenModel({content, true, false, noError}, PanelContext{experience}),
               std::nullopt, true, 1);
    view.resize(380, view.heightForWidth(380));
    view.show();
    // Events are drained after show so that layout and the accessibility tree are complete before
    // the card is looked up by its object name.
    testing::drainEvents();
    auto* card = view.findChild<QWidget*>("velmora.widget.home.contact");
    ASSERT_TRUE(card);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(),
              experience.copy.values().at("home.sendMessage"));
    EXPECT_EQ(element->role(), QAccessible::Button);
    // Neither the arrow nor the detail is read out: the card is the only element.
    std::vector<QAccessibleInterface*> leaves;
    collectLeaves(element, leaves);
    // The only leaf under the card must be the card itself. Otherwise its arrow or detail would be
    // read out as separate elements.
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves.front(), element);
    // It is still pressed as a button.
    ASSERT_TRUE(element->actionInterface());
    EXPECT_TRUE(element->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
}

TEST(HelpScreenHostileTextTest, ShownScreenLaysNoTitleOutAgainAtAWidthItHasSeen) {
    const auto experience = fixtures::experience("en");
    const std::string title = fixtures::hostileText(HostileShape::markGraphemes, 30'000);
    VelmoraWidgetContentSnapshot content;
    content.locale = "en";
    content.behavior.enabled = true;
    content.behavior.showFaqFirst = true;
    // Twenty-five FAQ entries use the same 30,000 code point text of mark graphemes for both
    // question and answer, which gives many bounded titles to lay out.
    for (int i = 0; i < 25; ++i) {
        const std::string id = "q" + std::to_string(i);
        content.messages[id] = title;
        content.messages[id + ".a"] = title;
        content.behavior.faq.push_back(
            {id, id, id + ".a", "contact-support", std::nullopt, std::nullopt, std::nullopt});
    }
    const VelmoraWidgetContentState state(content, false, std::nullopt);
    HelpInputs inputs{.content = state};
    inputs.messagesAvailable = true;
    HelpScreenView view;
    view.apply(helpScreenModel(inputs, PanelContext{experience, false, true}), "", true, 1);
    view.resize(380, view.heightForWidth(380));
    view.show();
    testing::drainEvents();
    const auto titles = view.findChildren<BoundedTextView*>();
    // At least one BoundedTextView is expected per entry; more may exist elsewhere on the screen.
    ASSERT_GE(titles.size(), 25);
    std::vector<int> passes;
    for (const auto* t : titles)
        passes.push_back(t->layoutPasses());
    // The layout asks again at the same widths, and the screen is painted again.
    view.layout()->invalidate();
    view.layout()->activate();
    view.grab();
    testing::drainEvents();
    for (qsizetype i = 0; i < titles.size(); ++i)
        EXPECT_EQ(titles[i]->layoutPasses(), passes[static_cast<std::size_t>(i)]) << i;
}

} // namespace
} // namespace velmora
