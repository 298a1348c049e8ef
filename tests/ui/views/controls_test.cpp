/*
 * Tests for the shared widgets: line-height text, the progress label, icon outlines, button styles
 * and styled buttons, and the message text input. Each test builds a model or style value and
 * checks both the pure helper that derives numbers from it and the widget built from it. The
 * checks cover sizes, accessible names and elements, layout direction, and pixels grabbed from the
 * drawn widget. Several tests show the widget and call testing::drainEvents before measuring, so
 * queued resize and layout work has run first. kFocusMarkRoom and focusMarkContent separate the
 * drawn shape from the space kept around it for the focus mark.
 */
#include "platform/qt_conversions.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/button_style_model.hpp"
#include "views/shared/line_height_text.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/widget_icon.hpp"
#include "views/transcript/message_text_view.hpp"
#include "views/transcript/message_text_view_model.hpp"

#include "ui/text_line_checks.hpp"
#include "ui/ui_test_support.hpp"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using namespace detail;

// The body font most tests share: the bundled family at 14 points, converted through toQFont.
QFont bodyFont() {
    return toQFont({.bundledFamily = true, .pointSize = 14});
}

TEST(LineHeightTextTest, EveryLineIsExactlyTheLineHeightAndGlyphsSitCentred) {
    const QFont font = bodyFont();
    // fontLine is the font's own line height, so asking for a line height equal to it must move
    // the baseline by nothing.
    const double fontLine = QFontMetricsF(font).height();
    EXPECT_DOUBLE_EQ(lineHeightBaselineOffset(fontLine, fontLine), 0);
    // The offset is half the gap between the requested line height and the font line: (30 − 20) /
    // 2 = 5, and (16 − 20) / 2 = −2 when the line is tighter than the font.
    EXPECT_DOUBLE_EQ(lineHeightBaselineOffset(30, 20), 5);
    EXPECT_DOUBLE_EQ(lineHeightBaselineOffset(16, 20), -2);

    // The text starts empty so the first checks cover that case: a height of zero and an empty
    // accessible name.
    LineHeightTextModel model{.text = "",
                              .lineHeight = 24,
                              .preferredMaxWidth = 200,
                              .accessibilityIdentifier = "velmora.widget.home-title"};
    VelmoraLineHeightText text(model, font);
    EXPECT_EQ(text.objectName(), "velmora.widget.home-title");
    EXPECT_EQ(text.heightForWidth(200), 0);
    EXPECT_EQ(text.accessibleName(), "");

    // The second apply changes both the text and the identifier, and only the text is expected to
    // take effect.
    model.text = "A support conversation that needs several lines at this width, wrapped at "
                 "word boundaries";
    model.accessibilityIdentifier = "changed";
    text.apply(model, font);
    // Resizing to its own height-for-width at 200 makes lineCount reflect the layout wrapped at
    // that width.
    text.resize(200, text.heightForWidth(200));
    EXPECT_GT(text.lineCount(), 2);
    // Each line takes exactly lineHeight, so the total is lineCount × 24 with no extra leading
    // between or around lines.
    EXPECT_EQ(text.heightForWidth(200), text.lineCount() * 24);
    EXPECT_EQ(text.objectName(), "velmora.widget.home-title"); // set once, at creation
    EXPECT_EQ(text.accessibleName(), QString::fromStdString(model.text));
    // Wider than its preferred maximum, it still wraps there.
    EXPECT_EQ(text.heightForWidth(1000), text.heightForWidth(200));
}

