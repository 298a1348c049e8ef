/*
 * Tests for how a transcript message row is derived and how it behaves. The pure model function
 * `messageRowModel` is checked case by case for side, palette, author tag, fonts, line spacing and
 * attachment states. `attachmentExportFileName` is checked for the names it gives to saved files.
 * The live `MessageRowView` is then driven through downloads held by `ManualAttachments` and
 * exports caught by a recording or dialog exporter, checking focus, accessibility, the spinner,
 * layout of very long text, colour-scheme changes and the public row's form.
 */
#include "platform/qt_child.hpp"
#include "views/attachments/attachment_download_service.hpp"
#include "views/shared/text_block_view.hpp"
#include "views/transcript/message_row.hpp"
#include "views/transcript/message_row_model.hpp"

#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/row_service_fakes.hpp"
#include "ui/text_line_checks.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_draft_store.hpp"
#include "velmora/ui/widget_message_row.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

using namespace detail;
using velmora::testing::ManualAttachments;
using velmora::testing::RecordingExporter;

// A fixed line height keeps the model's spacing independent of the machine's fonts.
MessageRowContext context(std::string locale,
                          VelmoraColorScheme scheme = VelmoraColorScheme::light) {
    MessageRowContext c;
    c.locale = std::move(locale);
    c.platform.colorScheme = scheme;
    // The model's spacings subtract this height from a multiple of the size. For a 14-point body,
    // the line height is 17.5 and 14 × 1.5 − 17.5 gives 3.5, which is 14 × 0.25.
    c.fontLineHeight = [](const VelmoraFontSpec& spec) { return spec.pointSize * 1.25; };
    return c;
}

// Each case pairs a message's direction and author with a colour mode, a system scheme and a
// locale. It expects which side the bubble sits on, whether the dark palette is used, and the
// author tag text, if any.
TEST(MessageRowModelTest, AuthorKindEdgePaletteAndLocaleDecideTheRow) {
    struct Case {
        const char* direction;
        std::optional<std::string> author;
        VelmoraWidgetColorMode mode;
        VelmoraColorScheme scheme;
        std::string locale;
        std::optional<std::string> tag;
        bool trailing;
        bool dark;
    };
    using M = VelmoraWidgetColorMode;
    using S = VelmoraColorScheme;
    // Per the cases: a non-system mode overrides the scheme, and direction and author match
    // case-sensitively. A customer author is trailing even when inbound. Only ai and teammate
    // authors get a tag, and there is none in a locale such as fr or for an unknown author.
    const Case cases[] = {
        {"outbound", "customer", M::system, S::light, "en", std::nullopt, true, false},
        {"inbound", "ai", M::system, S::light, "en", "AI agent", false, false},
        {"inbound", "teammate", M::system, S::dark, "uk", "Команда підтримки", false, true},
        {"inbound", "ai", M::dark, S::light, "de", "KI-Agent", false, true},
        {"inbound", "teammate", M::light, S::dark, "es", "Equipo de soporte", false, false},
        {"outbound", "ai", M::system, S::dark, "es", "Agente de IA", true, true},
        {"Outbound", "AI", M::system, S::light, "en", std::nullopt, false, false},
        {"inbound", "customer", M::system, S::light, "en", std::nullopt, true, false},
        {"", std::nullopt, M::system, S::light, "en", std::nullopt, false, false},
        {"inbound", "ai", M::system, S::light, "fr", std::nullopt, false, false},
        {"inbound", "bot", M::system, S::light, "en", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + "/" + c.author.value_or("-") + "/" + c.locale);
        // The experience is always built in English; only the context's locale decides the tag's
        // language.
        const auto experience = fixtures::experience("en", c.mode);
        const auto& a = experience.appearance;
        // The expected colours come from the palette the case says is in use, so a wrong dark flag
        // also fails the colour checks below.
        const auto& palette = c.dark ? a.dark : a.light;
        const auto message = fixtures::message("msg_7", c.direction, c.author, "Hello");
        const auto model =
            messageRowModel(message, a, experience.copy, context(c.locale, c.scheme));
        EXPECT_EQ(model.trailing, c.trailing);
        EXPECT_EQ(model.dark, c.dark);
        EXPECT_EQ(model.bubbleIdentifier, "velmora.widget.message-bubble.msg_7");
        EXPECT_DOUBLE_EQ(model.horizontalPadding, a.spacing.mdPx);
        EXPECT_DOUBLE_EQ(model.cornerRadius, a.controlRadiusPx);
        ASSERT_EQ(model.authorTag.has_value(), c.tag.has_value());
        if (c.tag) {
            EXPECT_EQ(model.authorTag->text, *c.tag);
            EXPECT_EQ(model.authorTag->identifier, "velmora.widget.message-author-tag.msg_7");
            // On the trailing accent bubble, the tag is the accent's foreground at 78% opacity. On
            // any other bubble it is the muted text colour.
            EXPECT_EQ(model.authorTag->color, c.trailing
                                                  ? colorFromHex(palette.onAccent).withOpacity(0.78)
                                                  : colorFromHex(palette.mutedText));
            // The tag is three quarters of the design font size, at medium weight.
            EXPECT_DOUBLE_EQ(model.authorTag->font.pointSize, a.typography.fontSizePx * 0.75);
            EXPECT_EQ(model.authorTag->font.weight, VelmoraFontWeight::medium);
        }
        ASSERT_TRUE(model.body);
        EXPECT_EQ(model.body->color, colorFromHex(c.trailing ? palette.onAccent : palette.text));
        // There are three bubble styles: trailing gets the accent with no border, a dark leading
        // bubble gets the raised surface with a border, and a light leading bubble gets the
        // surface with a 6% muted overlay and no border.
        if (c.trailing) {
            EXPECT_EQ(model.bubbleBackground, colorFromHex(palette.accent));
            EXPECT_EQ(model.bubbleBorder.alpha, 0);
        } else if (c.dark) {
            EXPECT_EQ(model.bubbleBackground, colorFromHex(palette.raisedSurface));
            EXPECT_EQ(model.bubbleBorder, colorFromHex(palette.border));
        } else {
            EXPECT_EQ(model.bubbleBackground, colorFromHex(palette.surface));
            EXPECT_EQ(model.bubbleOverlay, colorFromHex(palette.mutedText).withOpacity(0.06));
            EXPECT_EQ(model.bubbleBorder.alpha, 0);
        }
    }
}

