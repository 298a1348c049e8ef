// The composer: its chips of pending files (what a screen reader meets in them, what they sit
// on), and where the keyboard is after the visitor's own send or removal.
#include "views/panel/composer.hpp"
#include "views/transcript/message_text_view.hpp"

#include "fixtures.hpp"
#include "platform/font_spec.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "ui/service_client_fixture.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/widget_locale_catalog.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace detail;

// Builds a composer model whose only inputs are pending attachments, one per file name, with id
// "id-" plus the name and kind "text". `dark` picks the palette through `PanelContext`. The chips
// this produces are found below by the object name "velmora.widget.pending-attachment." plus the
// file name.
ComposerModel chipsModel(const VelmoraWidgetExperience& experience, bool dark,
                         const std::vector<std::string>& files) {
    ComposerInputs inputs;
    for (const auto& file : files)
        inputs.pendingAttachments.emplace_back(
            VelmoraAttachmentDraftOptions{.id = "id-" + file, .fileName = file, .kind = "text"});
    return composerModel(inputs, PanelContext{experience, dark});
}

// Pre-order, depth-first walk that collects an accessible element and all its descendants,
// skipping null children.
void collectElements(QAccessibleInterface* element, std::vector<QAccessibleInterface*>& all) {
    all.push_back(element);
    for (int i = 0; i < element->childCount(); ++i)
        if (QAccessibleInterface* child = element->child(i))
            collectElements(child, all);
}

// Each chip is looked up by its object name, and exactly one must match the file.
TEST(ComposerViewTest, AChipIsItsNameAndItsRemoveButtonToAScreenReader) {
    const auto experience = fixtures::experience("en");
    ComposerView composer;
    composer.apply(chipsModel(experience, false, {"notes.txt", "receipt.png"}), "", QFont());
    composer.resize(380, composer.sizeHint().height());
    composer.show();
    // Drains pending events so layout and accessibility settle before anything is queried.
    testing::drainEvents();
    const auto chips =
        composer.findChildren<QWidget*>("velmora.widget.pending-attachment.notes.txt");
    ASSERT_EQ(chips.size(), 1u);
    QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(chips[0]);
    ASSERT_TRUE(chip);
    std::vector<QAccessibleInterface*> elements;
    collectElements(chip, elements);
    // The chip, its file name and its remove button: the paperclip is painted, no element. The
    // file name is heard once, from the text inside the chip.
    ASSERT_EQ(elements.size(), 3u);
    // The chip itself carries no name, so the file name is announced only once. Every other
    // element must be named, and none may be disabled.
    EXPECT_TRUE(chip->text(QAccessible::Name).isEmpty());
    for (QAccessibleInterface* element : elements) {
        SCOPED_TRACE(element->object()->metaObject()->className());
        if (element != chip)
            EXPECT_FALSE(element->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(element->state().disabled);
    }
    // The chip holds exactly one button, its remove button.
    EXPECT_EQ(chips[0]->findChildren<QAbstractButton*>().size(), 1u);
}

// Runs in both light and dark palettes, since the band colour differs between them.
TEST(ComposerViewTest, ChipsSitOnTheBandWithTheirPadding) {
    const auto experience = fixtures::experience("en");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ComposerView composer;
        const ComposerModel model = chipsModel(experience, dark, {"notes.txt"});
        composer.apply(model, "", QFont());
        composer.resize(380, composer.sizeHint().height());
        composer.show();
        testing::drainEvents();
        auto* chip = composer.findChild<QWidget*>("velmora.widget.pending-attachment.notes.txt");
        ASSERT_TRUE(chip);
        auto* remove = chip->findChild<QAbstractButton*>();
        ASSERT_TRUE(remove);
        // 8 points across and 5 down around the 44-point remove button.
        EXPECT_EQ(chip->height(), 44 + 2 * 5);
        // `QRect::right()` is left + width - 1, hence the -1 when measuring the 8-point right
        // padding. The chip is 44 + 2 * 5 = 54 points tall.
        EXPECT_EQ(remove->geometry().top(), 5);
        EXPECT_EQ(chip->width() - remove->geometry().right() - 1, 8);
        // Beside the only chip the strip shows the band itself, not a surface of its own.
        const QImage image = composer.grab().toImage();
        // A point 40 pixels right of the chip and level with its middle, mapped into composer
        // coordinates. It must fall inside the grabbed image.
        const QPoint beside =
            chip->mapTo(&composer, QPoint(chip->width() + 40, chip->height() / 2));
        ASSERT_LT(beside.x(), image.width());
        EXPECT_EQ(image.pixelColor(beside).name().toStdString(),
                  toQColor(model.background).name().toStdString());
        const PanelContext context{experience, dark};
        // Guards the pixel check: the band colour differs from the palette surface, so a match can
        // only come from the band.
        EXPECT_NE(model.background, context.color(&VelmoraWidgetPalette::surface));
    }
}

