// The transcript at scale: what the user did in a row survives every redraw of its message, only
// the rows near the viewport have widgets, and the reading position follows the reader.
#include "views/forms/form_date_field.hpp"
#include "views/forms/form_multi_select.hpp"
#include "views/forms/form_submission.hpp"
#include "views/panel/composer.hpp"
#include "views/transcript/message_row.hpp"
#include "views/transcript/message_text_view.hpp"
#include "views/transcript/transcript.hpp"

#include "fixtures.hpp"
#include "panel_scene.hpp"
#include "support/temporary_directory.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/row_service_fakes.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_view.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>

namespace velmora {
namespace {

using namespace detail;
using velmora::testing::IdleForms;
using velmora::testing::ManualAttachments;
using velmora::testing::RecordingExporter;

// Builds the form's JSON with three fields: a required street text field holding
// `prefilledStreet`, an optional date field set to 2026-03-10, and a multi-select with eleven
// options. `updatedAt` tells one revision of the form from the next, so a second call with a later
// time reads as the form's own update. Both arguments are pasted into the JSON unescaped, so they
// must hold no quote or backslash.
std::string deliveryForm(const char* updatedAt, const char* prefilledStreet) {
    std::string options;
    // Runs 'a' through 'k', which gives eleven options named "Option ab" up to "Option kb". Only
    // the first option goes in without a leading comma, so the result is ["Option ab","Option
    // bb",...]. Every option ends in "b", so the search "b" typed in doWork matches all of them.
    for (char c = 'a'; c <= 'k'; ++c)
        options += std::string(options.empty() ? "" : ",") + "\"Option " + c + "b\"";
    return std::string(R"({"requestId":"fr_1","name":"Delivery","submitLabel":"Send",)") +
           R"("status":"pending","updatedAt":")" + updatedAt + R"(","fields":[)" +
           R"({"id":"street","name":"Street","type":"text","required":true,"value":")" +
           prefilledStreet + R"("},)" +
           R"({"id":"day","name":"Day","type":"date","required":false,"value":"2026-03-10"},)" +
           R"({"id":"extras","name":"Extras","type":"multi_select","required":false,"options":[)" +
           options + "]}]}";
}

// The inbound assistant message that carries the delivery form and one downloadable file. Every
// row-state test works on this message's row.
VelmoraMessage formMessage() {
    auto message = fixtures::message("m-form", "inbound", "ai", "Where should we deliver?");
    message.deliveryStatus = "sent";
    // The first revision: stamped 10:00 and with an empty street. The update case sends the 10:05
    // revision with a street filled in, to see that it does not overwrite what the user typed.
    message.conversationForm = decodeJSON<JSONValue>(deliveryForm("2026-01-01T10:00:00Z", ""));
    // The download URL gives the row a download button named after the file,
    // "velmora.widget.message-attachment.label.pdf", which doWork clicks.
    message.attachments = std::vector<VelmoraAttachment>{
        {.id = "a1", .fileName = "label.pdf", .downloadUrl = "https://x/a1"}};
    return message;
}

// Makes `count` messages with ids m<from> to m<from+count-1>. Odd indices are inbound from the
// assistant and even ones outbound from the customer. Every index divisible by seven gets a text
// long enough to wrap, so rows differ in height. For example, conversation(4) gives m0 (outbound
// and long), m1 (inbound), m2 (outbound) and m3 (inbound).
std::vector<VelmoraMessage> conversation(std::size_t count, std::size_t from = 0) {
    std::vector<VelmoraMessage> messages;
    for (std::size_t i = from; i < from + count; ++i)
        messages.push_back(fixtures::message(
            "m" + std::to_string(i), i % 2 ? "inbound" : "outbound", i % 2 ? "ai" : "customer",
            "Message number " + std::to_string(i) +
                std::string(i % 7 == 0 ? " with a longer text that wraps onto "
                                         "more than one line of the bubble"
                                       : "")));
    return messages;
}

// Holds one TranscriptView together with the state it is fed. Tests change the public fields and
// then call apply(), which turns them into a TranscriptState the same way the panel does.
struct TranscriptHarness {
    VelmoraWidgetExperience experience = fixtures::experience("en");
    std::shared_ptr<VelmoraFixedPlatformSettings> settings =
        std::make_shared<VelmoraFixedPlatformSettings>();
    std::shared_ptr<ManualAttachments> attachments = std::make_shared<ManualAttachments>();
    std::shared_ptr<RecordingExporter> exporter = std::make_shared<RecordingExporter>();
    /// Only the procedure's views need one.
    std::shared_ptr<VelmoraWidgetController> controller;
    // The row services give every row the same fake attachment loader, idle form handling and
    // recording exporter. This lets tests finish a download and then inspect the save offer it
    // produced.
    TranscriptView view{TranscriptRowServices{attachments, std::make_shared<IdleForms>(), exporter},
                        controller, experience, settings};
    std::optional<VelmoraWidgetAvailability> availability;
    std::optional<VelmoraSnapshot> snapshot;
    std::vector<VelmoraMessage> messages;
    VelmoraLoadingState loadingState = VelmoraLoadingState::idle;
    // When set, apply() shows an error row, keyed "error", below the newest message. Whether that
    // row offers a retry comes from the model itself.
    std::optional<ErrorRowModel> error;
    bool reduceMotion = false;

    // Shown at 380 by 600 before the first apply(), so the view already has a viewport to measure
    // and fill.
    explicit TranscriptHarness(std::shared_ptr<VelmoraWidgetController> c = nullptr)
        : controller(std::move(c)) {
        view.resize(380, 600);
        view.show();
    }
    // Builds the transcript model from the harness fields under one PanelContext and hands it to
    // the view together with the raw messages, error, snapshot, loading state and reduced-motion
    // flag. It then drains events, so rows are built and laid out before the caller asserts
    // anything.
    void apply() {
        const PanelContext context{experience};
        view.apply(TranscriptState{
            transcriptModel({messages, availability, false, loadingState, snapshot,
                             error.has_value(), error && error->awaitsRetry()},
                            context),
            messages, std::nullopt, error, snapshot, loadingState, reduceMotion, false, 1,
            context.font(12, VelmoraTextStyle::footnote), VelmoraColor{}, VelmoraColor{}});
        testing::drainEvents();
    }
    // Searches only among the view's current descendants by object name. A row that has been
    // destroyed after scrolling away therefore yields null, as do its fields.
    template <class T = QWidget> T* find(const std::string& name) {
        return view.findChild<T*>(QString::fromStdString(name));
    }
    int value() const { return view.verticalScrollBar()->value(); }
    int maximum() const { return view.verticalScrollBar()->maximum(); }
};

