// Both writing directions: in a host laid out right to left the header's texts, the composer's
// placeholder and input start from the right, arrows point the other way, and nothing moves in a
// host laid out left to right.
#include "fixtures.hpp"
#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "ui/ui_test_support.hpp"
#include "views/attachments/message_attachment_view.hpp"
#include "views/help/help_tap_area.hpp"
#include "views/home/home_screen_view.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/panel/composer.hpp"
#include "views/panel/panel_buttons.hpp"
#include "views/panel/panel_header.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/text_block_view.hpp"
#include "views/transcript/error_row_model.hpp"
#include "views/transcript/message_row.hpp"
#include "views/transcript/message_text_view.hpp"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

namespace velmora {
namespace {

using namespace detail;
// Shorthands for the two directions that every test below loops over.
constexpr auto ltr = Qt::LeftToRight;
constexpr auto rtl = Qt::RightToLeft;

// Labels each pass of a direction loop in SCOPED_TRACE output, so a failure names the direction it
// happened in.
const char* name(Qt::LayoutDirection direction) {
    return direction == rtl ? "right to left" : "left to right";
}

/// The columns of `image` that hold anything but its commonest colour (the background).
struct Ink {
    // Both stay -1 when no pixel differs from the background, so callers check left >= 0 before
    // relying on either column.
    int left = -1;
    int right = -1;
};

// Two passes: the first counts every pixel value over the whole image and takes the commonest as
// background; the second scans column by column for the first and last columns holding any other
// value.
Ink inkOf(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // Only a strictly larger count replaces the choice, so on a tie the value met first in the
    // hash's iteration order is kept.
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    Ink ink;
    // Columns outside and rows inside: the break leaves a column at its first differing pixel, so
    // each column is read at most once in full.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                // Only the first inked column sets left; every later inked column overwrites
                // right, which ends at the last one.
                if (ink.left < 0)
                    ink.left = x;
                ink.right = x;
                break;
            }
    return ink;
}

/// Which edge a widget's drawing keeps to: true for the right.
bool inkAtRight(QWidget& widget) {
    // grab paints the widget with its current geometry and direction, so callers drain pending
    // events before asking.
    const Ink ink = inkOf(widget.grab().toImage());
    EXPECT_GE(ink.left, 0) << "nothing drawn";
    // Compares the empty margin on each side. For example, width 100 with ink from column 60 to 95
    // gives a right margin of 4 against a left margin of 60, so true. Equal margins count as left.
    return widget.width() - 1 - ink.right < ink.left;
}

/// The largest difference of one colour channel between two pictures of one size.
int difference(const QImage& a, const QImage& b) {
    // A size mismatch is reported, but the loops still compare the overlapping rectangle, so the
    // result then covers only that part.
    EXPECT_EQ(a.size(), b.size());
    int most = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            // Alpha is included, so a pixel differing only in transparency still raises the
            // result; 0 means the overlap is identical.
            most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                             std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return most;
}

// A header for the messages screen, open and with a host close button, so title, subtitle, brand
// mark and close are all present.
PanelHeaderModel header(const VelmoraWidgetExperience& experience) {
    PanelHeaderInputs inputs{
        .screen = VelmoraWidgetViewMode::messages, .isOpen = true, .hasHostClose = true};
    return panelHeaderModel(inputs, PanelContext{experience});
}

TEST(RightToLeftTest, TheHeadersTextsStandOnTheLeadingSideOfTheBrandMark) {
    const auto experience = fixtures::experience("en");
    for (const auto direction : {ltr, rtl}) {
        SCOPED_TRACE(name(direction));
        QWidget host;
        host.setLayoutDirection(direction);
        // The view is created under host, so it takes the direction set on host just above.
        auto* view = makeQtChild<PanelHeaderView>(&host);
        view->apply(header(experience), 1, true);
        // Natural height from sizeHint; 380 px gives the texts room to sit visibly toward one
        // side.
        view->resize(380, view->sizeHint().height());
        host.resize(view->size());
        host.show();
        // Lets pending layout and polish events run, so the geometry and drawing reflect the
        // direction before anything is measured.
        testing::drainEvents();
        auto* title = view->findChild<BoundedTextView*>("velmora.widget.header.title");
        auto* subtitle = qobject_cast<BoundedTextView*>(view->subtitle());
        BrandMarkView* mark = nullptr; // no meta-object of its own to find it by
        // Scans every descendant with dynamic_cast; if several matched, the last one found would
        // be kept.
        for (auto* child : view->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<BrandMarkView*>(child))
                mark = found;
        auto* close = view->findChild<QWidget*>("velmora.widget.close");
        ASSERT_TRUE(title && subtitle && mark && close);
        // Positions are mapped into the view's coordinates because the children may sit under
        // different intermediate parents.
        const auto x = [&](QWidget* child) { return child->mapTo(view, QPoint(0, 0)).x(); };
        // The brand mark leads, the close button trails, the texts keep to the mark's side.
        EXPECT_EQ(x(mark) < x(title), direction == ltr);
        EXPECT_EQ(x(close) > x(title), direction == ltr);
        // Drawn ink rather than geometry: a text widget may span the whole row while its text must
        // still keep to one side.
        EXPECT_EQ(inkAtRight(*title), direction == rtl);
        EXPECT_EQ(inkAtRight(*subtitle), direction == rtl);
    }
}

TEST(RightToLeftTest, TextsStartFromTheLeadingEdgeOfTheLayoutOrOfTheirOwnScript) {
    // One text in a script read left to right and one read right to left, so the layout's
    // direction and the text's own direction can be told apart.
    const QString english = "Where is my order?";
    const QString hebrew = QString::fromUtf8("איפה ההזמנה שלי?");
    const QFont font("Velmora Noto Sans", 14);
    struct View {
        const char* what;
        // Builds the widget under test as a child of host, showing the given text in the shared
        // font.
        std::function<QWidget*(QWidget& host, const QString& text)> make;
        /// In a left-to-right layout a right-to-left text starts from the right (a text block
        /// keeps to its text's own width at the left instead).
        bool scriptLeads = true;
    };
    const View views[] = {
        {"bounded text",
         [&](QWidget& host, const QString& text) {
             auto* view = makeQtChild<BoundedTextView>(&host);
             view->apply(text, font, Qt::black, 2);
             return view;
         }},
        {"text block",
         [&](QWidget& host, const QString& text) {
             auto* view = makeQtChild<TextBlockView>(&host);
             view->apply(text, font, Qt::black, 0);
             return view;
         },
         false},
        {"text field",
         [&](QWidget& host, const QString& text) {
             auto* field = makeQtChild<QLineEdit>(&host);
             field->setFrame(false);
             field->setFont(font);
             // Alignment is left to keepLeading, applied before the text is set; this case checks
             // that the helper follows the direction.
             keepLeading(*field);
             field->setText(text);
             return field;
         }},
        {"composer input",
         [&](QWidget& host, const QString& text) {
             auto* view = makeQtChild<VelmoraMessageTextView>(
                 VelmoraMessageTextView::Options{.textColor = VelmoraColor{}, .font = font}, &host);
             // The composer input takes a std::string, so the QString is converted first.
             view->setBoundText(text.toStdString());
             return view;
         }},
    };
    struct Case {
        Qt::LayoutDirection direction;
        bool hebrewText;
        bool atRight;
    };
    // Expected side for a view whose script leads: only English in a left-to-right layout starts
    // at the left. Hebrew starts at the right in either layout, and so does any text in a
    // right-to-left layout.
    const Case cases[] = {
        {ltr, false, false},
        {ltr, true, true},
        {rtl, false, true},
        {rtl, true, true},
    };
    for (const auto& view : views) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << view.what << ", " << name(c.direction) << ", "
                                              << (c.hebrewText ? "Hebrew" : "English"));
            QWidget host;
            QWidget* widget = view.make(host, c.hebrewText ? hebrew : english);
            // Explicit geometry, since host has no layout; at 360 by 40 every text is far narrower
            // than its widget, so its side shows.
            widget->setGeometry(0, 0, 360, 40);
            host.resize(360, 40);
            host.show();
            testing::drainEvents();
            // Turned once it is shown, as a host may do at any time.
            host.setLayoutDirection(c.direction);
            testing::drainEvents();
            // Worked case: a text block, left to right, Hebrew has atRight true, but the direction
            // is ltr and scriptLeads is false, so the expectation is left. In right to left, both
            // texts expect the right.
            EXPECT_EQ(inkAtRight(*widget), c.atRight && (c.direction == rtl || view.scriptLeads));
        }
    }
}