// Both motion settings run through the model and then the widget. Whichever element is shown, the
// spoken text must be the same.
TEST(ProgressLabelTest, ReducedMotionShowsTheTextOtherwiseASpinnerAndBothSpeakTheText) {
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        const auto model = progressLabelModel("Working…", reduceMotion, 1);
        EXPECT_EQ(model.showsText, reduceMotion);
        EXPECT_EQ(model.showsSpinner, !reduceMotion);
        EXPECT_EQ(model.accessibleName, "Working…");
        EXPECT_EQ(model.objectName, "velmora.widget.loading");
        // The model picks the footnote size, 13 points, whatever the motion setting.
        EXPECT_DOUBLE_EQ(model.font.pointSize, 13); // footnote
        VelmoraProgressLabel label(model);
        EXPECT_EQ(label.accessibleName(), "Working…");
        EXPECT_EQ(label.spinnerShown(), !reduceMotion);

        // One element, read once, whichever it shows.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&label);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->childCount(), 0);
        EXPECT_EQ(element->text(QAccessible::Name), "Working…");
        EXPECT_TRUE(element->state().busy);

        // The text stands where the spinner stands: centred, or at the leading edge of a line.
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(direction);
            label.setLayoutDirection(direction);
            label.setAlignment(Qt::AlignCenter);
            label.resize(300, 120);
            // contentRect is the area of whatever is shown, text or spinner. At 300×120 it must be
            // non-empty for the centring checks to mean anything.
            const QRect content = label.contentRect();
            ASSERT_FALSE(content.isEmpty());
            EXPECT_NEAR(content.center().x(), label.rect().center().x(), 1);
            EXPECT_NEAR(content.center().y(), label.rect().center().y(), 1);
            label.setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
            const QRect leading = label.contentRect();
            // With leading alignment the content touches the start edge. In left-to-right that is
            // left() == 0; in right-to-left it is right() == 299, so 300 − 1 − 299 = 0.
            EXPECT_EQ(direction == Qt::LeftToRight ? leading.left() : 300 - 1 - leading.right(), 0);
        }
    }
    // A text wider than the label wraps, and the label is as tall as its lines.
    VelmoraProgressLabel wrapped(
        progressLabelModel("Connecting to the support team, this can take a moment", true, 1));
    // Reduced motion is on here, so the text is shown. At 80 pixels it wraps into more lines than
    // at 600, so the label is taller.
    EXPECT_GT(wrapped.heightForWidth(80), wrapped.heightForWidth(600));
}

// Icon outlines are command lists on a 24-unit grid, and iconPath scales each axis separately into
// the rectangle it is given.
TEST(WidgetIconTest, OutlinesScaleFromTheGridAndTheClipIsShared) {
    // attachment and paperclip must produce identical command lists.
    EXPECT_EQ(iconCommands(VelmoraWidgetIconKind::attachment),
              iconCommands(VelmoraWidgetIconKind::paperclip));
    const QPainterPath grid = iconPath(VelmoraWidgetIconKind::close, QRectF(0, 0, 24, 24));
    // The close icon has four path elements at grid size: the first is (6,6) and the fourth is
    // (6,18).
    ASSERT_EQ(grid.elementCount(), 4);
    EXPECT_EQ(QPointF(grid.elementAt(0)), QPointF(6, 6));
    EXPECT_EQ(QPointF(grid.elementAt(3)), QPointF(6, 18));
    const QPainterPath half = iconPath(VelmoraWidgetIconKind::close, QRectF(0, 0, 12, 12));
    // A 12×12 rectangle halves every coordinate, so the second element, (18,18) on the grid, lands
    // at (9,9).
    EXPECT_EQ(QPointF(half.elementAt(1)), QPointF(9, 9));
    const QPainterPath stretched = iconPath(VelmoraWidgetIconKind::close, QRectF(0, 0, 48, 24));
    // A 48×24 rectangle scales x by 2 and y by 1, so (18,18) becomes (36,18). The icon stretches
    // rather than keeping its aspect ratio.
    EXPECT_EQ(QPointF(stretched.elementAt(1)), QPointF(36, 18));
    for (auto kind :
         {VelmoraWidgetIconKind::forward, VelmoraWidgetIconKind::help, VelmoraWidgetIconKind::home,
          VelmoraWidgetIconKind::messages, VelmoraWidgetIconKind::send}) {
        // At grid size each listed outline stays inside its 24×24 box, so none of it is clipped
        // when drawn.
        const QRectF bounds = iconPath(kind, QRectF(0, 0, 24, 24)).boundingRect();
        EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(bounds)) << static_cast<int>(kind);
    }
}