TEST(MessageRowModelTest, FontsAndLineSpacingFollowTheDesign) {
    const auto bundled = fixtures::experience("en");
    const double base = bundled.appearance.typography.fontSizePx;
    const auto message = fixtures::message("m", "inbound", "ai", "Hi");
    // The bundled family uses the design sizes: body 0.875 × base and tag 0.75 × base.
    const auto model = messageRowModel(message, bundled.appearance, bundled.copy, context("en"));
    EXPECT_TRUE(model.body->font.bundledFamily);
    // With base 16, the body is 14 points, its line height under `context` is 17.5, and the
    // spacing is 21 − 17.5 = 3.5, which is 14 × 0.25.
    EXPECT_DOUBLE_EQ(model.body->font.pointSize, base * 0.875);
    // size × 1.5 − line height (1.25 × size here), not clamped.
    EXPECT_DOUBLE_EQ(model.body->lineSpacing, base * 0.875 * 0.25);
    // size × 1.2 − line height is negative here: clamped to 0.
    EXPECT_DOUBLE_EQ(model.authorTag->lineSpacing, 0);

    // Another family: the system caption and body sizes, spacings still from the design size.
    const auto system = fixtures::experience("en", VelmoraWidgetColorMode::system, "Inter");
    // Here the line height equals the point size, so size × 1.5 − height is 0.5 × size and size ×
    // 1.2 − height is 0.2 × size, and neither is clamped.
    auto ctx = context("en");
    ctx.fontLineHeight = [](const VelmoraFontSpec& spec) { return spec.pointSize; };
    const auto other = messageRowModel(message, system.appearance, system.copy, ctx);
    EXPECT_FALSE(other.body->font.bundledFamily);
    // The fonts take the system's own body and caption sizes, 17 and 12.
    EXPECT_DOUBLE_EQ(other.body->font.pointSize, 17);
    EXPECT_DOUBLE_EQ(other.authorTag->font.pointSize, 12);
    // The expected spacing is the design size times 0.5, not 17 × 0.5, so the spacing is measured
    // at the design size even though the font drawn is 17 points.
    EXPECT_DOUBLE_EQ(other.body->lineSpacing, base * 0.875 * 0.5);
    EXPECT_DOUBLE_EQ(other.authorTag->lineSpacing, base * 0.75 * 0.2);
}