TEST(RightToLeftTest, TheComposersPlaceholderAndButtonsFollowTheDirection) {
    const auto experience = fixtures::experience("en");
    // Empty inputs give a composer with no draft.
    const auto model = composerModel({}, PanelContext{experience});
    for (const auto direction : {ltr, rtl}) {
        SCOPED_TRACE(name(direction));
        ComposerView composer;
        // An empty draft keeps the placeholder visible, which the assertion below relies on.
        composer.apply(model, "", QFont("Velmora Noto Sans", 15));
        composer.resize(380, composer.sizeHint().height());
        composer.show();
        testing::drainEvents();
        // Turned after it was built, as a host may do at any time.
        composer.setLayoutDirection(direction);
        testing::drainEvents();
        auto* input = composer.input();
        // Without a placeholder, the rectangle checked below would describe nothing drawn.
        ASSERT_TRUE(input->placeholderShown());
        const QRect at = input->placeholderRect();
        // The placeholder must touch the leading edge exactly: its rightmost column is width - 1
        // in right to left, and its left column is 0 in left to right.
        if (direction == rtl)
            EXPECT_EQ(at.right(), input->width() - 1);
        else
            EXPECT_EQ(at.left(), 0);
        auto* send = composer.findChild<QWidget*>("velmora.widget.send");
        auto* attach = composer.findChild<QWidget*>("velmora.widget.attachment");
        ASSERT_TRUE(send && attach);
        // Left to right puts send to the right of attach; right to left swaps them.
        EXPECT_EQ(send->x() > attach->x(), direction == ltr) << "send trails";
    }
}