// buttonLook maps each style variant and pressed state to a ButtonLook, and the table below gives
// the expected fill and border for each variant.
TEST(ButtonStyleTest, EachStyleDrawsItsFillAndBorderAndOnlyPressingChangesIt) {
    const VelmoraColor text{1, 2, 3, 255}, fill{10, 20, 30, 255}, edge{40, 50, 60, 255},
        accent{200, 100, 0, 255};
    const VelmoraFontSpec font{
        .bundledFamily = true, .pointSize = 14, .weight = VelmoraFontWeight::medium};
    struct Case {
        const char* name;
        ButtonStyle style;
        VelmoraColor fill;
        VelmoraColor border;
    };
    // The primary style reuses its fill as the border and the secondary uses its edge colour. The
    // choice style reuses the accent with alpha 13 for the fill and alpha 89 for the border.
    const Case cases[] = {
        {"primary", PrimaryButtonStyle{font, text, fill, 8, 2}, fill, fill},
        {"secondary", SecondaryButtonStyle{font, text, fill, edge, 8, 2}, fill, edge},
        {"choice",
         ChoiceButtonStyle{font, text, accent, 8, 2},
         {200, 100, 0, 13},
         {200, 100, 0, 89}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only opacity changes when pressed, dropping to 0.82. Colours, font, radius, border
        // width, the 44 minimum height and the 10 padding stay the same in both states.
        for (const bool pressed : {false, true}) {
            const ButtonLook look = buttonLook(c.style, pressed);
            EXPECT_EQ(look.fill, c.fill);
            EXPECT_EQ(look.border, c.border);
            EXPECT_EQ(look.foreground, text);
            EXPECT_EQ(look.font, font);
            EXPECT_DOUBLE_EQ(look.radius, 8);
            EXPECT_DOUBLE_EQ(look.borderWidth, 2);
            EXPECT_DOUBLE_EQ(look.opacity, pressed ? 0.82 : 1);
            EXPECT_DOUBLE_EQ(look.minimumHeight, 44);
            EXPECT_DOUBLE_EQ(look.horizontalPadding, 10);
        }
    }
}

TEST(ButtonStyleTest, TheButtonIsAtLeast44HighAndGrowsWithALongLabel) {
    const ButtonStyle style = SecondaryButtonStyle{{.bundledFamily = true, .pointSize = 14},
                                                   {0, 0, 0, 255},
                                                   {255, 255, 255, 255},
                                                   {0, 0, 0, 255},
                                                   8,
                                                   1};
    // The shape is 44 high; around it, the room the focus mark keeps.
    VelmoraStyledButton shortButton("OK", style);
    // A one-line label gives the 44-high shape plus kFocusMarkRoom above and below it.
    EXPECT_EQ(shortButton.heightForWidth(200), 44 + 2 * kFocusMarkRoom);
    // Repeating the label four times forces it to wrap at 200, so the height goes past the
    // minimum.
    VelmoraStyledButton longButton(QString("Choose another delivery window ").repeated(4), style);
    EXPECT_GT(longButton.heightForWidth(200), 44 + 2 * kFocusMarkRoom);
    EXPECT_EQ(longButton.accessibleName(), longButton.text());
    // The look is sampled inside the pressed signal, because once mouseRelease returns the button
    // is back at full opacity.
    bool pressedLook = false;
    QObject::connect(&shortButton, &QAbstractButton::pressed,
                     [&] { pressedLook = shortButton.currentLook().opacity == 0.82; });
    // The resize gives the press a real area; QTest presses at the widget's centre by default.
    shortButton.resize(200, 44);
    QTest::mousePress(&shortButton, Qt::LeftButton);
    EXPECT_TRUE(pressedLook);
    QTest::mouseRelease(&shortButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(shortButton.currentLook().opacity, 1);
}

// A two-line label whose second line is much shorter. Fill and border share one colour, with no
// radius and no border width, so only text ink differs from the background.
TEST(ButtonStyleTest, TheLabelsLinesAreEachCentredEitherWayRound) {
    const VelmoraColor fill{250, 250, 250, 255};
    const ButtonStyle style = SecondaryButtonStyle{
        {.bundledFamily = true, .pointSize = 14}, {0, 0, 0, 255}, fill, fill, 0, 0};
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        VelmoraStyledButton button("Choose another delivery window\nNow", style);
        button.setLayoutDirection(direction);
        button.resize(300, button.heightForWidth(300));
        // The shape alone, inside the room the focus mark keeps.
        const QImage shape = button.grab(focusMarkContent(button.rect())).toImage();
        // inkLines is used here to give one [left, right] column pair for each line of ink that
        // differs from the fill colour, scanned over the full width.
        const auto lines = testing::inkLines(shape, toQColor(fill), 0, shape.width());
        ASSERT_EQ(lines.size(), 2u);
        // Each line centred in the button, the short one too, whichever side leads.
        for (const auto& [left, right] : lines)
            EXPECT_NEAR(left, shape.width() - 1 - right, 2);
    }
}

// The same check runs for two border widths. The border must cover exactly width rows at the
// shape's top and bottom edges.
TEST(ButtonStyleTest, ADisabledButtonLooksTheSameAndItsBorderIsWhole) {
    const VelmoraColor fill{250, 250, 250, 255}, edge{200, 0, 0, 255};
    for (const double width : {2.0, 4.0}) {
        SCOPED_TRACE(width);
        const ButtonStyle style = SecondaryButtonStyle{
            {.bundledFamily = true, .pointSize = 14}, {0, 0, 0, 255}, fill, edge, 0, width};
        VelmoraStyledButton button("Confirm", style);
        button.resize(200, 44 + 2 * kFocusMarkRoom);
        const QImage enabled = button.grab().toImage();
        // Disabling the button must leave the grabbed image unchanged pixel for pixel.
        button.setEnabled(false);
        EXPECT_EQ(button.grab().toImage(), enabled);
        // Down the middle: a border of the whole width from the shape's top edge (inside the
        // mark's room), then the fill; the same from its bottom edge.
        const int x = 100, w = static_cast<int>(width);
        // The shape starts kFocusMarkRoom rows down and is 44 high, so its last row is
        // kFocusMarkRoom + 43.
        const int top = kFocusMarkRoom, bottom = kFocusMarkRoom + 43;
        for (int y = 0; y < w; ++y) {
            EXPECT_EQ(enabled.pixelColor(x, top + y), toQColor(edge)) << y;
            EXPECT_EQ(enabled.pixelColor(x, bottom - y), toQColor(edge)) << y;
        }
        // The row just past the border on each side is already fill, so the border is no wider
        // than width either.
        EXPECT_EQ(enabled.pixelColor(x, top + w), toQColor(fill));
        EXPECT_EQ(enabled.pixelColor(x, bottom - w), toQColor(fill));
    }
}

// placeholderRect is the area the placeholder is drawn in. whole is the advance of the full string
// in the body font.
TEST(MessageTextViewTest, APlaceholderCutInANarrowInputShowsWholeOnceItIsWider) {
    VelmoraMessageTextView view({.placeholder = "Write a message to the support team",
                                 .textColor = {0, 0, 0, 255},
                                 .placeholderColor = {120, 120, 120, 255},
                                 .font = bodyFont()});
    const int whole = QFontMetrics(bodyFont())
                          .horizontalAdvance(QStringLiteral("Write a message to the support team"));
    view.resize(400, 36);
    view.show();
    // drainEvents lets the show and the resize be processed before the placeholder geometry is
    // read.
    testing::drainEvents();
    EXPECT_EQ(view.placeholderRect().width(), whole);
    view.resize(60, 36);
    testing::drainEvents();
    // At 60 pixels the placeholder is cut to fit. Widening again must bring back the full width
    // rather than keep the cut size.
    EXPECT_LE(view.placeholderRect().width(), 60);
    view.resize(400, 36);
    testing::drainEvents();
    EXPECT_EQ(view.placeholderRect().width(), whole);
    // In a right-to-left input it ends at the right edge.
    view.setLayoutDirection(Qt::RightToLeft);
    testing::drainEvents();
    // In right-to-left the rectangle's right edge is the last pixel column, width − 1.
    EXPECT_EQ(view.placeholderRect().right(), view.width() - 1);
}

// The placeholder is drawn, but it must appear in the accessibility tree only as the input's own
// name.
TEST(MessageTextViewTest, ThePlaceholderIsShownButReadOutOnlyAsTheInputsName) {
    const QString words = QStringLiteral("Write a message");
    VelmoraMessageTextView view({.placeholder = words.toStdString(),
                                 .textColor = {0, 0, 0, 255},
                                 .placeholderColor = {200, 30, 30, 255},
                                 .font = bodyFont()});
    view.resize(300, 36);
    view.show();
    testing::drainEvents();
    ASSERT_TRUE(view.placeholderShown());
    QAccessibleInterface* input = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->text(QAccessible::Name), words);
    // No element inside the input says it again.
    std::vector<QAccessibleInterface*> pending{input};
    while (!pending.empty()) {
        QAccessibleInterface* element = pending.back();
        pending.pop_back();
        for (int i = 0; i < element->childCount(); ++i) {
            QAccessibleInterface* child = element->child(i);
            if (!child)
                continue;
            EXPECT_NE(child->text(QAccessible::Name), words) << child->role();
            EXPECT_NE(child->role(), QAccessible::StaticText);
            pending.push_back(child);
        }
    }
    // It is still drawn, in its colour, where it stands.
    const QImage picture = view.grab().toImage();
    const QRect at = view.placeholderRect();
    int inked = 0;
    for (int y = at.top(); y <= at.bottom(); ++y)
        for (int x = at.left(); x <= at.right(); ++x)
            if (const QColor p = picture.pixelColor(x, y); p.red() > p.green() + 60)
                ++inked;
    // More than 20 such pixels shows the placeholder really is drawn in its own colour.
    EXPECT_GT(inked, 20);
}