TEST(MessageRowModelTest, AttachmentsShowDownloadLabelProgressOrTheInvalidText) {
    const auto experience = fixtures::experience("en");
    auto message = fixtures::message("m", "inbound", "teammate", "");
    // The four attachments cover one the predicate accepts, one it refuses, one with no address
    // and one with no file name.
    message.attachments = std::vector<VelmoraAttachment>{
        {.id = "a1", .fileName = "invoice.pdf", .downloadUrl = "https://ok/a1"},
        {.id = "a2", .fileName = "refused.pdf", .downloadUrl = "https://bad/a2"},
        {.id = "a3", .fileName = "no-address.pdf"},
        {.id = "a4", .downloadUrl = "https://ok/a4"},
    };
    auto ctx = context("de");
    ctx.hasController = true;
    ctx.canDownload = [](const VelmoraAttachment& a) {
        return a.downloadUrl && a.downloadUrl->starts_with("https://ok/");
    };
    struct Expected {
        AttachmentContent content;
        std::string title;
        std::string identifier;
        std::string accessibleName;
        bool enabled;
    };
    // Compares each derived item with its expectation in order; the count must match first.
    const auto check = [&](const MessageRowModel& model, const std::vector<Expected>& expected) {
        ASSERT_EQ(model.attachments.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& item = model.attachments[i];
            EXPECT_EQ(item.content, expected[i].content);
            EXPECT_EQ(item.title, expected[i].title);
            EXPECT_EQ(item.identifier, expected[i].identifier);
            EXPECT_EQ(item.accessibleName, expected[i].accessibleName);
            EXPECT_EQ(item.enabled, expected[i].enabled);
            // Every attachment row keeps a 44-point minimum height, whatever its content.
            EXPECT_DOUBLE_EQ(item.minimumHeight, 44);
        }
    };
    const std::string id = "velmora.widget.message-attachment.";
    const std::string invalid = "Diese Datei kann nicht geladen werden";
    // Expected results: a refused address shows the can't-be-downloaded text, and a missing
    // address keeps the file name; both are disabled labels. The nameless attachment takes the
    // fallback title, which is also used in its identifier.
    check(messageRowModel(message, experience.appearance, experience.copy, ctx),
          {{AttachmentContent::downloadButton, "invoice.pdf", id + "invoice.pdf", "invoice.pdf",
            true},
           {AttachmentContent::label, "This file can't be downloaded", id + "refused.pdf",
            "This file can't be downloaded", false},
           {AttachmentContent::label, "no-address.pdf", id + "no-address.pdf", "no-address.pdf",
            false},
           {AttachmentContent::downloadButton, "Anhang", id + "Anhang", "Anhang", true}});

    // While a1 downloads, it shows progress and is disabled. a4 stays a button but is disabled
    // too.
    ctx.downloadingAttachmentId = "a1";
    auto model = messageRowModel(message, experience.appearance, experience.copy, ctx);
    EXPECT_EQ(model.attachments[0].content, AttachmentContent::downloadProgress);
    EXPECT_FALSE(model.attachments[0].enabled);
    EXPECT_EQ(model.attachments[3].content, AttachmentContent::downloadButton);
    EXPECT_FALSE(model.attachments[3].enabled); // every button of the row waits
    // With reduced motion, the running download shows the working text in place of an animated
    // progress indicator.
    ctx.platform.reduceMotion = true;
    model = messageRowModel(message, experience.appearance, experience.copy, ctx);
    EXPECT_EQ(model.attachments[0].content, AttachmentContent::downloadWorkingText);
    EXPECT_EQ(model.attachments[0].title, "Working…");

    // On the muted colour of every other message, and on the visitor's own accent bubble in its
    // foreground, as the bubble's text.
    const auto& palette = experience.appearance.light;
    EXPECT_EQ(model.attachments[0].color, colorFromHex(palette.mutedText));
    // The same attachments on an outbound message should all take the accent's foreground colour.
    auto own = message;
    own.direction = "outbound";
    for (const auto& item :
         messageRowModel(own, experience.appearance, experience.copy, ctx).attachments)
        EXPECT_EQ(item.color, colorFromHex(palette.onAccent)) << item.title;

    // Without a controller nothing downloads.
    ctx = context("en");
    // A fresh context has no controller, so a1, whose address was acceptable, becomes a label with
    // the can't-be-downloaded text. An attachment with no address still shows its own name.
    model = messageRowModel(message, experience.appearance, experience.copy, ctx);
    EXPECT_EQ(model.attachments[0].content, AttachmentContent::label);
    EXPECT_EQ(model.attachments[0].title, "This file can't be downloaded");
    EXPECT_EQ(model.attachments[2].title, "no-address.pdf");
}