/// A placeholder longer than the input ends in an ellipsis at the end its text is read to, in
/// a panel laid out either way and in an application laid out either way (a host whose own
/// language is written right to left).
TEST(RightToLeftTest, APlaceholderCutShortEndsWhereItsTextIsReadTo) {
    // The application's direction back as it was, whatever fails.
    struct Restore {
        // Captured when restore is built, before the loops change it; the destructor puts it back
        // even when an ASSERT leaves the test early.
        Qt::LayoutDirection before = QGuiApplication::layoutDirection();
        ~Restore() { QGuiApplication::setLayoutDirection(before); }
    } restore;
    // One placeholder read left to right and one read right to left, each longer than a 120 px
    // input can show.
    for (const char* placeholder : {"Напишіть повідомлення…", "כתבו לנו הודעה ארוכה מאוד…"}) {
        for (const auto direction : {ltr, rtl}) {
            SCOPED_TRACE(std::string(placeholder) + ", " + name(direction));
            // Index 0 holds the drawing made with the application laid out left to right, and
            // index 1 right to left, through the bool index below.
            QImage drawn[2];
            for (const auto applicationDirection : {ltr, rtl}) {
                QGuiApplication::setLayoutDirection(applicationDirection);
                QWidget host;
                host.setLayoutDirection(direction);
                auto* input = makeQtChild<VelmoraMessageTextView>(
                    VelmoraMessageTextView::Options{.placeholder = placeholder,
                                                    .font = QFont("Velmora Noto Sans", 15)},
                    &host);
                input->setFocusPolicy(Qt::NoFocus); // no caret beside the placeholder
                host.resize(120, 60);
                input->setGeometry(0, 0, 120, 60);
                host.show();
                testing::drainEvents();
                // Both literals already end in an ellipsis, so this check alone would pass uncut
                // text; the inequality after it confirms the text was shortened.
                ASSERT_TRUE(input->shownPlaceholder().endsWith(QChar(0x2026)));
                ASSERT_NE(input->shownPlaceholder(), QString::fromUtf8(placeholder))
                    << "not cut short";
                drawn[applicationDirection == rtl] = input->grab().toImage();
            }
            // The application's direction must leave the drawing unchanged pixel for pixel; only
            // the panel's direction and the text's script may place the ellipsis.
            EXPECT_EQ(difference(drawn[0], drawn[1]), 0)
                << "the application's direction moved the ellipsis";
            // Drawn on its own, in its own direction: the text's last letters, then the
            // ellipsis, at the end it is read to.
            const QImage& picture = drawn[0];
            // The script, not either layout direction, decides which end is inspected.
            const bool readRightToLeft = QString::fromUtf8(placeholder).isRightToLeft();
            const Ink ink = inkOf(picture);
            ASSERT_GE(ink.left, 0);
            // The ellipsis: three dots on the baseline, nothing above them in its last columns.
            const int end = readRightToLeft ? ink.left : ink.right;
            int tallest = 0;
            // Six columns inward from that end, each measured for the vertical span of its dark
            // pixels; dots are short, so a span of at most 4 px means no letter reaches there.
            for (int step = 0; step < 6; ++step) {
                const int x = readRightToLeft ? end + step : end - step;
                int top = picture.height(), bottom = -1;
                for (int y = 0; y < picture.height(); ++y)
                    if (picture.pixelColor(x, y).lightness() < 160) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                // A column with no dark pixel gives -1 - height + 1, which is negative, so it
                // cannot raise tallest.
                tallest = std::max(tallest, bottom - top + 1);
            }
            EXPECT_LE(tallest, 4) << "a letter, not the ellipsis, at the end the text is read to";
        }
    }
}