/// What the user did in the delivery form's row, as the row shows it now.
struct RowWork {
    // The street field's text, or empty when the field is not shown.
    std::string street;
    // The date field's visible month in ISO form, i.e. its first day, such as "2026-05-01".
    std::string month;
    // The multi-select's search text; "-" when the multi-select exists but shows no search field,
    // and empty when the multi-select itself is absent.
    std::string search;
    // Compares all three fields, so a single lost piece of work fails the comparison.
    friend bool operator==(const RowWork&, const RowWork&) = default;
    // Lets gtest print both sides of a failed comparison in a readable form.
    friend void PrintTo(const RowWork& w, std::ostream* out) {
        *out << '"' << w.street << "\", month " << w.month << ", search \"" << w.search << '"';
    }
};

// Reads the work back from whatever widgets the row has now. A missing widget leaves its field
// empty, so a row that was rebuilt from scratch shows as lost work rather than a crash.
RowWork shownWork(TranscriptHarness& h) {
    RowWork work;
    if (auto* street = h.find<QLineEdit>("velmora.widget.form.field.street"))
        work.street = street->text().toStdString();
    if (auto* day = h.view.findChild<VelmoraFormDateFieldView*>())
        work.month = day->visibleMonth().iso();
    if (auto* extras = h.view.findChild<VelmoraFormMultiSelectView*>())
        work.search = extras->searchField() ? extras->searchField()->text().toStdString() : "-";
    return work;
}

// Does one of each kind of work in the form's row: types a street, moves the calendar, types a
// search and starts a download. The ASSERTs return from this void helper early, so the caller's
// next assertion reports the fault.
void doWork(TranscriptHarness& h) {
    auto* street = h.find<QLineEdit>("velmora.widget.form.field.street");
    ASSERT_TRUE(street);
    street->setFocus();
    QTest::keyClicks(street, "12 Harbour Road");
    auto* day = h.view.findChild<VelmoraFormDateFieldView*>();
    ASSERT_TRUE(day);
    // The field's value is 2026-03-10, so the calendar opens on March; moving two months forward
    // shows May, which callers expect as "2026-05-01".
    day->moveMonth(2); // March 2026 to May 2026
    auto* extras = h.view.findChild<VelmoraFormMultiSelectView*>();
    ASSERT_TRUE(extras && extras->searchField());
    // Every option ends in "b", so this search keeps the whole list showing while leaving text in
    // the search field that a rebuilt row would lose.
    QTest::keyClicks(extras->searchField(), "b");
    testing::drainEvents();
    auto* download = h.find<QAbstractButton>("velmora.widget.message-attachment.label.pdf");
    ASSERT_TRUE(download);
    // The fake attachment loader keeps the request pending instead of finishing it. Tests later
    // complete it through pending[0].second, after a redraw or with the row scrolled away.
    download->click();
    testing::drainEvents();
    ASSERT_EQ(h.attachments->pending.size(), 1u);
}

// Each case changes one thing that makes the row's message redraw. The typed street, the calendar
// month, the search text and the running download must all come through unchanged.
TEST(TranscriptRowStateTest, WhatTheUserDidInARowSurvivesEveryRedrawOfItsMessage) {
    struct Case {
        const char* name;
        std::function<void(TranscriptHarness&)> change;
    };
    const Case cases[] = {
        {"delivered", [](TranscriptHarness& h) { h.messages[0].deliveryStatus = "delivered"; }},
        {"the form's own update with new prefilled values",
         [](TranscriptHarness& h) {
             // A newer updatedAt together with a prefilled street. The test expects "12 Harbour
             // Road" to stay, so the user's typing wins over the new prefill.
             h.messages[0].conversationForm =
                 decodeJSON<JSONValue>(deliveryForm("2026-01-01T10:05:00Z", "1 Old Street"));
         }},
        {"reduced motion turns on", [](TranscriptHarness& h) { h.reduceMotion = true; }},
        {"dark colour scheme",
         [](TranscriptHarness& h) { h.settings->set({.colorScheme = VelmoraColorScheme::dark}); }},
        {"larger text", [](TranscriptHarness& h) { h.settings->set({.textScale = 1.3}); }},
    };
    // Each case gets a fresh harness, so no work or pending download carries over from one case to
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptHarness h;
        h.messages = {formMessage()};
        h.apply();
        doWork(h);
        // Written as the user left it: the typed street, May 2026 (March moved by two), and the
        // search "b".
        const RowWork done{"12 Harbour Road", "2026-05-01", "b"};
        ASSERT_EQ(shownWork(h), done);

        c.change(h);
        h.apply();
        EXPECT_EQ(shownWork(h), done);

        // The download clicked before the change ends in the save offer, with its bytes.
        h.attachments->pending[0].second(Data{'p', 'd', 'f'});
        testing::drainEvents();
        EXPECT_EQ(h.exporter->exports.size(), 1u);
        if (h.exporter->exports.size() == 1) {
            EXPECT_EQ(h.exporter->exports[0].data, (Data{'p', 'd', 'f'}));
            EXPECT_EQ(h.exporter->exports[0].fileName, "label.pdf");
        }
    }
}

// The form's row goes out of the viewport, loses its widgets, and comes back. The work is shown
// again, and a download that finished meanwhile is no longer shown as running.
TEST(TranscriptRowStateTest, ARowScrolledAwayAndBackPicksUpWhereTheUserLeftIt) {
    TranscriptHarness h;
    h.messages = {formMessage()};
    // The form is the oldest of 201 messages. Opening at the newest one (m199) leaves it far above
    // the viewport, with no widget built.
    for (auto& m : conversation(200))
        h.messages.push_back(std::move(m));
    h.apply();
    // It opens at the newest message: the reader goes up to the form.
    EXPECT_EQ(h.view.itemWidget("m-form"), nullptr);
    h.view.scrollToItem("m-form");
    testing::drainEvents();
    doWork(h);

    // The keyboard leaves the row (a row holding it stays built, however far away).
    h.view.setFocus();
    h.view.scrollToItem("m199");
    testing::drainEvents();
    EXPECT_EQ(h.view.itemWidget("m-form"), nullptr) << "no widget held off screen";
    EXPECT_FALSE(h.find("velmora.widget.form.field.street"));
    // The download ends while its row is away: the save offer still comes.
    h.attachments->pending[0].second(Data{'1'});
    testing::drainEvents();
    EXPECT_EQ(h.exporter->exports.size(), 1u);

    h.view.scrollToItem("m-form");
    testing::drainEvents();
    ASSERT_TRUE(h.view.itemWidget("m-form"));
    EXPECT_EQ(shownWork(h), (RowWork{"12 Harbour Road", "2026-05-01", "b"}));
    auto* download = h.find<QAbstractButton>("velmora.widget.message-attachment.label.pdf");
    ASSERT_TRUE(download);
    // A rebuilt row's download button must reflect that the download ended while the row was gone,
    // and so be enabled again.
    EXPECT_TRUE(download->isEnabled()) << "the finished download no longer shows as running";
}