// Each case gives a stored file name and the single safe name expected for saving it.
TEST(AttachmentExportFileNameTest, NamesNeverLeaveTheChosenFolder) {
    struct Case {
        std::optional<std::string> fileName;
        std::string expected;
    };
    // Per the cases: folders are dropped to the last component, and a backslash becomes an
    // underscore. Names made only of dots, or emptied by removing control and direction
    // characters, fall back to "attachment". Non-ASCII letters stay, and 200 characters are cut to
    // 180.
    const Case cases[] = {
        {"reports/2024/invoice.pdf", "invoice.pdf"},
        {"folder/name/", "name"},
        {"a\\b", "a_b"},
        {"/", "_"},
        {"///", "_"},
        {std::nullopt, "attachment"},
        {"", "attachment"},
        {".", "attachment"},
        {"..", "attachment"},
        {"x/..", "attachment"},
        {"../..", "attachment"},
        {"...", "..."},
        {"in\nvoice\t.pdf", "invoice.pdf"},
        {"\x01\x02", "attachment"},
        {"photo\u202Egnp.exe", "photognp.exe"}, // no hidden direction override
        {"r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},
        {std::string(200, 'a'), std::string(180, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName.value_or("<none>"));
        EXPECT_EQ(attachmentExportFileName({.fileName = c.fileName}), c.expected);
    }
    // Cut by user-perceived characters: a family emoji is never split.
    std::string families;
    // Each family emoji is three 4-byte code points joined by two 3-byte joiners, 18 UTF-8 bytes
    // in all. Cutting 181 of them to 180 whole clusters leaves 3240 bytes.
    for (int i = 0; i < 181; ++i)
        families += "👩‍👩‍👧";
    const std::string cut = attachmentExportFileName({.fileName = families});
    EXPECT_EQ(cut.size(), families.size() / 181 * 180);
}

// Holds one inbound message with two attachments, the first under a folder path. Downloads wait in
// `service->pending` until the test calls `finish` with an index and data, or with nullopt for a
// failure. The exporter records what it is given.
struct RowFixture {
    RowFixture() {
        message = fixtures::message("m9", "inbound", "teammate", "Files");
        message.attachments = std::vector<VelmoraAttachment>{
            {.id = "a1", .fileName = "docs/first.pdf", .downloadUrl = "https://x/a1"},
            {.id = "a2", .fileName = "second.txt", .downloadUrl = "https://x/a2"},
        };
    }
    // The row is sized to its height for a 360-wide layout, so its children are placed before any
    // test looks them up.
    std::unique_ptr<MessageRowView> makeRow() {
        const auto experience = fixtures::experience("en");
        auto row = std::make_unique<MessageRowView>(
            message, experience.appearance, experience.copy, service, "en", false,
            std::make_shared<VelmoraFixedPlatformSettings>(), exporter);
        row->resize(360, row->heightForWidth(360));
        return row;
    }
    // Buttons are found by the attachment's raw file name, folder included, although the exported
    // name drops the folder.
    QAbstractButton* button(QWidget& row, const char* name) {
        return row.findChild<QAbstractButton*>(QString("velmora.widget.message-attachment.") +
                                               name);
    }
    VelmoraMessage message;
    std::shared_ptr<ManualAttachments> service = std::make_shared<ManualAttachments>();
    std::shared_ptr<RecordingExporter> exporter = std::make_shared<RecordingExporter>();
};

TEST(MessageRowTest, EachExportCarriesItsOwnFileAndName) {
    RowFixture f;
    auto row = f.makeRow();
    ASSERT_NE(f.button(*row, "docs/first.pdf"), nullptr);
    f.button(*row, "docs/first.pdf")->click();
    testing::drainEvents();
    // The running download is the row's state, and the row's other attachment button is disabled
    // until it ends.
    EXPECT_EQ(row->downloadingAttachmentId(), "a1");
    EXPECT_FALSE(f.button(*row, "second.txt")->isEnabled());
    // The index passed to `finish` is the position in `pending`: 0 here is a1.
    f.service->finish(0, Data{'1'});
    testing::drainEvents();
    EXPECT_FALSE(row->downloadingAttachmentId());
    // The first export is still open when the second file arrives.
    f.button(*row, "second.txt")->click();
    testing::drainEvents();
    f.service->finish(1, Data{'2', '2'});
    ASSERT_EQ(f.exporter->exports.size(), 2u);
    // Each export keeps its own data and the name without its folder, though the first export's
    // completion was never called.
    EXPECT_EQ(f.exporter->exports[0].fileName, "first.pdf");
    EXPECT_EQ(f.exporter->exports[0].data, Data{'1'});
    EXPECT_EQ(f.exporter->exports[1].fileName, "second.txt");
    EXPECT_EQ(f.exporter->exports[1].data, (Data{'2', '2'}));
}

TEST(MessageRowTest, AFailedDownloadEndsTheProgressAndExportsNothing) {
    RowFixture f;
    auto row = f.makeRow();
    f.button(*row, "second.txt")->click();
    testing::drainEvents();
    // A nullopt result is a failed download: the row goes back to idle and re-enables its buttons.
    f.service->finish(0, std::nullopt);
    testing::drainEvents();
    EXPECT_FALSE(row->downloadingAttachmentId());
    EXPECT_TRUE(f.button(*row, "second.txt")->isEnabled());
    EXPECT_TRUE(f.exporter->exports.empty());
}

TEST(MessageRowTest, ADownloadFinishingAfterItsRowIsGoneIsDropped) {
    RowFixture f;
    auto row = f.makeRow();
    f.button(*row, "docs/first.pdf")->click();
    // The row is destroyed while its download is pending; the late result must reach no exporter.
    row.reset();
    f.service->finish(0, Data{'1'});
    testing::drainEvents();
    EXPECT_TRUE(f.exporter->exports.empty());
}

TEST(MessageRowTest, AKeyboardKeepsItsAttachmentButtonThroughDownloadAndExport) {
    RowFixture f;
    auto row = f.makeRow();
    row->show();
    row->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(row.get()));
    QAbstractButton* first = f.button(*row, "docs/first.pdf");
    ASSERT_TRUE(first);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasFocus());

    // Space on the focused button starts exactly one download and leaves the keyboard on that
    // button.
    QTest::keyClick(first, Qt::Key_Space);
    testing::drainEvents();
    ASSERT_EQ(f.service->pending.size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_FALSE(f.button(*row, "second.txt")->isEnabled());
    // A second press while the download runs starts nothing, and a screen reader hears both
    // buttons as unavailable, the one that keeps the keyboard too.
    QTest::keyClick(first, Qt::Key_Space);
    testing::drainEvents();
    EXPECT_EQ(f.service->pending.size(), 1u);
    for (const char* name : {"docs/first.pdf", "second.txt"}) {
        // Both buttons report disabled to assistive technology, including the focused one, while
        // keeping the button role.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(f.button(*row, name));
        ASSERT_TRUE(element);
        EXPECT_TRUE(element->state().disabled) << name;
        EXPECT_EQ(element->role(), QAccessible::Button);
    }

    f.service->finish(0, Data{'1'});
    testing::drainEvents();
    ASSERT_EQ(f.exporter->exports.size(), 1u);
    // Runs the exporter's completion callback, as if the save finished.
    f.exporter->completions.front()();
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), first);
    // The same button object survives, not a rebuilt one, so focus can stay on it.
    EXPECT_EQ(f.button(*row, "docs/first.pdf"), first);

    EXPECT_FALSE(QAccessible::queryAccessibleInterface(first)->state().disabled);
    // The same button downloads again; Tab walks on to the next attachment, which works alike.
    QTest::keyClick(first, Qt::Key_Space);
    testing::drainEvents();
    ASSERT_EQ(f.service->pending.size(), 2u);
    // The second pending download, index 1, fails; the keyboard still stays on the first button.
    f.service->finish(1, std::nullopt);
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), first);
    // Tab from the first attachment lands on the second, and its download is queued with
    // attachment id a2.
    QTest::keyClick(first, Qt::Key_Tab);
    QAbstractButton* second = f.button(*row, "second.txt");
    ASSERT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Space);
    testing::drainEvents();
    ASSERT_EQ(f.service->pending.size(), 3u);
    EXPECT_EQ(f.service->pending.back().first, "a2");
    EXPECT_EQ(QApplication::focusWidget(), second);
}

