// Tab and Backtab through every screen of the panel, in the states a visitor meets them in: the
// keyboard is always somewhere, that place is in view and shows its mark, and the mark touches
// nothing the control draws.
#include "fixtures.hpp"
#include "support/temporary_directory.hpp"
#include "ui/focus_mark_checks.hpp"
#include "ui/help_keyboard_content.hpp"
#include "ui/service_client_fixture.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/procedures/procedure_choice_list.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace velmora {
namespace {

using namespace detail;

std::string nameOf(const QWidget* widget) {
    if (!widget)
        return "<none>";
    const QString name =
        !widget->objectName().isEmpty() ? widget->objectName() : widget->accessibleName();
    return (name.isEmpty() ? QString(widget->metaObject()->className()) : name).toStdString();
}

bool typesText(const QWidget& widget) {
    return qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QTextEdit*>(&widget);
}

class KeyboardSweepTest : public testing::ServicePanelFixture {
protected:
    explicit KeyboardSweepTest(
        tools::WidgetService::Options content = testing::helpKeyboardContent(),
        bool hostAction = true)
        : ServicePanelFixture(std::move(content)) {
        if (!hostAction)
            return;
        controller->destroy();
        controller = VelmoraWidgetController::create(
            qtContext.get_executor(), {.client = client,
                                       .hostActionIds = {"open-orders"},
                                       .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        controller->setOnHostActionEvent([](const VelmoraEvent&) {});
    }

    void open(VelmoraWidgetViewMode screen, const std::string& shown) {
        ASSERT_NO_FATAL_FAILURE(showAtTheKeyboard(fixtures::experience("en"), 640,
                                                  "velmora.widget.tab.home", settings, 320));
        if (screen != VelmoraWidgetViewMode::home)
            controller->setScreen(screen);
        waitFor(shown);
    }
    void waitFor(const std::string& name) {
        const bool shown = testing::processEventsUntil([&] {
            auto* widget = find(name);
            return widget && widget->isVisible();
        });
        ASSERT_TRUE(shown) << name;
        testing::drainEvents();
    }

    /// Tab `presses` times from where the keyboard is, then Backtab as many times, checking the
    /// keyboard's place after each press.
    void sweep(const std::string& state, int presses) {
        for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab})
            for (int i = 0; i < presses; ++i) {
                QWidget* from = QApplication::focusWidget();
                QTest::keyClick(from ? from : view.get(), key,
                                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                testing::drainEvents();
                check(state + (key == Qt::Key_Tab ? ", Tab " : ", Backtab ") +
                      std::to_string(i + 1));
            }
    }

    void check(const std::string& where) {
        SCOPED_TRACE(where);
        settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused) << "no control has the keyboard";
        ASSERT_TRUE(focused == view.get() || view->isAncestorOf(focused)) << nameOf(focused);
        // The control that shows where the keyboard is: the one that has it, or the disabled
        // one its view holds it for.
        QWidget* control = followsFocusMark(*focused) || typesText(*focused)
                               ? focused
                               : focusMarkHeldFor(*focused);
        ASSERT_TRUE(control) << "the keyboard waits on " << nameOf(focused)
                             << ", which shows no mark";
        ASSERT_TRUE(control->isVisible()) << nameOf(control);
        // The scroll that brings it into view may wait for the transcript's next layout.
        EXPECT_TRUE(testing::processEventsUntil([&] { return testing::markInView(*control); }, 2000))
            << nameOf(control) << " is scrolled out of view";
        if (typesText(*control))
            return; // its caret shows the keyboard
        EXPECT_TRUE(showsFocusMark(*control)) << nameOf(control);
        EXPECT_EQ(testing::markFault(*control, *view), "") << nameOf(control);
        met.insert(nameOf(control));
    }

    /// Lets a chain of posted work (a layout, then a scroll after it) run to its end.
    static void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    /// Gives the keyboard to the named control as Tab would, once it is shown.
    void focusOn(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(waitFor(name));
        find(name)->setFocus(Qt::TabFocusReason);
    }

    /// Presses Space on the control with the keyboard and waits for what it does.
    void press(const std::function<bool()>& done) {
        QWidget* widget = QApplication::focusWidget();
        ASSERT_TRUE(widget);
        QTest::keyClick(widget, Qt::Key_Space);
        ASSERT_TRUE(testing::processEventsUntil(done)) << "after Space on " << nameOf(widget);
        testing::drainEvents();
    }