// A thousand messages build only the rows around the viewport, each once. A message arriving below
// a reader at the top is added without building anything.
TEST(TranscriptLazyRowsTest, OnlyRowsNearTheViewportHaveWidgetsAndOneMoreMessageBuildsOne) {
    TranscriptHarness h;
    h.messages = conversation(1000);
    h.apply();
    // It opens at the newest message, with rows around it only.
    EXPECT_TRUE(h.view.itemWidget("m999"));
    EXPECT_FALSE(h.view.itemWidget("m500"));
    // The bound of 60 leaves room for the viewport plus some rows above and below it, and is far
    // below the 1000 messages.
    EXPECT_LT(h.view.liveRowCount(), 60);
    // Equality means no row was built twice on the way to the first layout.
    EXPECT_EQ(h.view.rowBuilds(), h.view.liveRowCount());
    // Every message has a key and a place in the scroll range, even though most have no widget.
    EXPECT_EQ(h.view.keys().size(), 1000u);

    // The reader goes to the top: a new message leaves them there and builds nothing.
    h.view.verticalScrollBar()->setValue(0);
    testing::drainEvents();
    const int live = h.view.liveRowCount();
    EXPECT_GT(live, 0);
    EXPECT_LT(live, 60);
    EXPECT_TRUE(h.view.itemWidget("m0"));
    EXPECT_FALSE(h.view.itemWidget("m999")) << "rows left behind are destroyed";
    const int builds = h.view.rowBuilds();
    // Added below a reader at the top. The scroll value stays 0, and the new row is never built
    // because it lies far from the viewport.
    h.messages.push_back(fixtures::message("m1000", "inbound", "ai", "One more"));
    h.apply();
    EXPECT_EQ(h.value(), 0);
    EXPECT_EQ(h.view.rowBuilds(), builds);
    EXPECT_FALSE(h.view.itemWidget("m1000"));

    // An edited message on screen is drawn again in the same row.
    QWidget* first = h.view.itemWidget("m1");
    ASSERT_TRUE(first);
    h.messages[1].bodyText = "Edited";
    h.apply();
    // The same widget pointer shows the row was updated in place rather than destroyed and
    // rebuilt.
    EXPECT_EQ(h.view.itemWidget("m1"), first);
    EXPECT_EQ(static_cast<MessageRowView*>(first)->message().bodyText, "Edited");

    // Built rows stack without overlapping, in order.
    std::optional<QRect> previous;
    for (const auto& m : h.messages) {
        QWidget* row = h.view.itemWidget(m.id);
        if (!row)
            continue;
        if (previous)
            ASSERT_GT(row->geometry().top(), previous->bottom()) << m.id;
        previous = row->geometry();
    }
}