TEST(ComposerViewTest, AChipShowsItsWholeNameWithAPaperclipAndARemoveDiscInTheTextColour) {
    const auto experience = fixtures::experience("en");
    // With 120 'x's the name is 141 characters, far wider than a 380-pixel composer.
    const std::string name = "quarterly-report-" + std::string(120, 'x') + ".pdf";
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ComposerView composer;
        const ComposerModel model = chipsModel(experience, dark, {name});
        // Text and muted colours must differ, or the paperclip comparison at the end could not
        // tell them apart.
        ASSERT_NE(model.text, model.mutedText);
        composer.apply(model, "", QFont());
        composer.resize(380, composer.sizeHint().height());
        composer.show();
        testing::drainEvents();
        auto* chip = composer.findChild<QWidget*>(
            QString::fromStdString("velmora.widget.pending-attachment." + name));
        ASSERT_TRUE(chip);
        // The whole name, on one line: the strip scrolls rather than cutting it.
        auto* label = chip->findChild<QLabel*>();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text().toStdString(), name);
        // The label is at least as wide as the text's advance, so the name is not elided.
        EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()));
        // A turn of the mouse wheel brings the rest of it into view.
        auto* strip = composer.findChild<QScrollArea*>();
        ASSERT_TRUE(strip);
        ASSERT_GT(strip->horizontalScrollBar()->maximum(), 0);
        // An angle delta of (0, -120) is one downward notch of a vertical wheel, with no pixel
        // delta. The test expects this to move the horizontal scroll bar of the strip.
        QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &wheel);
        EXPECT_GT(strip->horizontalScrollBar()->value(), 0);
        auto* remove = chip->findChild<QAbstractButton*>();
        ASSERT_TRUE(remove);
        // The test requires the remove button to have no object name.
        EXPECT_TRUE(remove->objectName().isEmpty());
        // A filled disc in the text colour with a cross cut out of its middle.
        const QImage image = remove->grab().toImage();
        // Five pixels left of and below the centre lie on the disc, while the centre itself falls
        // in the cut-out cross.
        const QPoint centre(remove->width() / 2, remove->height() / 2);
        const QString text = toQColor(model.text).name();
        EXPECT_EQ(image.pixelColor(centre + QPoint(-5, 0)).name(), text);
        EXPECT_EQ(image.pixelColor(centre + QPoint(0, 5)).name(), text);
        EXPECT_NE(image.pixelColor(centre).name(), text);
        // The paperclip is drawn in the text colour too: its strongest ink is nearer the text
        // colour than the muted one.
        const QImage whole = chip->grab().toImage();
        const QColor fill = toQColor(model.background);
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        // Scans 16 rows through the chip's middle, from the 8-point padding up to the label's left
        // edge. It keeps the pixel farthest from the background by summed RGB difference as the
        // paperclip's strongest ink.
        QColor ink = fill;
        for (int y = whole.height() / 2 - 8; y < whole.height() / 2 + 8; ++y)
            for (int x = 8; x < label->x(); ++x)
                if (distance(whole.pixelColor(x, y), fill) > distance(ink, fill))
                    ink = whole.pixelColor(x, y);
        EXPECT_LT(distance(ink, toQColor(model.text)), distance(ink, toQColor(model.mutedText)));
    }
}

TEST(ComposerViewTest, TheInputStartsAtTheBandsPaddingUnderTheHairline) {
    auto experience = fixtures::experience("en");
    // A 3-pixel border makes the hairline rows 0 to 2, which the pixel checks below rely on.
    experience.appearance.borderWidthPx = 3;
    ComposerView composer;
    const ComposerModel model = chipsModel(experience, false, {});
    composer.apply(model, "", QFont());
    composer.resize(380, composer.sizeHint().height());
    composer.show();
    testing::drainEvents();
    // The input's top sits exactly smPx below the composer's top edge.
    EXPECT_EQ(composer.input()->mapTo(&composer, QPoint(0, 0)).y(),
              static_cast<int>(experience.appearance.spacing.smPx));
    const QImage image = composer.grab().toImage();
    // Row 2 is the last hairline row and row 3 the first band row.
    EXPECT_EQ(image.pixelColor(composer.width() / 2, 2).name(), toQColor(model.border).name());
    EXPECT_EQ(image.pixelColor(composer.width() / 2, 3).name(), toQColor(model.background).name());
}