    std::shared_ptr<VelmoraFixedPlatformSettings> settings =
        std::make_shared<VelmoraFixedPlatformSettings>();
    std::set<std::string> met;
};

TEST_F(KeyboardSweepTest, HomeAndHelpThroughPressesRestylesAndARunningAction) {
    ASSERT_NO_FATAL_FAILURE(open(VelmoraWidgetViewMode::home, "velmora.widget.home.help-card"));
    ASSERT_NO_FATAL_FAILURE(focusOn("velmora.widget.tab.home"));
    sweep("home", 12);

    // Restyled under the keyboard: scheme, then text scale.
    settings->set({.colorScheme = VelmoraColorScheme::dark});
    testing::drainEvents();
    sweep("home, dark", 12);
    settings->set({.colorScheme = VelmoraColorScheme::dark, .textScale = 1.3});
    testing::drainEvents();
    sweep("home, dark at 1.3", 12);
    settings->set({});
    testing::drainEvents();

    controller->setScreen(VelmoraWidgetViewMode::help);
    waitFor("velmora.widget.help.workflow.track-order.header");
    ASSERT_NO_FATAL_FAILURE(focusOn("velmora.widget.help.faq.order-status.header"));
    press([&] { return find("velmora.widget.help.faq-action.order-status"); });
    sweep("help, a question open", 10);

    const std::string call = "velmora.widget.help.workflow-option.call";
    ASSERT_NO_FATAL_FAILURE(focusOn("velmora.widget.help.workflow.track-order.header"));
    press([&] { return find(call) && find(call)->isVisible(); });
    sweep("help, a workflow open", 12);

    // A host action runs: the option waits, disabled, with the keyboard held for it.
    ASSERT_NO_FATAL_FAILURE(focusOn(call));
    press([&] { return controller->activeHostActionRequestId().has_value(); });
    check("help, the action running");
    // Backtab moves on from where the option stands: to the option before it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    testing::drainEvents();
    check("help, the action running, Backtab");
    // (The other options wait too: the workflow's header is the control before it.)
    EXPECT_EQ(nameOf(QApplication::focusWidget()),
              "velmora.widget.help.workflow.track-order.header");
    sweep("help, the action running", 6);
    const auto requestId = controller->activeHostActionRequestId();
    controller->completeHostAction(
        {*requestId, "open-orders",
         VelmoraHostActionResult{true, VelmoraHostActionStatus::completed, std::nullopt,
                                 std::nullopt, std::nullopt}});
    ASSERT_TRUE(testing::processEventsUntil([&] { return find(call)->isEnabled(); }));
    testing::drainEvents();
    sweep("help, after the action", 8);

    for (const char* name :
         {"velmora.widget.tab.home", "velmora.widget.home.contact", "velmora.widget.home.help",
          "Where is my order?", "velmora.widget.help.faq.order-status.header",
          "velmora.widget.help.faq-action.order-status",
          "velmora.widget.help.workflow-option.shipped", "velmora.widget.help"})
        EXPECT_TRUE(met.contains(name)) << name << " never had the keyboard";
}

/// The service's own content, which fails to load once.
class ReloadSweepTest : public KeyboardSweepTest {
protected:
    ReloadSweepTest() : KeyboardSweepTest({}, false) {}
};

TEST_F(ReloadSweepTest, HomeWithTryAgainAndAfterTheReload) {
    service.failNext(400, "bad_request", std::nullopt,
                     tools::FaultScope{"GET", "/api/widget/v1/content", 1});
    ASSERT_NO_FATAL_FAILURE(open(VelmoraWidgetViewMode::home, "velmora.widget.content.retry"));
    ASSERT_NO_FATAL_FAILURE(focusOn("velmora.widget.tab.home"));
    sweep("Try again shown", 8);
    ASSERT_NO_FATAL_FAILURE(focusOn("velmora.widget.content.retry"));
    press([&] { return find("velmora.widget.home.help-card"); });
    check("after the reload");
    sweep("after the reload", 10);
}

/// The service's English content with `keep` FAQ entries and `keepWorkflows` workflows.
std::string contentWith(std::size_t keep, std::size_t keepWorkflows) {
    namespace json = boost::json;
    auto body = json::parse(testing::helpKeyboardContent().contentBodies.at("en")).as_object();
    auto& behavior = body["behavior"].as_object();
    behavior["faq"].as_array().resize(keep);
    behavior["workflows"].as_array().resize(keepWorkflows);
    return json::serialize(body);
}

TEST_F(KeyboardSweepTest, AReloadThatTakesTheRowWithTheKeyboardLeavesItMarkedThroughAFailedOne) {
    const tools::FaultScope content{"GET", "/api/widget/v1/content", 1};
    struct Case {
        const char* what;
        std::size_t faq, workflows; // what the reload keeps
    };
    // (A question that starts a workflow goes with the workflow.)
    const Case cases[] = {{"the rows below the first go", 1, 0}, {"every row goes", 0, 0}};
    ASSERT_NO_FATAL_FAILURE(open(VelmoraWidgetViewMode::home, "velmora.widget.home.help-card"));
    // The content loaded again, as a host's or the visitor's Try again asks for it.
    const auto reload = [&] {
        testing::drainEvents();
        const auto before = service.requests("GET", content.pathPrefix).size();
        controller->retryContent();
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return service.requests("GET", content.pathPrefix).size() > before &&
                   !controller->content().isLoading;
        }));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row back, the keyboard on the last one.
        service.answerNext(200, contentWith(2, 1), "application/json", content);
        ASSERT_NO_FATAL_FAILURE(reload());
        const auto lastRow = [&]() -> QWidget* {
            QWidget* card = find("velmora.widget.home.help-card");
            QWidget* last = nullptr;
            for (auto* row :
                 card ? card->findChildren<QAbstractButton*>() : QList<QAbstractButton*>{})
                if (row->isVisible() && (!last || row->y() > last->y()))
                    last = row;
            return last;
        };
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return lastRow() && lastRow()->accessibleName() == "Track an order"; }));
        testing::drainEvents();
        lastRow()->setFocus(Qt::TabFocusReason);
        check(std::string(c.what) + ", before the reload");

        service.answerNext(200, contentWith(c.faq, c.workflows), "application/json", content);
        ASSERT_NO_FATAL_FAILURE(reload());
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return lastRow() && lastRow()->accessibleName() != "Track an order"; }));
        testing::drainEvents();
        check(std::string(c.what) + ", after the reload");
        EXPECT_NE(QApplication::focusWidget(), view.get());

        service.failNext(503, "service_unavailable", std::nullopt, content);
        ASSERT_NO_FATAL_FAILURE(reload());
        ASSERT_NO_FATAL_FAILURE(waitFor("velmora.widget.content.retry"));
        check(std::string(c.what) + ", after a failed reload");
    }
}