// Removing messages from the end destroys only their rows and keeps the rest as they were.
TEST(TranscriptLazyRowsTest, TheNewestMessagesGoingAwayTakeOnlyTheirRows) {
    TranscriptHarness h;
    h.messages = conversation(4);
    // An id the service sent twice: its first row is the one found by that id.
    h.messages.push_back(h.messages[1]);
    h.messages.back().bodyText = "Sent twice";
    h.apply();
    QWidget* twice = h.view.itemWidget("m1");
    QWidget* third = h.view.itemWidget("m2");
    ASSERT_TRUE(twice && third);
    // The row found by m1 shows the first copy's text, not "Sent twice", so the first occurrence
    // of a duplicated id owns the key.
    EXPECT_EQ(static_cast<MessageRowView*>(twice)->message().bodyText, h.messages[1].bodyText);
    const int builds = h.view.rowBuilds();

    h.messages.resize(3); // m3 and the second m1 go
    h.apply();
    // The second m1 is gone along with m3, and the keys are back to the three unique ids in order.
    EXPECT_EQ(h.view.keys(), (std::vector<std::string>{"m0", "m1", "m2"}));
    EXPECT_EQ(h.view.liveRowCount(), 3);
    EXPECT_EQ(h.view.itemWidget("m1"), twice);
    EXPECT_EQ(h.view.itemWidget("m2"), third);
    EXPECT_FALSE(h.view.itemWidget("m3"));
    // itemRect is optional and empty for a key that no longer exists, not only for one without a
    // widget.
    EXPECT_FALSE(h.view.itemRect("m3"));
    EXPECT_EQ(h.view.rowBuilds(), builds);

    // A gone id that comes back is a new row.
    h.messages.push_back(fixtures::message("m3", "inbound", "ai", "Back again"));
    h.apply();
    auto* back = static_cast<MessageRowView*>(h.view.itemWidget("m3"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->message().bodyText, "Back again");
    // Exactly one build: the returning m3 gets a new widget, and no earlier row is rebuilt.
    EXPECT_EQ(h.view.rowBuilds(), builds + 1);
    // Rows are separated by the design's small spacing, rounded to whole pixels. For example, with
    // smPx 8 and m2's bottom at 199, m3's top is 199 + 1 + 8 = 208.
    EXPECT_EQ(h.view.itemRect("m3")->top(),
              h.view.itemRect("m2")->bottom() + 1 +
                  static_cast<int>(std::round(h.experience.appearance.spacing.smPx)));
}

// Replies keep a reader at the bottom there and leave a reader higher up in place, while the
// reader's own send brings them to the newest message either way.
TEST(TranscriptLazyRowsTest,
     NewMessagesKeepAReaderAtTheBottomThereAndOthersInPlaceButASendBringsThemDown) {
    TranscriptHarness h;
    h.reduceMotion = true; // the scroll jumps
    // Applying an empty conversation first makes the 300 messages arrive into a transcript that is
    // already showing, as a conversation loading after the panel opened would.
    h.messages = {};
    h.apply();
    h.messages = conversation(300);
    h.apply();
    // Opening onto a conversation shows its end, the newest message whole.
    ASSERT_TRUE(h.view.itemWidget("m299"));
    EXPECT_EQ(h.value(), h.maximum());
    EXPECT_TRUE(h.view.viewport()->rect().contains(h.view.itemWidget("m299")->geometry()));
    // The scroll bar that came with them narrowed the rows, which keep the design's padding from
    // the area's edges (the frame around the viewport, the mark's room, is part of it).
    const int padding = static_cast<int>(h.experience.appearance.spacing.lgPx);
    // The rows' width is the viewport's width plus its frame on both sides, minus the padding on
    // both sides. For example, a 360-point viewport with a 1-point frame and 16-point padding
    // gives 360 + 2 - 32 = 330.
    EXPECT_EQ(h.view.itemWidget("m299")->width(),
              h.view.viewport()->width() + 2 * h.view.frameWidth() - 2 * padding);

    /// How the visitor sends a message from where they are before the replies arrive.
    enum class Send { none, throughTheSendingState, tooQuicklyToShowIt };
    struct Case {
        const char* name;
        bool atBottom;
        Send send;
    };
    // True when the newest row's last pixel row is the viewport's last pixel row, i.e. its bottom
    // + 1 equals the viewport height.
    const auto newestAtTheBottom = [&h] {
        QWidget* newest = h.view.itemWidget(h.messages.back().id);
        return newest && newest->geometry().bottom() + 1 == h.view.viewport()->height();
    };
    // Continues the ids after m299, so every message added below gets a new id, even as the cases
    // share one harness and its growing conversation.
    std::size_t next = 300;
    // The cases run in this order on the same transcript. "Back at the bottom" checks that
    // following the newest message resumes after the reader came down from m150.
    for (const auto& c :
         {Case{"at the bottom", true, Send::none}, Case{"reading higher up", false, Send::none},
          Case{"back at the bottom", true, Send::none},
          Case{"sending from higher up", false, Send::throughTheSendingState},
          Case{"a quick send from higher up", false, Send::tooQuicklyToShowIt}}) {
        SCOPED_TRACE(c.name);
        if (!c.atBottom)
            h.view.scrollToItem("m150");
        else
            h.view.verticalScrollBar()->setValue(h.maximum());
        testing::drainEvents();
        // Remembered before anything arrives, so the non-following case can check that m150 kept
        // the exact same position in the viewport.
        const auto readRect = h.view.itemRect("m150");
        // The sending state on its own already moves the reader down, before the sent message
        // exists. The state then switches to waiting, as it does while the assistant replies.
        if (c.send == Send::throughTheSendingState) {
            h.loadingState = VelmoraLoadingState::sendingMessage;
            h.apply();
            EXPECT_TRUE(newestAtTheBottom()) << "the send's start brings the reader down";
            h.loadingState = VelmoraLoadingState::waitingForAssistant;
        }
        // Both kinds of send add the visitor's message. Only the "too quick" case reaches it
        // without ever passing through the sending state, and it must still bring the reader down.
        if (c.send != Send::none) {
            h.messages.push_back(fixtures::message("m" + std::to_string(next++), "outbound",
                                                   "customer", "Sent while reading"));
            h.apply();
            h.loadingState = VelmoraLoadingState::idle;
        }
        for (int i = 0; i < 3; ++i) {
            h.messages.push_back(fixtures::message("m" + std::to_string(next++), "inbound", "ai",
                                                   "A reply that arrives while reading"));
            h.apply();
        }
        if (c.atBottom || c.send != Send::none) {
            EXPECT_TRUE(newestAtTheBottom());
        } else {
            // For a reader higher up, the three replies change neither m150's position nor build
            // the newest row, which lies far below.
            EXPECT_EQ(h.view.itemRect("m150"), readRect) << "the row read stays put";
            EXPECT_FALSE(h.view.itemWidget(h.messages.back().id));
        }
    }
}

// Filling the transcript while it is hidden and zero-sized must still open at the newest message
// once it gets a real size, with only a few rows built.
TEST(TranscriptLazyRowsTest, AViewFilledAtNoSizeWhileHiddenOpensAtTheNewestMessageWhenShown) {
    TranscriptHarness h;
    h.view.hide();
    h.view.resize(0, 0);
    h.messages = conversation(300);
    h.apply();
    h.view.resize(380, 600);
    h.view.show();
    testing::drainEvents();
    QWidget* newest = h.view.itemWidget("m299");
    ASSERT_TRUE(newest);
    EXPECT_EQ(h.value(), h.maximum());
    EXPECT_TRUE(h.view.viewport()->rect().contains(newest->geometry()));
    EXPECT_LT(h.view.liveRowCount(), 40);
}

TEST(TranscriptLazyRowsTest, OpeningShowsAFailedSendsRetryBelowTheNewestMessage) {
    // A visitor coming back to a conversation whose last send failed sees "Try again" at once,
    // not only the message above it.
    TranscriptHarness h;
    // Hidden while it is filled, so the layout happens only on showing. At that point both the
    // newest message and the retry below it must be in view.
    h.view.hide();
    h.messages = conversation(300);
    h.loadingState = VelmoraLoadingState::reconnecting;
    h.error = errorRowModel(
        VelmoraError(VelmoraErrorCode::network, std::nullopt, std::nullopt, "offline"), false,
        PanelContext{h.experience});
    h.apply();
    h.view.show();
    testing::drainEvents();
    const QRect viewport = h.view.viewport()->rect();
    QWidget* newest = h.view.itemWidget("m299");
    QWidget* retry = h.view.itemWidget("error");
    ASSERT_TRUE(newest && retry);
    EXPECT_TRUE(viewport.contains(newest->geometry()));
    EXPECT_TRUE(viewport.contains(retry->geometry()));
}

/// Lets a scroll under way run to its end.
void settleScroll() {
    testing::processEventsUntil([] { return false; }, 400);
    testing::drainEvents();
}

/// A reader at the newest message is shown what arrives below it to read or act on, also when
/// a new message comes with it.
TEST(TranscriptLazyRowsTest, WhatArrivesBelowTheNewestMessageComesIntoView) {
    // A procedure step with two choices, which shows as the "procedure" item below the messages
    // when placed in the snapshot.
    const std::string card =
        R"({"procedureId":"book-visit","runId":"wr_1","runUpdatedAt":"2026-03-01T10:00:00Z",)"
        R"("stepId":"kind","phase":"collecting","localizedTitle":"Book a visit",)"
        R"("localizedPrompt":"What kind?","choices":[{"value":"repair","label":"Repair"},)"
        R"({"value":"fitting","label":"Fitting"}]})";
    // Its id continues conversation(60)'s m0 to m59, so it is the newest message in the cases that
    // add it.
    const auto reply = fixtures::message("m60", "outbound", "ai", "Let us book it.");
    struct Case {
        const char* name;
        const char* key;
        std::function<void(TranscriptHarness&)> arrive;
    };
    const Case cases[] = {
        {"a failed send's retry", "error",
         [](TranscriptHarness& h) {
             // The send shows its progress below the newest message, then fails.
             h.loadingState = VelmoraLoadingState::sendingMessage;
             h.apply();
             // Lets the scroll to the sending row finish before the send fails, so the failure's
             // retry row replaces something already in view.
             settleScroll();
             h.loadingState = VelmoraLoadingState::reconnecting;
             h.error = errorRowModel(
                 VelmoraError(VelmoraErrorCode::http, 503, std::nullopt, "unavailable"), false,
                 PanelContext{h.experience});
         }},
        {"a procedure card with its message", "procedure",
         [&](TranscriptHarness& h) {
             h.messages.push_back(reply);
             // h.snapshot is set before arrive runs (see below). This dereference needs that, or
             // it would touch an empty optional.
             h.snapshot->procedureAction = decodeJSON<JSONValue>(card);
         }},
        {"the support banner with a message", "support",
         [&](TranscriptHarness& h) {
             h.messages.push_back(reply);
             h.snapshot->support = VelmoraSupport{.state = "waiting-for-teammate"};
         }},
    };
    // One controller serves every case, because only the procedure card needs one. It is destroyed
    // after the loop, with events drained so its queued work runs.
    VelmoraQtExecutionContext qtContext;
    const auto controller = VelmoraWidgetController::create(
        qtContext.get_executor(), {.client = std::make_shared<testing::ScriptedWidgetClient>(),
                                   .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptHarness h(controller);
        h.messages = conversation(60);
        // An empty snapshot is present from the start, so the cases can add a procedure action or
        // support state to it.
        h.snapshot = VelmoraSnapshot{};
        h.apply();
        settleScroll();
        c.arrive(h);
        h.apply();
        settleScroll();
        // Each case's item is found by its own key: "error", "procedure" or "support".
        QWidget* arrived = h.view.itemWidget(c.key);
        ASSERT_TRUE(arrived);
        EXPECT_TRUE(h.view.viewport()->rect().contains(arrived->geometry()))
            << "scroll value " << h.value() << " of " << h.maximum();
        // The newest message is still in view above it.
        QWidget* newest = h.view.itemWidget(h.messages.back().id);
        ASSERT_TRUE(newest);
        // A bottom edge below the viewport's top means at least part of the newest message is
        // still visible above the new item.
        EXPECT_GT(newest->geometry().bottom(), 0);
    }
    controller->destroy();
    testing::drainEvents();
}

/// The columns of `widget`'s picture that hold ink: the first and one past the last.
std::pair<int, int> inkedColumns(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty flags leave out both the window background and child widgets, so only what this widget
    // paints itself counts as ink.
    widget.render(&image, {}, {}, QWidget::RenderFlags());
    int first = image.width();
    int end = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) {
                first = std::min(first, x);
                end = std::max(end, x + 1);
            }
    return {first, end};
}

/// The loading row under the messages starts at the leading edge in either direction (only the
/// working indicator of an empty transcript stands in the middle).
TEST(TranscriptLazyRowsTest, TheLoadingRowStandsAtTheLeadingEdge) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction);
        TranscriptHarness h;
        h.view.setLayoutDirection(direction);
        h.reduceMotion = true; // the label shows its text
        h.loadingState = VelmoraLoadingState::waitingForAssistant;
        h.messages = conversation(3);
        h.apply();
        QWidget* loading = h.view.itemWidget("loading");
        ASSERT_TRUE(loading);
        // The ink must be less than half the row's width, which rules out text that is centred or
        // stretched across the row. The leading edge then holds it within two pixels: the left
        // edge for left to right, the right edge for right to left.
        const auto [first, past] = inkedColumns(*loading);
        ASSERT_LT(first, past);
        ASSERT_LT(past - first, loading->width() / 2) << "a short text from " << first;
        if (direction == Qt::LeftToRight)
            EXPECT_LE(first, 2);
        else
            EXPECT_GE(past, loading->width() - 2);
    }
}