// Pure sizing rules: the height is the fitting height clamped to [36, 120], and scrolling turns on
// only above 120.
TEST(MessageTextViewTest, SizingClampsBetween36And120AndScrollsOnlyAbove) {
    using S = MessageTextViewSizing;
    struct Case {
        double fitting;
        double height;
        bool scrolls;
    };
    // 36.5 passes through unrounded. 120.5 is capped at 120 and scrolls, while exactly 120 does
    // not scroll.
    const Case cases[] = {{0, 36, false},      {20, 36, false},  {36, 36, false},
                          {36.5, 36.5, false}, {80, 80, false},  {120, 120, false},
                          {120.5, 120, true},  {1000, 120, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fitting);
        EXPECT_DOUBLE_EQ(S::height(c.fitting), c.height);
        EXPECT_EQ(S::scrollEnabled(c.fitting), c.scrolls);
    }
    // A width of 0, before any layout, is measured at 320; any other width is used as given.
    EXPECT_DOUBLE_EQ(S::measuringWidth(0), 320);
    EXPECT_DOUBLE_EQ(S::measuringWidth(250), 250);
    // needsRemeasure ignores a change of up to half a pixel (300.5 against 300) and a new width of
    // zero, but 300.6 triggers it.
    EXPECT_FALSE(S::needsRemeasure(300.5, 300));
    EXPECT_TRUE(S::needsRemeasure(300.6, 300));
    EXPECT_FALSE(S::needsRemeasure(0, 300));
}