TEST(ComposerViewTest, APlaceholderWiderThanTheInputEndsInAnEllipsisInsideIt) {
    struct Case {
        const char* locale;
        int width;
        double textScale;
        Qt::LayoutDirection direction;
        bool cut;
    };
    // The Ukrainian placeholder is too wide at these widths and scales in either direction. The
    // English one fits at 380 pixels.
    const Case cases[] = {
        {"uk", 280, 1.3, Qt::LeftToRight, true},  {"uk", 300, 1.3, Qt::LeftToRight, true},
        {"uk", 280, 1.3, Qt::RightToLeft, true},  {"uk", 240, 1, Qt::RightToLeft, true},
        {"en", 380, 1.3, Qt::LeftToRight, false}, {"en", 380, 1, Qt::RightToLeft, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.locale << " at " << c.width << " px x " << c.textScale
                     << (c.direction == Qt::RightToLeft ? " right to left" : ""));
        auto experience = fixtures::experience(c.locale);
        // Replaces the fixture copy with the locale catalogue, so the placeholder is that locale's
        // real text.
        experience.copy = VelmoraWidgetCopy(VelmoraWidgetLocaleCatalog::copy(c.locale));
        const auto& typography = experience.appearance.typography;
        const QFont font = toQFont(sizedWidgetFontSpec(typography.fontFamily, typography.fontSizePx,
                                                       VelmoraFontWeight::regular, c.textScale));
        ComposerView composer;
        composer.setLayoutDirection(c.direction);
        composer.apply(chipsModel(experience, false, {}), "", font);
        composer.resize(c.width, composer.sizeHint().height());
        composer.show();
        testing::drainEvents();
        const auto* input = composer.input();
        const QString whole = QString::fromStdString(experience.copy.values().at("field.message"));
        // The shown placeholder and its rectangle are the input's own report of what it draws and
        // where.
        const QString shown = input->shownPlaceholder();
        const QRect at = input->placeholderRect();
        // Every glyph drawn lies inside the input: nothing is cut by its edge.
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), at.width());
        EXPECT_TRUE(input->rect().contains(at));
        if (c.cut) {
            // The cut text ends in U+2026, and the rest of it is a prefix of the full placeholder.
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
        } else {
            EXPECT_EQ(shown, whole);
        }
    }
}

TEST(ComposerViewTest, RemovingAChipHandsTheKeyboardToTheNextChipThenToTheInput) {
    const auto experience = fixtures::experience("en");
    ComposerView composer;
    composer.apply(chipsModel(experience, false, {"a.txt", "b.txt", "c.txt"}), "", QFont());
    composer.resize(380, composer.sizeHint().height());
    composer.show();
    composer.activateWindow();
    // Focus checks need an active window, so the test waits for one before going on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&composer));
    // Looks the button up afresh on every call because apply rebuilds the chips. It returns null
    // once the file's chip is gone.
    const auto removeOf = [&](const std::string& file) -> QAbstractButton* {
        auto* chip = composer.findChild<QWidget*>(
            QString::fromStdString("velmora.widget.pending-attachment." + file));
        return chip ? chip->findChild<QAbstractButton*>() : nullptr;
    };
    ASSERT_TRUE(removeOf("b.txt"));
    removeOf("b.txt")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(removeOf("b.txt")->hasFocus());

    // A new look redraws the chips: the same file's button keeps the keyboard.
    composer.apply(chipsModel(experience, true, {"a.txt", "b.txt", "c.txt"}), "", QFont());
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), removeOf("b.txt"));
    // b.txt removed: the chip now in its place.
    composer.apply(chipsModel(experience, true, {"a.txt", "c.txt"}), "", QFont());
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), removeOf("c.txt"));
    // The last chip removed: the one before it.
    composer.apply(chipsModel(experience, true, {"a.txt"}), "", QFont());
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), removeOf("a.txt"));
    // None left: the input.
    composer.apply(chipsModel(experience, true, {}), "", QFont());
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), composer.input());
}