/// Try again's label on two lines in a narrow panel: each line centred in the button and the
/// whole label clear of its border, above and below too, either way round.
TEST(RightToLeftTest, AButtonsLabelOnTwoLinesIsCentredLineByLineClearOfItsBorder) {
    const auto experience = fixtures::experience("uk");
    // A network error with no further detail yields an error row whose retry style dresses the
    // button here.
    auto model = errorRowModel(
        VelmoraError(VelmoraErrorCode::network, std::nullopt, std::nullopt, "offline"), false,
        PanelContext{experience});
    for (const auto direction : {ltr, rtl}) {
        SCOPED_TRACE(name(direction));
        QWidget host;
        host.setLayoutDirection(direction);
        auto* button = makeQtChild<VelmoraStyledButton>(QString::fromUtf8("Спробувати ще раз"),
                                                        model.retryStyle, &host);
        const int width = 150;
        // heightForWidth gives the label room to wrap at 150 px, where it is expected to take two
        // lines.
        button->setGeometry(0, 0, width, button->heightForWidth(width));
        host.resize(button->size());
        host.show();
        testing::drainEvents();
        const QImage picture = button->grab().toImage();
        // Inside the border: the fill, and the label's ink on it.
        const QRect inside = focusMarkContent(button->rect()).adjusted(3, 3, -3, -3);
        // The fill is sampled at the top centre of that area, above the label.
        const QColor fill = picture.pixelColor(inside.center().x(), inside.top());
        // A pixel counts as ink when its red, green and blue differences from the fill add up to
        // more than 96.
        const auto inked = [&](int x, int y) {
            const QColor c = picture.pixelColor(x, y);
            return std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                       std::abs(c.blue() - fill.blue()) >
                   96;
        };
        // The label's lines: runs of rows with ink, and the ink's columns in each.
        struct Line {
            int top, bottom, left, right;
        };
        std::vector<Line> lines;
        bool inLine = false;
        // Rows are scanned top to bottom, each yielding its leftmost and rightmost inked columns.
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            int left = -1, right = -1;
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (inked(x, y)) {
                    left = left < 0 ? x : left;
                    right = x;
                }
            // Rows a line's glyphs leave empty between its ascenders and descenders are few.
            if (left < 0) {
                inLine = false;
                continue;
            }
            if (!inLine || lines.empty() || y - lines.back().bottom > 3)
                lines.push_back({y, y, left, right});
            inLine = true;
            auto& line = lines.back();
            line.bottom = y;
            line.left = std::min(line.left, left);
            line.right = std::max(line.right, right);
        }
        // Exactly two runs of inked rows are expected at this width.
        ASSERT_EQ(lines.size(), 2u) << "the label does not wrap at " << width;
        const QRect shape = focusMarkContent(button->rect());
        for (const auto& line : lines) {
            // Margins are measured from the shape inside the focus mark, not from the narrower
            // sampling area.
            const int before = line.left - shape.left();
            const int after = shape.right() - line.right;
            // Each line must be centred within 3 px, and lie at least 10 px from either side.
            EXPECT_NEAR(before, after, 3)
                << "a line " << line.left << "-" << line.right << " off the centre of "
                << shape.left() << "-" << shape.right();
            EXPECT_GE(std::min(before, after), 10);
        }
        // Clear of the border above and below by the sides' padding (the glyphs' ascent and
        // descent leave a little more).
        EXPECT_GE(lines.front().top - shape.top(), 10);
        EXPECT_GE(shape.bottom() - lines.back().bottom, 10);
    }
}