// Paging down from the first message to the last shows every message on the way, while the number
// of built rows stays bounded.
TEST(TranscriptLazyRowsTest, ScrollingAThousandMessagesFromFirstToLastBuildsEachOnTheWay) {
    TranscriptHarness h;
    h.messages = conversation(1000);
    h.apply();
    h.view.verticalScrollBar()->setValue(0);
    testing::drainEvents();
    ASSERT_EQ(h.value(), 0);
    std::set<std::string> seen;
    int maxLive = 0;
    int steps = 0;
    // Collects every message whose row crosses the viewport at each stop. The cap of 5000 steps
    // ends the loop if page-down ever stops moving before the maximum.
    while (true) {
        for (const auto& m : h.messages)
            if (QWidget* row = h.view.itemWidget(m.id);
                row && row->geometry().intersects(h.view.viewport()->rect()))
                seen.insert(m.id);
        maxLive = std::max(maxLive, h.view.liveRowCount());
        if (h.value() >= h.maximum() || ++steps > 5000)
            break;
        // A page at a time, as the page-down key does.
        QTest::keyClick(&h.view, Qt::Key_PageDown);
        testing::drainEvents();
    }
    EXPECT_EQ(h.value(), h.maximum());
    EXPECT_EQ(seen.size(), 1000u) << "every message shown on the way";
    EXPECT_TRUE(h.view.itemWidget("m999"));
    EXPECT_FALSE(h.view.itemWidget("m0"));
    // Rows scrolled past are destroyed, so the number built at any moment stays well below the
    // thousand seen.
    EXPECT_LT(maxLive, 80) << "rows scrolled away are destroyed";
    // The last row sits at the bottom, fully inside the viewport.
    const QRect last = h.view.itemWidget("m999")->geometry();
    // The last row ends within the viewport and starts below its top edge, so it is shown whole at
    // the end of the range.
    EXPECT_LE(last.bottom(), h.view.viewport()->height());
    EXPECT_GT(last.top(), 0);
}

// ---- The keyboard in the transcript ----