TEST(ComposerViewTest, TabGoesThroughTheChipsThenTheInputAndItsButtonsAsDrawn) {
    // A host's button above the band and one below it. The chips come after the input is made,
    // and again after each change of the files: Tab still meets them where they are drawn, and
    // nothing takes the keyboard that shows no mark (the strip that scrolls them).
    const auto experience = fixtures::experience("en");
    QWidget window;
    auto* column = makeQtChild<QVBoxLayout>(&window);
    auto* above = makeQtChild<QPushButton>("Above", &window);
    column->addWidget(above);
    auto* composer = makeQtChild<ComposerView>(&window);
    column->addWidget(composer);
    // The composer gets its first model with no files before the lower button is added. Chips made
    // later must then be reached in drawn order, not creation order.
    composer->apply(chipsModel(experience, false, {}), "", QFont());
    auto* below = makeQtChild<QPushButton>("Below", &window);
    column->addWidget(below);
    window.resize(380, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto removeOf = [&](const std::string& file) -> QWidget* {
        auto* chip = composer->findChild<QWidget*>(
            QString::fromStdString("velmora.widget.pending-attachment." + file));
        return chip ? chip->findChild<QAbstractButton*>() : nullptr;
    };
    // Two rounds: chips first added after layout, then a third chip added on top of those.
    for (const auto& files :
         std::vector<std::vector<std::string>>{{"a.txt", "b.txt"}, {"a.txt", "b.txt", "c.txt"}}) {
        SCOPED_TRACE(std::to_string(files.size()) + " files");
        composer->apply(chipsModel(experience, false, files), "", QFont());
        testing::drainEvents();
        std::vector<QWidget*> expected;
        for (const auto& file : files)
            expected.push_back(removeOf(file));
        expected.push_back(composer->input());
        // After the chips come the input, the attachment button, the send button and the host's
        // lower button.
        expected.push_back(composer->findChild<QWidget*>("velmora.widget.attachment"));
        expected.push_back(composer->findChild<QWidget*>("velmora.widget.send"));
        expected.push_back(below);
        // Starts from the upper button and presses Tab once per expected widget, recording where
        // focus lands.
        above->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> met;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            met.push_back(QApplication::focusWidget());
        }
        EXPECT_EQ(met, expected);
        // Backwards the same way.
        std::vector<QWidget*> back;
        // From the lower button, one fewer Backtab walks back to the first chip. Dropping the
        // lower button and reversing the list gives the expected path.
        for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            back.push_back(QApplication::focusWidget());
        }
        expected.pop_back();
        EXPECT_EQ(back, std::vector<QWidget*>(expected.rbegin(), expected.rend()));
    }
}

// The refusal label exists from the start but is hidden. An attachment error shows its message as
// both text and accessible name, and clearing the error hides it again.
TEST(ComposerViewTest, ARefusedFileSaysWhyAboveTheChipsUntilTheRefusalEnds) {
    const auto experience = fixtures::experience("en");
    ComposerInputs inputs;
    inputs.pendingAttachments.emplace_back(
        VelmoraAttachmentDraftOptions{.id = "id-a", .fileName = "a.txt", .kind = "text"});
    ComposerView composer;
    composer.apply(composerModel(inputs, PanelContext{experience, false}), "", QFont());
    composer.resize(380, composer.sizeHint().height());
    composer.show();
    auto* reason = composer.findChild<QLabel*>("velmora.widget.attachment-refusal");
    ASSERT_TRUE(reason);
    EXPECT_FALSE(reason->isVisible());

    inputs.attachmentError =
        VelmoraError(VelmoraErrorCode::payloadTooLarge, "Attachment is too large.");
    composer.apply(composerModel(inputs, PanelContext{experience, false}), "", QFont());
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), "Attachment is too large.");
    EXPECT_EQ(reason->accessibleName(), "Attachment is too large.");

    inputs.attachmentError.reset();
    composer.apply(composerModel(inputs, PanelContext{experience, false}), "", QFont());
    EXPECT_FALSE(reason->isVisible());
}