TEST(RightToLeftTest, ArrowsTurnRoundAndOtherIconsStay) {
    struct Case {
        VelmoraWidgetIconKind kind;
        bool turns;
    };
    const Case cases[] = {
        {VelmoraWidgetIconKind::send, true},       {VelmoraWidgetIconKind::forward, true},
        {VelmoraWidgetIconKind::paperclip, false}, {VelmoraWidgetIconKind::messages, false},
        {VelmoraWidgetIconKind::help, false},      {VelmoraWidgetIconKind::close, false},
    };
    // Each drawing builds its own host and button and grabs the button without showing it, so only
    // the paint under the inherited direction differs.
    const auto draw = [](VelmoraWidgetIconKind kind, Qt::LayoutDirection direction) {
        QWidget host;
        host.setLayoutDirection(direction);
        auto* button = makeQtChild<PanelIconButton>(
            PanelIconButton::Look{.icon = kind, .iconSize = 21, .side = 44}, &host);
        host.resize(button->size());
        return button->grab().toImage();
    };
    for (const auto& c : cases) {
        // The enum's integer value labels the trace.
        SCOPED_TRACE(static_cast<int>(c.kind));
        const QImage leftToRight = draw(c.kind, ltr);
        const QImage rightToLeft = draw(c.kind, rtl);
        if (c.turns) {
            // The same strokes the other way round, up to their smoothed edges.
            EXPECT_LE(difference(rightToLeft, leftToRight.mirrored(true, false)), 48);
            EXPECT_GE(difference(rightToLeft, leftToRight), 192);
        } else {
            // QImage equality compares pixel for pixel, so an icon that stays must draw
            // identically both ways.
            EXPECT_EQ(rightToLeft, leftToRight);
        }
    }
}

TEST(RightToLeftTest, AMessageRowTurnedAtRunTimeDrawsAsOneBuiltThatWay) {
    const auto experience = fixtures::experience("en");
    // The outbound message carries one attachment, so the comparison covers an attachment row as
    // well as a plain one.
    auto attached = fixtures::message("a", "outbound", "ai", "A reply with a file");
    attached.attachments =
        std::vector<VelmoraAttachment>{{.id = "f1", .fileName = "terms.pdf", .downloadUrl = "u"}};
    const VelmoraMessage messages[] = {
        fixtures::message("v", "inbound", "customer", "The visitor's own words"), attached};
    // With turned empty, the row is drawn in the direction it was built with; with a value, the
    // host switches after the first layout.
    const auto draw = [&](const VelmoraMessage& message, Qt::LayoutDirection built,
                          std::optional<Qt::LayoutDirection> turned) {
        QWidget host;
        host.setLayoutDirection(built);
        auto* row = makeQtChild<MessageRowView>(
            message, experience.appearance, experience.copy, nullptr, "en", false,
            std::make_shared<VelmoraFixedPlatformSettings>(), nullptr, nullptr, &host);
        // 360 px wide at that width's own height, so all drawings share one size.
        host.resize(360, row->heightForWidth(360));
        row->resize(host.size());
        host.show();
        testing::drainEvents();
        if (turned) {
            host.setLayoutDirection(*turned);
            testing::drainEvents();
        }
        return host.grab().toImage();
    };
    for (const auto& message : messages)
        for (const auto from : {ltr, rtl}) {
            const auto to = from == ltr ? rtl : ltr;
            SCOPED_TRACE(message.direction + ", turned to " + name(to));
            const QImage turned = draw(message, from, to);
            // Turned at run time, the row must match one built that way exactly, and differ from
            // the untouched original; otherwise the direction would change nothing.
            EXPECT_EQ(turned, draw(message, to, std::nullopt));
            EXPECT_NE(turned, draw(message, from, std::nullopt));
        }
}