TEST_F(KeyboardSweepTest, BacktabToTheSearchFieldOfAScrolledHelpPageShowsItsWholeRow) {
    // A panel low enough for the help page to scroll.
    ASSERT_NO_FATAL_FAILURE(showAtTheKeyboard(fixtures::experience("en"), 360,
                                              "velmora.widget.tab.home", settings, 320));
    controller->setScreen(VelmoraWidgetViewMode::help);
    waitFor("velmora.widget.help.workflow.track-order.header");
    QWidget* field = find("velmora.widget.help.search");
    ASSERT_TRUE(field);
    auto* page = qobject_cast<QAbstractScrollArea*>(find("velmora.widget.help"));
    ASSERT_TRUE(page);
    const int end = page->verticalScrollBar()->maximum();
    ASSERT_GT(end, 0) << "the help page does not scroll";
    // Backtab from the first card's header: the panel's own key, or a host that walks its
    // window's controls handing the keyboard on.
    struct Way {
        const char* what;
        std::function<void()> backtab;
    };
    const Way ways[] = {
        {"the key",
         [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier); }},
        {"a host", [&] { field->setFocus(Qt::BacktabFocusReason); }},
    };
    for (const auto& way : ways)
        for (const int value : {end / 2, end}) {
            SCOPED_TRACE(std::string(way.what) + " at " + std::to_string(value));
            page->verticalScrollBar()->setValue(value);
            testing::drainEvents();
            ASSERT_NO_FATAL_FAILURE(focusOn("velmora.widget.help.faq.opening-hours.header"));
            settle();
            way.backtab();
            testing::drainEvents();
            ASSERT_EQ(QApplication::focusWidget(), field);
            // The outlined row around the field is what the visitor sees of it.
            QWidget* row = field->parentWidget();
            const auto rowWhole = [&] {
                const QRect shown(row->mapTo(page->viewport(), QPoint()), row->size());
                return page->viewport()->rect().contains(shown);
            };
            EXPECT_TRUE(testing::processEventsUntil(rowWhole, 2000))
                << "the search row is cut at the viewport's edge";
        }
}