TEST(ComposerViewTest, ARefusalWithALongFileNameShowsEveryLineOfIt) {
    const auto experience = fixtures::experience("en");
    ComposerInputs inputs;
    inputs.pendingAttachments.emplace_back(VelmoraAttachmentDraftOptions{
        .id = "id-a", .fileName = "quarterly-delivery-report-2024-final.pdf", .kind = "file"});
    inputs.attachmentError = VelmoraError(
        VelmoraErrorCode::payloadTooLarge,
        "The file quarterly-delivery-report-2024-final-version-signed-by-every-party.pdf was "
        "not sent: it is larger than the service accepts.");
    // Twelve layouts: two scales, two directions and three widths.
    for (const double scale : {1.0, 1.3})
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft})
            for (const int width : {240, 300, 440}) {
                SCOPED_TRACE(std::to_string(width) + " at scale " + std::to_string(scale) +
                             (direction == Qt::RightToLeft ? ", right to left" : ""));
                // Under a screen that takes what room the panel has left, as the panel holds it.
                QWidget panel;
                panel.setLayoutDirection(direction);
                auto* column = makeQtChild<QVBoxLayout>(&panel);
                // A stretch-1 spacer above takes the spare height, leaving the composer only the
                // room at the bottom.
                column->addWidget(makeQtChild<QWidget>(&panel), 1);
                auto* composer = makeQtChild<ComposerView>(&panel);
                column->addWidget(composer);
                composer->apply(composerModel(inputs, PanelContext{.experience = experience,
                                                                   .textScale = scale}),
                                "", QFont());
                panel.resize(width, 680);
                panel.show();
                testing::drainEvents();
                auto* reason = composer->findChild<QWidget*>("velmora.widget.attachment-refusal");
                ASSERT_TRUE(reason);
                // The lines its text takes at the width it has, each whole.
                const QRect lines = QFontMetrics(reason->font())
                                        .boundingRect(QRect(0, 0, reason->width(), 100000),
                                                      Qt::TextWordWrap, reason->accessibleName());
                EXPECT_GE(reason->height(), lines.height());
            }
}

/// The panel over the local service, on the messages screen, in an active window.
class ComposerKeyboardTest : public testing::ServicePanelFixture {
protected:
    // Shows the messages screen and waits for the composer to appear. It then activates the window
    // and looks up the input and send button by object name.
    void openMessages() {
        showMessages();
        ASSERT_TRUE(testing::processEventsUntil([&] {
            auto* composer = find("velmora.widget.composer");
            return composer && composer->isVisible();
        }));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        input = find<VelmoraMessageTextView>("velmora.widget.message");
        send = find<QAbstractButton>("velmora.widget.send");
        ASSERT_TRUE(input && send);
    }
    /// Types `text` into the input and waits until it can be sent.
    void type(const std::string& text) {
        // Waits until the input is writable and focuses it by mouse, then types and waits until
        // the send button enables.
        ASSERT_TRUE(testing::processEventsUntil([&] { return !input->isReadOnly(); }));
        input->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(input, QString::fromStdString(text));
        ASSERT_TRUE(testing::processEventsUntil([&] { return send->isEnabled(); }));
    }
    /// Waits until the visitor's message `text` is in the conversation, the send has ended (so a
    /// next one is taken) and the panel has redrawn.
    void waitUntilAnswered(const std::string& text) {
        // Succeeds only when a customer message with exactly this body exists, loading is idle and
        // no mutation is in flight. The drain afterwards lets the panel redraw.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            bool sent = false;
            for (const auto& m : controller->messages())
                sent = sent || (m.authorKind == "customer" && m.bodyText == text);
            return sent && controller->loadingState() == VelmoraLoadingState::idle &&
                   !controller->mutationInFlight();
        })) << text;
        testing::drainEvents();
    }
    VelmoraMessageTextView* input = nullptr;
    QAbstractButton* send = nullptr;
};

TEST_F(ComposerKeyboardTest, AfterSendingByMouseOrKeyboardTheInputHasTheKeyboard) {
    openMessages();
    // A click on the send button leaves the keyboard in the input.
    type("First, by mouse");
    // After a click on send, focus must stay in the input both at once and after the answer
    // arrives, and `composerFocused` must report it.
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), input);
    waitUntilAnswered("First, by mouse");
    EXPECT_EQ(QApplication::focusWidget(), input);
    EXPECT_TRUE(view->composerFocused());

    // Tab to the button and Space: once the send disables it, the keyboard is back in the input.
    type("Second, by keyboard");
    send->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(send->hasFocus());
    // Space activates the focused send button. Once the send disables it, focus must be in the
    // input and the draft empty.
    QTest::keyClick(send, Qt::Key_Space);
    waitUntilAnswered("Second, by keyboard");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), input);
    EXPECT_EQ(controller->draft(), "");
}

TEST_F(ComposerKeyboardTest, TabWalksOnFromTheInputAndTypesNothing) {
    openMessages();
    type("Where is my order?");
    auto* attach = find<QAbstractButton>("velmora.widget.attachment");
    ASSERT_TRUE(attach);
    // Tab moves on to the attachment button and then to send rather than inserting a character, so
    // the draft stays unchanged. Shift+Backtab twice walks back to the input.
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), attach);
    QTest::keyClick(attach, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), send);
    EXPECT_EQ(controller->draft(), "Where is my order?");
    QTest::keyClick(send, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(attach, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), input);
}

} // namespace
} // namespace velmora