TEST(RightToLeftTest, TheDownloadIndicatorTurnsAtTheLeadingEdge) {
    // Only content and colour are set; every other field keeps its default.
    AttachmentModel model;
    model.content = AttachmentContent::downloadProgress;
    model.color = VelmoraColor{40, 40, 40, 255};
    for (const auto direction : {ltr, rtl}) {
        SCOPED_TRACE(name(direction));
        QWidget host;
        host.setLayoutDirection(direction);
        auto* view = makeQtChild<MessageAttachmentView>(model, &host);
        view->setGeometry(0, 0, 240, 44);
        host.resize(240, 44);
        host.show();
        testing::drainEvents();
        EXPECT_EQ(inkAtRight(*view), direction == rtl);
        const Ink ink = inkOf(view->grab().toImage());
        // The ink must start within 4 px of the leading edge: the right margin in right to left,
        // the left margin in left to right.
        EXPECT_LE(direction == rtl ? view->width() - 1 - ink.right : ink.left, 4);
    }
}

TEST(RightToLeftTest, AHomeHelpRowKeepsItsExtraRoomOnTheTrailingEdge) {
    const auto experience = fixtures::experience("en");
    VelmoraWidgetContentSnapshot snapshot;
    snapshot.locale = "en";
    snapshot.behavior.enabled = true;
    VelmoraWidgetContentFAQ faq;
    faq.id = "hours";
    faq.titleKey = "faq.hours";
    faq.bodyKey = "faq.hours.body";
    faq.action = "none";
    snapshot.behavior.faq = {faq};
    snapshot.messages["faq.hours"] = "When are you open?";
    // A single FAQ whose title has a message, so the home model gets a help section, as asserted
    // below.
    const VelmoraWidgetContentState state(snapshot, false, std::nullopt);
    const std::optional<VelmoraError> noError;
    const auto model = homeScreenModel({state, true, true, noError}, PanelContext{experience});
    ASSERT_TRUE(model.help);
    // rowSpacing is the padding expected on the leading side; the trailing side expects 4 px more.
    const int inset = static_cast<int>(model.help->rowSpacing);
    struct Case {
        Qt::LayoutDirection built;
        std::optional<Qt::LayoutDirection> turned;
    };
    // Built each way and left as built, then built each way and turned to the other.
    const Case cases[] = {{ltr, {}}, {rtl, {}}, {ltr, rtl}, {rtl, ltr}};
    for (const auto& c : cases) {
        const auto shown = c.turned.value_or(c.built);
        SCOPED_TRACE(::testing::Message()
                     << "built " << name(c.built) << ", shown " << name(shown));
        QWidget host;
        host.setLayoutDirection(c.built);
        auto* view = makeQtChild<HomeScreenView>(&host);
        view->apply(model, std::nullopt, true, 1);
        view->setGeometry(0, 0, 360, view->heightForWidth(360));
        host.resize(view->size());
        host.show();
        testing::drainEvents();
        if (c.turned) {
            host.setLayoutDirection(*c.turned);
            testing::drainEvents();
        }
        HelpTapArea* row = nullptr;
        // The row is the HelpTapArea without an object name; if there were several, the last one
        // found would be kept.
        for (auto* area : view->findChildren<HelpTapArea*>())
            if (area->objectName().isEmpty())
                row = area;
        ASSERT_TRUE(row);
        const auto parts = row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Exactly two direct children, taken as title then chevron in child order, whichever
        // direction is shown.
        ASSERT_EQ(parts.size(), 2);
        const QRect title = parts[0]->geometry();
        const QRect chevron = parts[1]->geometry();
        // The title sits at the right in right to left and the chevron in left to right; each room
        // is measured from the row's own edges.
        const int rightRoom = row->width() - 1 - (shown == rtl ? title : chevron).right();
        const int leftRoom = (shown == rtl ? chevron : title).left();
        // Its padding as given: its focus mark lies outside it, and takes none of it.
        EXPECT_EQ(shown == rtl ? leftRoom : rightRoom, inset + 4);
        EXPECT_EQ(shown == rtl ? rightRoom : leftRoom, inset);
    }
}

} // namespace
} // namespace velmora