/// A conversation whose every message carries a file, so each row has a control Tab reaches;
/// the last send failed, so "Try again" stands below the newest message.
struct KeyboardTranscript : TranscriptHarness {
    // Gives each message a downloadable file, so every row has a button Tab stops at, and sets a
    // network error, so "error" is the last stop. The window is activated and waited for first,
    // since focus and key clicks go to the active window. apply() comes last, once all state is
    // set.
    explicit KeyboardTranscript(std::size_t count) {
        messages = conversation(count);
        for (auto& message : messages)
            message.attachments =
                std::vector<VelmoraAttachment>{{.id = "a-" + message.id,
                                                .fileName = message.id + ".pdf",
                                                .downloadUrl = "https://x/" + message.id}};
        error = errorRowModel(
            VelmoraError(VelmoraErrorCode::network, std::nullopt, std::nullopt, "offline"), false,
            PanelContext{experience});
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        apply();
    }
    /// The element (a message id, or "error") the control belongs to.
    std::string owner(const QWidget* control) const {
        for (const auto& key : view.keys())
            if (QWidget* item = view.itemWidget(key); item && item->isAncestorOf(control))
                return key;
        return {};
    }
    // Maps the control's origin into viewport coordinates and requires its whole rectangle inside
    // the viewport, not merely overlapping it.
    bool inView(const QWidget* control) const {
        const QRect rect(control->mapTo(view.viewport(), QPoint(0, 0)), control->size());
        return view.viewport()->rect().contains(rect);
    }
};

TEST(TranscriptKeyboardTest, TabFollowsWhatIsDrawnAndShowsEachControlItReaches) {
    KeyboardTranscript h(120);
    // Read from the top: the rows there are built after "Try again" was, far below.
    h.view.scrollToItem("m0");
    testing::drainEvents();
    ASSERT_TRUE(h.view.itemWidget("m0"));
    // Takes the keyboard as a Tab would, so the next Tab moves to the first control from the top.
    h.view.setFocus(Qt::TabFocusReason);
    // Tab meets every row's file in turn, each shown as it takes the keyboard, then "Try again".
    std::vector<std::string> expected;
    for (const auto& message : h.messages)
        expected.push_back(message.id);
    expected.push_back("error");
    std::vector<std::string> met;
    // One press per expected stop: each of the 120 files in message order, then the retry. Each
    // stop must come into view as the keyboard reaches it.
    for (std::size_t press = 0; press < expected.size(); ++press) {
        ASSERT_TRUE(QApplication::focusWidget()) << "press " << press;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        testing::drainEvents();
        QWidget* control = QApplication::focusWidget();
        ASSERT_TRUE(control) << "press " << press;
        met.push_back(h.owner(control));
        EXPECT_TRUE(h.inView(control)) << met.back() << " took the keyboard out of view";
    }
    EXPECT_EQ(met, expected);
    EXPECT_GT(h.value(), 1600);
    // Backtab walks back up the same way.
    for (std::size_t row = h.messages.size(); row-- > h.messages.size() - 5;) {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        testing::drainEvents();
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(h.owner(QApplication::focusWidget()), h.messages[row].id);
        EXPECT_TRUE(h.inView(QApplication::focusWidget()));
    }
}

TEST(TranscriptKeyboardTest, ARowHoldingTheKeyboardStaysBuiltWhenScrolledFarAway) {
    KeyboardTranscript h(300);
    h.view.scrollToItem("m0");
    testing::drainEvents();
    // A QPointer becomes null if the button is deleted, so the ASSERT after scrolling can tell
    // that the row was destroyed rather than crash on a dangling pointer.
    const QPointer<QAbstractButton> download =
        h.find<QAbstractButton>("velmora.widget.message-attachment.m0.pdf");
    ASSERT_TRUE(download);
    download->setFocus(Qt::TabFocusReason);
    testing::drainEvents();
    // The reader scrolls to the newest message with the wheel: the keyboard stays where it was.
    h.view.verticalScrollBar()->setValue(h.maximum());
    testing::drainEvents();
    EXPECT_FALSE(h.view.itemWidget("m5")) << "rows left behind are destroyed";
    ASSERT_TRUE(download) << "the row holding the keyboard was destroyed";
    // The button's grandparent is the row widget the transcript holds for m0, so the focused row
    // is still the one registered under its key.
    EXPECT_EQ(h.view.itemWidget("m0"), download->parentWidget()->parentWidget());
    EXPECT_EQ(QApplication::focusWidget(), download);
    EXPECT_EQ(h.view.window()->focusWidget(), download);
    // Tab goes on from there, to the next row, and shows it.
    QTest::keyClick(download.data(), Qt::Key_Tab);
    testing::drainEvents();
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(h.owner(QApplication::focusWidget()), "m1");
    EXPECT_TRUE(h.inView(QApplication::focusWidget()));
}

TEST(TranscriptKeyboardTest, TheControlWithTheKeyboardStaysInViewWhenWhatIsAboveItGrows) {
    KeyboardTranscript h(60);
    h.view.scrollToItem("m0");
    testing::drainEvents();
    h.view.setFocus(Qt::TabFocusReason);
    // Tab on until the keyboard is on a control the transcript had to scroll to: it stands at
    // the viewport's bottom edge, under rows that grow when the text does.
    for (int press = 0, start = h.value(); h.value() == start; ++press) {
        ASSERT_LT(press, 60) << "Tab never scrolled";
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        testing::drainEvents();
    }
    const QPointer<QWidget> control = QApplication::focusWidget();
    ASSERT_TRUE(control && h.inView(control.data()));
    // Grows, shrinks and grows again, so keeping the control in view is tested in both directions
    // and after a return.
    for (const double scale : {1.3, 1.0, 1.3}) {
        h.settings->set({.textScale = scale});
        testing::drainEvents();
        ASSERT_TRUE(control);
        EXPECT_EQ(QApplication::focusWidget(), control);
        EXPECT_TRUE(h.inView(control.data())) << "at text scale " << scale;
    }

    // The reader scrolls elsewhere: what they read now stays where it is through a restyle.
    h.view.verticalScrollBar()->setValue(0);
    testing::drainEvents();
    // Restores the default settings. A reader who scrolled to the top stays there, even though the
    // focused control is now out of view.
    h.settings->set({});
    testing::drainEvents();
    EXPECT_EQ(h.value(), 0);
    EXPECT_FALSE(h.inView(control.data()));
    EXPECT_EQ(QApplication::focusWidget(), control);
}

TEST(TranscriptLazyRowsTest, TheTranscriptIsLabelledForAssistiveTechnology) {
    TranscriptHarness h;
    EXPECT_EQ(h.view.objectName(), "velmora.widget.screen");
    EXPECT_EQ(h.view.accessibleName().toStdString(), h.experience.copy.values().at("panel.title"));
}