TEST(MessageTextViewTest, GrowsWithItsTextThenScrollsAndShrinksBack) {
    std::vector<std::string> edits;
    VelmoraMessageTextView view({.placeholder = "Write a message",
                                 .textColor = {0, 0, 0, 255},
                                 .placeholderColor = {120, 120, 120, 255},
                                 .font = bodyFont()});
    // Every text reported through onTextChanged is recorded, so the final clearing step can be
    // checked.
    view.onTextChanged = [&](const std::string& text) { edits.push_back(text); };
    view.resize(300, view.sizeHint().height());
    EXPECT_EQ(view.objectName(), "velmora.widget.message");
    EXPECT_EQ(view.accessibleName(), "Write a message");
    EXPECT_TRUE(view.placeholderShown());
    EXPECT_EQ(view.height(), 36);
    EXPECT_FALSE(view.scrollEnabled());

    std::vector<int> heights;
    std::string text = "line";
    // Each step adds one more line, up to ten, and records the height after setBoundText.
    for (int lines = 1; lines <= 10; ++lines) {
        view.setBoundText(text);
        heights.push_back(view.height());
        text += "\nline";
    }
    EXPECT_FALSE(view.placeholderShown());
    EXPECT_EQ(heights.front(), 36);
    EXPECT_EQ(heights.back(), 120);
    EXPECT_TRUE(view.scrollEnabled());
    // The height never shrinks as lines are added. It starts at the 36 minimum and ends at the 120
    // cap, with scrolling on.
    for (std::size_t i = 1; i < heights.size(); ++i)
        EXPECT_GE(heights[i], heights[i - 1]);
    EXPECT_GT(heights[3], 36); // it grew before it reached the cap
    EXPECT_LT(heights[3], 120);

    // Clearing from outside resets the view to the minimum height, turns scrolling off and shows
    // the placeholder. It is still reported through onTextChanged as an empty text.
    view.setBoundText(""); // a sent message clears the draft from outside
    EXPECT_EQ(view.height(), 36);
    EXPECT_FALSE(view.scrollEnabled());
    EXPECT_TRUE(view.placeholderShown());
    EXPECT_EQ(edits.back(), "");
}