/// Save dialogs as the desktop shows them: a window-modal dialog over the row that takes the
/// keyboard at once (before the row's next redraw) and keeps it until the test closes it.
class DialogExporter final : public detail::AttachmentExporter {
public:
    // Opens a window-modal dialog over the row with a single Save button and makes it the active
    // window, as a desktop save dialog would.
    void exportDocument(QWidget* parent, detail::VelmoraAttachmentDocument,
                        std::function<void()> completed) override {
        dialog = detail::makeQtChild<QDialog>(parent); // deleted on close
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = detail::makeQtChild<QVBoxLayout>(dialog.data());
        layout->addWidget(detail::makeQtChild<QPushButton>("Save", dialog.data()));
        // Any way the dialog finishes runs the completion once. With the dialog as context, the
        // connection ends when the dialog is deleted.
        QObject::connect(dialog, &QDialog::finished, dialog, [completed](int) { completed(); });
        dialog->open();
        QApplication::setActiveWindow(dialog);
    }
    QPointer<QDialog> dialog;
};

TEST(MessageRowTest, TheKeyboardComesBackToTheDownloadButtonWhenTheSaveDialogCloses) {
    RowFixture f;
    auto exporter = std::make_shared<DialogExporter>();
    // The row is built with the dialog exporter instead of the fixture's recording one.
    f.exporter = nullptr;
    const auto experience = fixtures::experience("en");
    // The host's window, with a field of its own before the row.
    QWidget window;
    auto* column = detail::makeQtChild<QVBoxLayout>(&window);
    // The host's field comes first in the window, so a keyboard handed back to the window's first
    // control would land here and not on the row's button.
    column->addWidget(detail::makeQtChild<QLineEdit>(&window));
    auto row = std::make_unique<MessageRowView>(
        f.message, experience.appearance, experience.copy, f.service, "en", false,
        std::make_shared<VelmoraFixedPlatformSettings>(), exporter);
    column->addWidget(row.get());
    window.resize(360, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAbstractButton* first = f.button(*row, "docs/first.pdf");
    first->setFocus(Qt::TabFocusReason);
    // Done twice, to show the button still starts a download and regains the keyboard after a
    // dialog has been closed once.
    for (std::size_t press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        ASSERT_EQ(QApplication::focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Space);
        testing::drainEvents();
        // Each press queues one more download; `finish(press, …)` completes the one just queued.
        ASSERT_EQ(f.service->pending.size(), press + 1);
        f.service->finish(press, Data{'1'});
        ASSERT_TRUE(exporter->dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(exporter->dialog));
        testing::drainEvents();
        EXPECT_TRUE(first->isEnabled());
        // While the dialog is active, the host window still remembers the button as its focus
        // widget.
        EXPECT_EQ(window.focusWidget(), first);
        // Rejecting closes and deletes the dialog and runs the row's completion.
        exporter->dialog->reject();
        // The window manager gives the host's window the keyboard back.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        testing::drainEvents();
        EXPECT_EQ(QApplication::focusWidget(), first);
    }
}

/// Counts the paint events a widget receives while it lives.
class PaintCounter final : public QObject {
public:
    // Installs itself as an event filter on the watched widget and removes it on destruction, so
    // it must not outlive that widget.
    PaintCounter(QWidget* watched, int& count) : watched_(watched), count_(count) {
        watched_->installEventFilter(this);
    }
    ~PaintCounter() override { watched_->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // Adds one for each paint event.
        count_ += event->type() == QEvent::Paint;
        // Returning false lets every event, paints included, still reach the widget.
        return false;
    }

private:
    QWidget* watched_;
    int& count_;
};

TEST(MessageRowTest, TheDownloadIndicatorTurnsWhileItRunsUnlessMotionIsReduced) {
    // Runs the same check with motion on and off; each pass builds a fresh fixture and row.
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduced motion" : "motion");
        RowFixture f;
        auto made = f.makeRow();
        made->setReduceMotion(reduceMotion);
        auto& row = *made;
        row.show();
        f.button(row, "docs/first.pdf")->click();
        testing::drainEvents();
        QAbstractButton* button = f.button(row, "docs/first.pdf");
        ASSERT_TRUE(button);
        // Two grabs 250 ms apart differ only if the indicator animates on its own.
        const QImage before = button->grab().toImage();
        QTest::qWait(250);
        const QImage after = button->grab().toImage();
        EXPECT_EQ(before != after, !reduceMotion);
        // Once the download ends nothing is drawn again.
        f.service->finish(0, std::nullopt);
        testing::drainEvents();
        button = f.button(row, "docs/first.pdf");
        ASSERT_TRUE(button);
        // After the failed download, the button should get no paint events over 250 ms, so no
        // animation timer is left running.
        int paints = 0;
        PaintCounter counter(button, paints);
        QTest::qWait(250);
        EXPECT_EQ(paints, 0);
    }
}