/// The panel over a scripted client: the reduced-motion decision changes while the user types
/// in a form.
/// A controller over `client` whose configuration and navigation are known.
std::shared_ptr<VelmoraWidgetController>
configuredController(VelmoraQtExecutionContext& context,
                     const std::shared_ptr<testing::ScriptedWidgetClient>& client) {
    // Creates the controller with its configuration already marked loaded and its navigation
    // given, so panel tests do not wait for a configuration fetch.
    return VelmoraWidgetController::create(
        context.get_executor(), {.client = client,
                                 .configurationLoaded = true,
                                 .navigation = VelmoraWidgetNavigation{true, true},
                                 .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
}

TEST(TranscriptPanelTest, TypedAnswersSurviveReducedMotionTurningOnThroughThePanel) {
    VelmoraQtExecutionContext qtContext;
    auto client = std::make_shared<testing::ScriptedWidgetClient>();
    auto controller = configuredController(qtContext, client);
    controller->applyInitialNavigation(VelmoraWidgetViewMode::messages, std::nullopt);
    auto settings = std::make_shared<VelmoraFixedPlatformSettings>();
    {
        VelmoraWidgetView view(controller, fixtures::experience("en"), settings);
        view.resize(380, 800);
        view.show();
        controller->open();
        // The snapshot is emitted only once the controller has subscribed, so the emitted event
        // has someone to reach.
        ASSERT_TRUE(testing::processEventsUntil([&] { return client->openSubscriptions() > 0; }));
        VelmoraSnapshot snapshot = testing::snapshotWithMessages(3);
        snapshot.messages.push_back(formMessage());
        client->emit(event::snapshot{snapshot});
        QLineEdit* street = nullptr;
        ASSERT_TRUE(testing::processEventsUntil([&] {
            street = view.findChild<QLineEdit*>("velmora.widget.form.field.street");
            return street != nullptr;
        }));
        street->setFocus();
        QTest::keyClicks(street, "12 Harbour Road");
        testing::drainEvents();
        ASSERT_FALSE(view.reduceMotion());

        // Turns reduced motion on while the street holds typed text. The field is then looked up
        // afresh, since an earlier pointer would dangle if the row's widgets had been rebuilt.
        settings->set({.reduceMotion = true});
        testing::drainEvents();
        ASSERT_TRUE(view.reduceMotion());
        street = view.findChild<QLineEdit*>("velmora.widget.form.field.street");
        ASSERT_TRUE(street);
        EXPECT_EQ(street->text(), "12 Harbour Road");
    }
    controller->destroy();
    testing::drainEvents();
}

/// A conversation the controller holds before the transcript first appears: the host resumed
/// the session before showing the panel, or the visitor opens Messages from Home once it loaded.
/// Either way the transcript opens at its newest message, at once, and follows the next reply.
TEST(TranscriptPanelTest, AConversationLoadedBeforeTheTranscriptAppearsOpensAtItsNewestMessage) {
    struct Case {
        const char* name;
        VelmoraWidgetViewMode initial;
    };
    for (const auto& c : {Case{"the panel opens on Messages", VelmoraWidgetViewMode::messages},
                          Case{"Messages opened from Home", VelmoraWidgetViewMode::home}}) {
        SCOPED_TRACE(c.name);
        VelmoraQtExecutionContext qtContext;
        auto client = std::make_shared<testing::ScriptedWidgetClient>();
        auto controller = configuredController(qtContext, client);
        controller->applyInitialNavigation(c.initial, std::nullopt);
        // Mounting starts the controller's loading with no view yet, so the conversation is fully
        // held before the transcript exists.
        controller->mount();
        ASSERT_TRUE(testing::processEventsUntil([&] { return client->openSubscriptions() > 0; }));
        VelmoraSnapshot snapshot = testing::snapshotWithMessages(60);
        VelmoraMessage reply = snapshot.messages.back(); // the service's, as m-59 is
        // A new id after m-59, sent after the transcript opened, to check that it keeps following
        // the newest message.
        reply.id = "m-60";
        reply.bodyText = "A reply that arrives after the transcript appeared.";
        client->emit(event::snapshot{snapshot});
        // All 60 messages are in the controller before any view is built, which is the situation
        // under test.
        ASSERT_TRUE(
            testing::processEventsUntil([&] { return controller->messages().size() == 60; }));
        {
            VelmoraWidgetView view(controller, fixtures::experience("en"),
                                   std::make_shared<VelmoraFixedPlatformSettings>());
            view.resize(380, 700);
            view.show();
            auto* transcript = view.findChild<TranscriptView*>();
            ASSERT_TRUE(transcript);
            // From Home, the transcript is first built hidden. The Messages tab is clicked once it
            // is shown and enabled, so the transcript appears onto a conversation it already
            // holds.
            if (c.initial == VelmoraWidgetViewMode::home) {
                ASSERT_TRUE(testing::processEventsUntil([&] {
                    auto* tab = view.findChild<QAbstractButton*>("velmora.widget.tab.messages");
                    return tab && tab->isVisible() && tab->isEnabled();
                }));
                testing::drainEvents();
                EXPECT_FALSE(transcript->isVisible());
                view.findChild<QAbstractButton*>("velmora.widget.tab.messages")->click();
            }
            // A row counts as shown only when it is built, visible, and wholly inside the
            // viewport.
            const auto shown = [&](const std::string& id) {
                QWidget* row = transcript->itemWidget(id);
                return row && row->isVisible() &&
                       transcript->viewport()->rect().contains(row->geometry());
            };
            ASSERT_TRUE(testing::processEventsUntil(
                [&] { return transcript->isVisible() && transcript->keys().size() == 60; }));
            testing::drainEvents();
            // At once: no scroll on its way there.
            EXPECT_TRUE(shown("m-59"))
                << "scroll value " << transcript->verticalScrollBar()->value() << " of "
                << transcript->verticalScrollBar()->maximum();
            EXPECT_FALSE(shown("m-0"));

            snapshot.messages.push_back(reply);
            client->emit(event::snapshot{snapshot});
            // Allows up to 2000 for the new reply's row to appear in full, scrolling included.
            EXPECT_TRUE(testing::processEventsUntil([&] { return shown("m-60"); }, 2000))
                << "scroll value " << transcript->verticalScrollBar()->value() << " of "
                << transcript->verticalScrollBar()->maximum();
        }
        controller->destroy();
        testing::drainEvents();
    }
}

/// With no message there is nothing to follow: an empty conversation in a panel too short for
/// its availability card (240 points at text scale 1.3) opens at its top, the card's title in
/// view, and stays there as the panel settles.
TEST(TranscriptPanelTest, AnEmptyConversationOpensAtItsTopInAShortPanel) {
    // These locales have texts long enough to overflow the short panel.
    for (const char* locale : {"uk", "es", "de"}) {
        SCOPED_TRACE(locale);
        gallery::PanelScene scene(
            gallery::panelExperience(locale), {event::loading{VelmoraLoadingState::idle}},
            fixtures::availability(VelmoraWidgetAvailabilityState::teamOnline, 4,
                                   VelmoraWidgetReplyExpectationSource::teamConfigured),
            VelmoraWidgetViewMode::messages, VelmoraColorScheme::light, 440, true, 1.3);
        // At 240 by 440 points the availability card is taller than the viewport, so there is a
        // scroll range.
        scene.setFixedSize(240, 440);
        scene.show();
        testing::drainEvents();
        auto* transcript = scene.findChild<TranscriptView*>();
        ASSERT_TRUE(transcript);
        QWidget* card = transcript->itemWidget("availability");
        ASSERT_TRUE(card);
        // Without a scroll range the test could not show whether the transcript opens at its top,
        // so the test stops here.
        ASSERT_GT(transcript->verticalScrollBar()->maximum(), 0)
            << "the panel holds the whole card: nothing to show";
        EXPECT_EQ(transcript->verticalScrollBar()->value(), 0);
        EXPECT_GE(card->y(), 0) << "the card's title above the viewport";
    }
}

/// The composer grows under a reader at the newest message (a long draft, pending files, a
/// refused file's reason): the transcript's viewport shrinks and the newest message, and a
/// failed send's retry below it, stay whole in view.
TEST(TranscriptPanelTest, AReaderAtTheNewestMessageStaysThereWhenTheComposerGrows) {
    velmora::testing::TemporaryDirectory directory;
    // Writes a small file under the temporary directory and returns its path, so each
    // addAttachment gets a real file.
    const auto file = [&](const std::string& name) {
        const auto path = directory.path() / name;
        std::ofstream(path, std::ios::binary) << "some text";
        return path;
    };
    struct Case {
        const char* name;
        bool failedSend;
        std::function<void(VelmoraWidgetController&, ComposerView&)> grow;
    };
    const Case cases[] = {
        {"a five-line draft", false,
         [](VelmoraWidgetController&, ComposerView& composer) {
             composer.input()->setFocus();
             QTest::keyClicks(composer.input(), "one");
             for (const char* line : {"two", "three", "four", "five"}) {
                 QTest::keyClick(composer.input(), Qt::Key_Return, Qt::ShiftModifier);
                 QTest::keyClicks(composer.input(), line);
             }
         }},
        {"a row of pending files", false,
         [&](VelmoraWidgetController& controller, ComposerView&) {
             controller.addAttachment(file("invoice.txt"));
             controller.addAttachment(file("receipt.txt"));
         }},
        {"a refused file under a failed send's retry", true,
         [&](VelmoraWidgetController& controller, ComposerView&) {
             // This file is never written, so adding it is refused. The refusal's reason is what
             // makes the composer grow.
             controller.addAttachment(directory.path() / "missing.txt");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraQtExecutionContext qtContext;
        auto client = std::make_shared<testing::ScriptedWidgetClient>();
        auto controller = configuredController(qtContext, client);
        controller->applyInitialNavigation(VelmoraWidgetViewMode::messages, std::nullopt);
        {
            VelmoraWidgetView view(controller, fixtures::experience("en"),
                                   std::make_shared<VelmoraFixedPlatformSettings>());
            view.resize(380, 700);
            view.show();
            const VelmoraSnapshot conversation = testing::snapshotWithMessages(40);
            // The client stubs return the 40-message snapshot on refresh, no session to resume,
            // and empty content, so opening the panel settles on this conversation.
            client->onRefresh = [conversation](auto...) -> boost::asio::awaitable<VelmoraSnapshot> {
                co_return conversation;
            };
            client->onResumeSession =
                [](auto...) -> boost::asio::awaitable<std::optional<VelmoraSession>> {
                co_return std::nullopt;
            };
            client->onLoadWidgetContent =
                [](auto...) -> boost::asio::awaitable<VelmoraWidgetContentSnapshot> {
                co_return VelmoraWidgetContentSnapshot{};
            };
            controller->open();
            ASSERT_TRUE(
                testing::processEventsUntil([&] { return client->openSubscriptions() > 0; }));
            client->emit(event::snapshot{conversation});
            auto* transcript = view.findChild<TranscriptView*>();
            auto* composer = view.findChild<ComposerView*>();
            ASSERT_TRUE(transcript && composer);
            ASSERT_TRUE(testing::processEventsUntil(
                [&] { return transcript->isVisible() && controller->messages().size() == 40; }));
            if (c.failedSend) {
                const VelmoraError unavailable(VelmoraErrorCode::http, 503, std::nullopt,
                                               "unavailable");
                // The co_return makes the lambda a coroutine, so the error is thrown when the
                // awaitable runs inside the controller, not when the stub is called.
                client->onStartSession =
                    [unavailable](auto...) -> boost::asio::awaitable<VelmoraSession> {
                    throw unavailable;
                    co_return VelmoraSession{};
                };
                client->onSendMessage =
                    [unavailable](auto...) -> boost::asio::awaitable<VelmoraAcceptedMessage> {
                    throw unavailable;
                    co_return VelmoraAcceptedMessage{};
                };
                // Sending with no session fails at both the start and the send. The transcript
                // then shows the error row, which becomes the item that must stay in view.
                controller->setDraft("Are you there?");
                controller->send();
                ASSERT_TRUE(testing::processEventsUntil(
                    [&] { return transcript->itemWidget("error") != nullptr; }));
            }
            settleScroll();
            // On a mismatch, the message lists every call the client received, in order.
            ASSERT_EQ(controller->error().has_value(), c.failedSend) << [&] {
                std::string calls;
                for (const auto& call : client->calls)
                    calls += call + " ";
                return calls;
            }();
            // The item that must stay whole at the bottom: the retry row after a failed send,
            // otherwise the newest message.
            const std::string newest = c.failedSend ? "error" : controller->messages().back().id;
            const auto shownWhole = [&] {
                QWidget* item = transcript->itemWidget(newest);
                return item && transcript->viewport()->rect().contains(item->geometry());
            };
            ASSERT_TRUE(shownWhole());
            // Taken before the growth, so the next assertion proves that the composer took room
            // from the transcript rather than leaving the viewport as it was.
            const int heightBefore = transcript->viewport()->height();

            c.grow(*controller, *composer);
            settleScroll();
            ASSERT_LT(transcript->viewport()->height(), heightBefore) << "the composer grew";
            QWidget* item = transcript->itemWidget(newest);
            ASSERT_TRUE(item);
            EXPECT_TRUE(shownWhole())
                << (controller->error() ? controller->error()->message() : "") << newest
                << " bottom " << item->geometry().bottom() << " under a viewport of "
                << transcript->viewport()->height();
        }
        controller->destroy();
        testing::drainEvents();
    }
}

} // namespace
} // namespace velmora