TEST(MessageTextViewTest, TheFittingHeightFollowsTheTextTheFontAndTheWidth) {
    VelmoraMessageTextView view({.placeholder = "Write", .font = bodyFont()});
    view.resize(300, 36);
    view.show(); // so resizes reach it at once
    // What a fresh document of the same text, font and width measures.
    const auto expected = [&view] {
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setDefaultFont(view.document()->defaultFont());
        document.setPlainText(view.toPlainText());
        document.setTextWidth(view.viewport()->width());
        return std::ceil(document.size().height()) + 2 * MessageTextViewSizing::verticalInset;
    };
    view.setBoundText("one line");
    const double oneLine = view.fittingHeight();
    EXPECT_EQ(oneLine, expected());
    // Asking a second time without any change must give the same value.
    EXPECT_EQ(view.fittingHeight(), oneLine);
    view.setBoundText("one line\nand another");
    EXPECT_GT(view.fittingHeight(), oneLine);
    EXPECT_EQ(view.fittingHeight(), expected());
    QFont larger = bodyFont();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    // Doubling the font through applyOptions alone must move the fitting height to the new
    // measure.
    view.applyOptions({.placeholder = "Write", .font = larger});
    EXPECT_EQ(view.fittingHeight(), expected());
    const double wide = view.fittingHeight();
    // Narrowing to 120 wraps the text into more lines, so the fitting height grows.
    view.resize(120, view.height());
    EXPECT_GT(view.fittingHeight(), wide);
    EXPECT_EQ(view.fittingHeight(), expected());
}