TEST_F(KeyboardSweepTest, MessagesWithFilesALongTranscriptAndAProcedure) {
    VelmoraSessionStartInput opening;
    opening.message = "I would like to book a visit";
    const auto sessionId = client->startSession(opening, boost::asio::use_future).get().sessionId;
    // The assistant's reply to the opening message is in first: one arriving during the sweep
    // scrolls the transcript to itself, away from the control the keyboard is on.
    client->waitForAssistant(30, 1, boost::asio::use_future).get();
    for (int i = 0; i < 40; ++i)
        service.postServiceMessage(sessionId, "teammate",
                                   "Reply " + std::to_string(i) +
                                       ": your parcel left the depot and is on its way to you.");
    service.setProcedureState(
        sessionId,
        R"({"procedureId":"book-visit","runId":"wr_1","runUpdatedAt":"2026-03-01T10:00:00Z",)"
        R"("stepId":"kind","phase":"collecting","localizedTitle":"What kind of visit?",)"
        R"("choices":[{"value":"repair","label":"Repair"},{"value":"fitting","label":"Fitting"}]})",
        std::nullopt);
    ASSERT_NO_FATAL_FAILURE(open(VelmoraWidgetViewMode::messages, "velmora.widget.composer"));
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.procedure.choices") != nullptr; }));
    testing::drainEvents();

    testing::TemporaryDirectory directory;
    for (const char* name : {"invoice.txt", "receipt.txt"}) {
        std::ofstream(directory.path() / name, std::ios::binary) << "some text";
        controller->addAttachment(directory.path() / name);
    }
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.pending-attachment.receipt.txt"); }));
    testing::drainEvents();
    ASSERT_NO_FATAL_FAILURE(focusOn("velmora.widget.tab.messages"));
    sweep("messages with files", 14);
    settings->set({.textScale = 1.3});
    testing::drainEvents();
    sweep("messages at 1.3", 14);
    EXPECT_TRUE(met.contains("velmora.widget.procedure.choices"));
    EXPECT_TRUE(met.contains("velmora.widget.send") || met.contains("velmora.widget.attachment"));

    // A calendar step in place of the choices, a file to download above it.
    service.postServiceAttachment(sessionId, "invoice-1001.pdf", "application/pdf",
                                  Data{'%', 'P', 'D', 'F'});
    service.setProcedureState(
        sessionId,
        R"({"procedureId":"book-visit","runId":"wr_1","runUpdatedAt":"2026-03-01T10:01:00Z",)"
        R"("stepId":"when","phase":"collecting","localizedTitle":"When?","calendarMode":true,)"
        R"("backStepId":"kind","calendarAvailabilityLoaded":true,"dateAvailability":{)"
        R"("month":"2030-05","startDate":"","endDate":"","earliestDate":"",)"
        R"("timeZone":"Europe/Kyiv","availableDates":["2030-05-20"],"procedureRevision":1,)"
        R"("bindingSetRevision":1}})",
        std::nullopt);
    auto refreshed = client->refresh(boost::asio::use_future);
    ASSERT_NO_FATAL_FAILURE(focusOn("velmora.widget.procedure.date.2030-05-20"));
    refreshed.get();
    // The file's message is in the transcript before the sweep: a message arriving during it
    // scrolls the transcript to the newest message, away from the control with the keyboard.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        const auto& messages = controller->messages();
        return !messages.empty() && messages.back().attachments &&
               !messages.back().attachments->empty();
    }));
    testing::drainEvents();
    ASSERT_NO_FATAL_FAILURE(focusOn("velmora.widget.procedure.date.2030-05-20"));
    sweep("a calendar step at 1.3", 8);
    settings->set({.colorScheme = VelmoraColorScheme::dark});
    testing::drainEvents();
    sweep("a calendar step, dark", 8);
    EXPECT_TRUE(met.contains("velmora.widget.procedure.date.2030-05-20"));
}

} // namespace
} // namespace velmora