/// Runs the event loop until the text has every line laid out and the row has taken its height.
void layOutEveryLine(const TextBlockView& view) {
    // Processes events until the block reports every line laid out, giving up after 60 seconds so
    // a stalled layout fails the assertion instead of hanging.
    QElapsedTimer waited;
    waited.start();
    while (!view.block().complete() && waited.elapsed() < 60'000)
        QCoreApplication::processEvents();
    ASSERT_TRUE(view.block().complete());
    testing::drainEvents();
}

TEST(MessageRowTest, ALongMixedScriptMessageWrapsOnGraphemeBoundariesAndPaints) {
    const auto experience = fixtures::experience("en");
    for (const char* direction : {"outbound", "inbound"}) {
        SCOPED_TRACE(direction);
        // Mixed-script text of 10000 units, on both sides, since the trailing and leading bubbles
        // are styled differently.
        const auto message =
            fixtures::message("long", direction, "customer", fixtures::mixedText(10000));
        // No attachment service is given; this row only shows text.
        MessageRowView row(message, experience.appearance, experience.copy, nullptr, "en", false,
                           std::make_shared<VelmoraFixedPlatformSettings>());
        row.resize(320, row.heightForWidth(320));
        auto* body = row.findChild<TextBlockView*>();
        ASSERT_NE(body, nullptr);
        // Drawn once, the row lays out the rest of its lines on later turns.
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        row.render(&image);
        // The bubble's padding beside the text, halfway down: the text's glyphs can fall on
        // its centre.
        const QPoint padding(row.bubbleRect().left() + 4, row.bubbleRect().center().y());
        // The pixel must not be the white background: the bubble is already drawn on this first
        // render, before every line exists.
        EXPECT_NE(image.pixelColor(padding), QColor(Qt::white));
        layOutEveryLine(*body);
        const TextBlock& block = body->block();
        const auto lines = block.lineRanges();
        // More than 50 lines proves the text wrapped within the 320-wide row.
        ASSERT_GT(lines.size(), 50u);
        const QString& text = block.displayedText();
        // The line ranges must cover the displayed text end to end, each break falling between
        // grapheme clusters.
        testing::expectLinesTileTextAtClusterBoundaries(lines, text);
        EXPECT_LE(row.bubbleRect().width(), 320);
        // The height is now that of every line.
        const double lineHeight = QFontMetricsF(block.font()).height();
        // Once fully laid out, the body asks for at least line count × line height. With 60 lines
        // of 20 pixels, that is 1200.
        EXPECT_GE(body->heightForWidth(body->width()),
                  static_cast<int>(static_cast<double>(lines.size()) * lineHeight));
    }
}

TEST(MessageRowTest, AVeryLongUnbrokenMessageShowsInFullAndPaintsTheLinesInView) {
    // A pasted blob: words, then 200,000 characters with no break opportunity, then words.
    std::string blob(200'000, 'x');
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = "Qm9zZTY0ZGF0YQ"[i % 14];
    const std::string text = "Here is the file: " + blob + " thanks";
    const auto experience = fixtures::experience("en");
    // Width is fixed with no horizontal bar, and the vertical bar is always shown, so the
    // viewport's width never changes as the row grows.
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.resize(380, 500);
    // The row is a child of the area and owned by it once `setWidget` takes it.
    auto* row = makeQtChild<MessageRowView>(fixtures::message("blob", "outbound", "customer", text),
                                            experience.appearance, experience.copy, nullptr, "en",
                                            false, std::make_shared<VelmoraFixedPlatformSettings>(),
                                            nullptr, nullptr, &area);
    area.setWidget(row);
    area.show();
    testing::drainEvents();
    auto* body = row->findChild<TextBlockView*>();
    ASSERT_NE(body, nullptr);
    // The first frame lays out what the window shows; the rest follows on later turns, and then
    // the row takes the height of every line.
    layOutEveryLine(*body);
    const int width = row->width();
    const int height = row->height();
    // Nothing is cut or elided: every character is laid out, and the row is as tall as them.
    EXPECT_EQ(body->accessibleName(), QString::fromStdString(text));
    const TextBlock& block = body->block();
    EXPECT_EQ(block.text(), QString::fromStdString(text));
    const auto lines = block.lineRanges();
    ASSERT_GT(lines.size(), 1000u);
    // The last line's start plus its length reaches the end of the displayed text, so no tail is
    // left unlaid-out.
    EXPECT_EQ(lines.back().first + lines.back().second, block.displayedText().size());
    EXPECT_GE(body->height(), static_cast<int>(lines.size()) * QFontMetrics(block.font()).height());
    // The height the row asks for at its width matches the height it was given.
    EXPECT_EQ(row->heightForWidth(width), height);
    EXPECT_LE(row->bubbleRect().width(), width);

    // Measuring the row again at its width lays nothing out again.
    const int passes = block.layoutPasses();
    row->heightForWidth(width);
    row->sizeHint();
    EXPECT_EQ(body->block().layoutPasses(), passes);

    // Scrolled to its middle, the window shows lines of the text (only those are painted).
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
    testing::drainEvents();
    // Grabs the real window from the screen, so only what was painted in the scrolled-to view is
    // counted.
    const QImage shot = area.screen()->grabWindow(area.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    // The colour at x = 4, halfway down, is taken as the bubble's fill; any different pixel in the
    // left half counts as text.
    const QColor bubble = shot.pixelColor(4, shot.height() / 2);
    int textPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width() / 2; ++x)
            textPixels += shot.pixelColor(x, y) != bubble;
    // More than 2000 differing pixels shows lines were painted at the middle scroll position.
    EXPECT_GT(textPixels, 2000);
}

TEST(MessageRowTest, AnEmptyMessageDrawsAnEmptyBubble) {
    const auto experience = fixtures::experience("en");
    const auto message = fixtures::message("e", "inbound", std::nullopt, "");
    MessageRowView row(message, experience.appearance, experience.copy, nullptr, "en", false,
                       nullptr);
    row.resize(300, row.heightForWidth(300));
    // An empty bubble is its horizontal padding on both sides wide (2 × mdPx) and 20 pixels high.
    EXPECT_EQ(row.bubbleRect().size(),
              QSize(static_cast<int>(2 * experience.appearance.spacing.mdPx), 20));
    // The bubble widget exists even with no text, author or service.
    EXPECT_NE(row.findChild<QWidget*>("velmora.widget.message-bubble.e"), nullptr);
}

TEST(MessageRowTest, TheBubbleFollowsTheColourSchemeWhenItChanges) {
    const auto experience = fixtures::experience("en");
    auto settings = std::make_shared<VelmoraFixedPlatformSettings>();
    MessageRowView row(fixtures::message("c", "inbound", "ai", "Hi"), experience.appearance,
                       experience.copy, nullptr, "en", false, settings);
    EXPECT_FALSE(row.model().dark);
    settings->set({.colorScheme = VelmoraColorScheme::dark});
    EXPECT_FALSE(row.model().dark); // redrawn on the next turn, not inside the notification
    testing::drainEvents();
    EXPECT_TRUE(row.model().dark);
}

TEST(MessageRowTest, TheControllerDecidesWhatDownloads) {
    // The scripted client accepts no address: every attachment is a plain label.
    VelmoraQtExecutionContext mainContext;
    // A controller over the scripted client, whose download check accepts no address.
    auto controller = VelmoraWidgetController::create(
        mainContext.get_executor(), {.client = std::make_shared<testing::ScriptedWidgetClient>(),
                                     .configurationLoaded = true,
                                     .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    RowFixture f;
    const auto experience = fixtures::experience("en");
    // The row gets its attachment service from the controller, so the controller's answer, not the
    // URLs, decides each attachment.
    MessageRowView row(f.message, experience.appearance, experience.copy,
                       makeControllerAttachmentService(controller), "en", false, nullptr,
                       f.exporter);
    ASSERT_EQ(row.model().attachments.size(), 2u);
    for (const auto& item : row.model().attachments) {
        EXPECT_EQ(item.content, AttachmentContent::label);
        EXPECT_EQ(item.title, "This file can't be downloaded");
    }
    // With no controller there is no attachment service at all.
    EXPECT_EQ(makeControllerAttachmentService(nullptr), nullptr);
}

/// A host's own row: the form can be filled in only with a controller, and a new value of the
/// message keeps what the visitor typed.
TEST(MessageRowTest, APublicRowDrawsTheFormOnlyWithAControllerAndKeepsTheAnswers) {
    VelmoraQtExecutionContext qtContext;
    const auto controller = VelmoraWidgetController::create(
        qtContext.get_executor(), {.client = std::make_shared<testing::ScriptedWidgetClient>(),
                                   .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    const auto experience = fixtures::experience("en");
    auto message = fixtures::message("f1", "outbound", "ai", "Where should we deliver?");
    message.deliveryStatus = "sent";
    // A pending form with one required text field, named street.
    message.conversationForm = decodeJSON<JSONValue>(
        R"({"requestId":"fr_1","name":"Delivery","submitLabel":"Send","status":"pending",)"
        R"("updatedAt":"2026-01-01T10:00:00Z","fields":[)"
        R"({"id":"street","name":"Street","type":"text","required":true}]})");
    // The same message is built with and without a controller; only the first should show an
    // editable field.
    for (const bool withController : {true, false}) {
        SCOPED_TRACE(withController ? "with a controller" : "read-only");
        VelmoraWidgetMessageRow row(message, experience.appearance, experience.copy,
                                    withController ? controller : nullptr, "en", false,
                                    std::make_shared<VelmoraFixedPlatformSettings>());
        row.resize(360, row.heightForWidth(360));
        row.show();
        testing::drainEvents();
        auto* bubble = row.findChild<QWidget*>("velmora.widget.message-bubble.f1");
        ASSERT_TRUE(bubble);
        // The bubble must lie wholly inside the row's own rectangle.
        EXPECT_TRUE(row.rect().contains(bubble->geometry()));
        auto* street = row.findChild<QLineEdit*>("velmora.widget.form.field.street");
        EXPECT_EQ(street != nullptr, withController);
        // Without a controller, the row shows the chat-only element instead of the form's field.
        EXPECT_EQ(row.findChild<QWidget*>("velmora.widget.chat-only") != nullptr, !withController);
        if (!street)
            continue;
        street->setFocus();
        QTest::keyClicks(street, "Quay 4");
        auto edited = message;
        edited.bodyText = "Where should we deliver it?";
        // A new value of the same message changes the body text; the field's typed text must
        // survive it.
        row.setMessage(edited);
        testing::drainEvents();
        EXPECT_EQ(row.message().bodyText, edited.bodyText);
        street = row.findChild<QLineEdit*>("velmora.widget.form.field.street");
        ASSERT_TRUE(street);
        EXPECT_EQ(street->text(), "Quay 4");
    }
    // The controller is destroyed and its queued work drained before its execution context leaves
    // scope.
    controller->destroy();
    testing::drainEvents();
}

} // namespace
} // namespace velmora