TEST(MessageTextViewTest, APastedRunWithoutBreaksWrapsAnywhereWhileOrdinaryTextWrapsAtWords) {
    VelmoraMessageTextView view({.placeholder = "Write", .font = bodyFont()});
    view.resize(300, 36);
    view.show();
    // A 100 000-character run with no spaces, made by repeating a 14-character pattern.
    std::string blob(100'000, 'A');
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = "Qm9zZTY0ZGF0YQ"[i % 14];
    const std::string words = "The quick brown fox jumps over the lazy dog again and again. ";
    // anywhere means the view must switch to WrapAnywhere; onlyWords means every line must start
    // right after a space. The long-link case keeps the normal mode, and its 900-character run
    // must still break somewhere, so it skips the word check.
    const struct Case {
        const char* name;
        std::string text;
        bool anywhere;
        bool onlyWords;
    } cases[] = {
        {"words", words + words + words, false, true},
        {"a pasted blob among words", words + blob + " thanks", true, false},
        {"a long link", words + "https://example.com/" + std::string(900, 'x') + " " + words, false,
         false},
        {"the blob deleted again", words + words, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bound text must round-trip unchanged. The wrap mode is chosen again from each new
        // text, so deleting the blob brings back word wrapping.
        view.setBoundText(c.text);
        EXPECT_EQ(view.boundText(), c.text);
        EXPECT_EQ(view.wordWrapMode(), c.anywhere ? QTextOption::WrapAnywhere
                                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Asking for documentSize forces layout, so each block's QTextLayout has its lines before
        // they are walked.
        view.document()->documentLayout()->documentSize();
        const QString text = view.document()->toPlainText();
        const double width = view.document()->textWidth();
        int lines = 0;
        int end = 0;
        // Walks every line of every block. Each line must start where the previous one ended, and
        // none may be wider than the document's text width.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i, ++lines) {
                const QTextLine line = layout->lineAt(i);
                const int start = block.position() + line.textStart();
                ASSERT_EQ(start, end);
                ASSERT_LE(line.naturalTextWidth(), width);
                // Among words, a line starts after a space.
                if (c.onlyWords && start > 0)
                    ASSERT_EQ(text[start - 1], QLatin1Char(' ')) << "line " << lines;
                end = start + line.textLength();
            }
        }
        // The last line ends at the end of the text, so nothing was dropped from the layout.
        EXPECT_EQ(end, text.size());
        // At this width the blob needs more than 1000 lines.
        EXPECT_GT(lines, c.anywhere ? 1000 : 1);
    }
}

TEST(MessageTextViewTest, TypingReportsEditsAndTheSameTextKeepsTheCaret) {
    VelmoraMessageTextView view({.placeholder = "Write", .font = bodyFont()});
    std::string bound;
    view.onTextChanged = [&](const std::string& text) { bound = text; };
    view.resize(300, 36);
    // keyClicks types into the view, and each edit reaches onTextChanged.
    QTest::keyClicks(&view, "Hi");
    EXPECT_EQ(bound, "Hi");
    EXPECT_FALSE(view.placeholderShown());
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(1);
    view.setTextCursor(cursor);
    // Setting the text it already holds must leave the caret where the user put it, at position 1.
    view.setBoundText("Hi");
    EXPECT_EQ(view.textCursor().position(), 1);
    // Deleting both characters reports an empty text and shows the placeholder again.
    QTest::keyClick(&view, Qt::Key_End);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(bound, "");
    EXPECT_TRUE(view.placeholderShown());

    // A non-editable view ignores typing, but its text can still be selected with the mouse.
    VelmoraMessageTextView readOnly(
        {.placeholder = "Write", .font = bodyFont(), .editable = false});
    readOnly.setBoundText("fixed");
    QTest::keyClicks(&readOnly, "x");
    EXPECT_EQ(readOnly.boundText(), "fixed");
    EXPECT_TRUE(readOnly.textInteractionFlags() & Qt::TextSelectableByMouse);
}

} // namespace
} // namespace velmora
