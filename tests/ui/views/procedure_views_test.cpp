// The procedure views in the panel, over the real client and the local widget service: the
// service reports the step a test sets, and records the actions the views send.
#include "platform/color.hpp"
#include "platform/qt_conversions.hpp"
#include "ui/service_client_fixture.hpp"
#include "views/procedures/procedure_calendar_view.hpp"
#include "views/procedures/procedure_card_view.hpp"
#include "views/procedures/procedure_choice_list.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/styled_button.hpp"

#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_view.hpp"
#include "widget_service.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

using namespace detail;

/// Whether `label` paints some pixel in exactly `color` (its spinner's stroke, or its text).
bool paintsIn(QWidget& label, const QColor& color) {
    const QImage image = label.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).rgb() == color.rgb())
                return true;
    return false;
}

QColor paletteText() {
    return toQColor(colorFromHex(fixtures::experience("en").appearance.light.text));
}

const std::string kQuickActions =
    R"([{"procedureId":"book-visit","localizedTitle":"Book a visit"},)"
    R"({"procedureId":"no-title"}])";

std::string choiceStep() {
    return R"({"procedureId":"book-visit","runId":"wr_1","runUpdatedAt":"2026-03-01T10:00:00Z","stepId":"kind",)"
           R"("phase":"collecting","localizedTitle":"Book a visit","localizedPrompt":"What kind?",)"
           R"("choices":[{"value":"repair","label":"Repair"},{"value":"fitting","label":"Fitting"}]})";
}

/// A date step showing May 2030, with its availability loaded or not.
std::string calendarStep(const std::string& month, const std::string& dates, bool loaded) {
    return R"({"procedureId":"book-visit","runId":"wr_1","runUpdatedAt":"2026-03-01T10:01:00Z","stepId":"when",)"
           R"("phase":"collecting","localizedTitle":"When?","calendarMode":true,"backStepId":"kind",)"
           R"("calendarAvailabilityLoaded":)" +
           std::string(loaded ? "true" : "false") + R"(,"dateAvailability":{"month":")" + month +
           R"(","startDate":"","endDate":"","earliestDate":"","timeZone":"Europe/Kyiv",)"
           R"("availableDates":)" +
           dates + R"(,"procedureRevision":1,"bindingSetRevision":1}})";
}

std::string confirmationStep() {
    return R"({"procedureId":"book-visit","runId":"wr_1","runUpdatedAt":"2026-03-01T10:02:00Z","stepId":"review",)"
           R"("phase":"awaiting_confirmation","proposalId":"pp_7","backStepId":"when",)"
           R"("localizedTitle":"Check your visit","confirmationDetails":[)"
           R"({"labelKey":"when","localizedLabel":"Date","value":"2030-06-12"},)"
           R"({"labelKey":"hidden","value":"not shown"}]})";
}

/// A choice step of `count` choices, valued "v0", "v1", ...
std::string manyChoicesStep(int count) {
    std::string choices;
    for (int i = 0; i < count; ++i)
        choices += std::string(i ? "," : "") + R"({"value":"v)" + std::to_string(i) +
                   R"(","label":"Choice )" + std::to_string(i) + R"("})";
    return R"({"procedureId":"book-visit","runId":"wr_1","runUpdatedAt":"2026-03-01T10:00:00Z",)"
           R"("stepId":"kind","phase":"collecting","localizedTitle":"Pick one","choices":[)" +
           choices + "]}";
}

class ProcedureViewsTest : public testing::ServicePanelFixture {
protected:
    ProcedureViewsTest() {
        VelmoraSessionStartInput opening;
        opening.message = "I would like to book a visit";
        sessionId = client->startSession(opening, boost::asio::use_future).get().sessionId;
    }

    /// Opens the panel on its messages screen.
    void openPanel(VelmoraPlatformSettingsValues settings = {}) {
        view = std::make_unique<VelmoraWidgetView>(
            controller, fixtures::experience("en"),
            std::make_shared<VelmoraFixedPlatformSettings>(settings));
        view->resize(380, 900);
        view->show();
        controller->open();
        ASSERT_TRUE(
            testing::processEventsUntil([&] { return find("velmora.widget.tab.messages"); }));
        find<QAbstractButton>("velmora.widget.tab.messages")->click();
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return controller->screen() == VelmoraWidgetViewMode::messages; }));
    }

    void settle() {
        ASSERT_TRUE(testing::processEventsUntil([&] { return !controller->isActionInFlight(); }));
        testing::drainEvents();
        ASSERT_FALSE(controller->error()) << controller->error()->what();
    }
    /// The actions the service received, as "action=value".
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const auto& request : service.requests("POST", "/api/widget/v1/sessions/" + sessionId +
                                                                "/procedure-actions")) {
            const auto body = decodeJSON<JSONValue>(request.bodyText());
            const auto& object = *body.ifObject();
            out.push_back(*object.at("action").ifString() + "=" + *object.at("value").ifString());
        }
        return out;
    }

    /// The card's choices; null while it shows none.
    ProcedureChoiceListView* choices() {
        return find<ProcedureChoiceListView>("velmora.widget.procedure.choices");
    }
    bool hasChoice(const std::string& value) { return choices() && choices()->rowOf(value) >= 0; }
    /// Waits until the choice is shown and enabled, and clicks it.
    void clickChoice(const std::string& value) {
        ProcedureChoiceListView* list = nullptr;
        ASSERT_TRUE(testing::processEventsUntil([&] {
            list = choices();
            return list && list->isVisible() && list->isEnabled() && list->rowOf(value) >= 0;
        })) << value;
        const QPoint centre = list->rowRect(list->rowOf(value)).center();
        QTest::mouseClick(list, Qt::LeftButton, {}, centre);
    }
    /// Shows a choice step of `count` choices and waits until it is drawn and settled.
    void showManyChoices(int count) {
        service.setProcedureState(sessionId, manyChoicesStep(count), std::nullopt);
        auto refreshed = client->refresh(boost::asio::use_future);
        const std::string last = "v" + std::to_string(count - 1);
        ASSERT_TRUE(testing::processEventsUntil([&] { return hasChoice(last); }));
        refreshed.get();
        settle();
    }

    std::string sessionId;
};

TEST_F(ProcedureViewsTest, AProcedureRunsFromItsQuickActionThroughTheCalendarToItsConfirmation) {
    service.setProcedureState(sessionId, std::nullopt, kQuickActions);
    openPanel();

    // Quick actions: the untitled one is left out.
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.procedure.quick-action.book-visit"); }));
    EXPECT_FALSE(find("velmora.widget.procedure.quick-action.no-title"));
    service.setProcedureState(sessionId, choiceStep(), kQuickActions);
    click("velmora.widget.procedure.quick-action.book-visit");

    // The choice step replaces the quick actions.
    ASSERT_TRUE(testing::processEventsUntil([&] { return hasChoice("repair"); }));
    settle();
    EXPECT_FALSE(find("velmora.widget.procedure.quick-action.book-visit"));
    EXPECT_TRUE(hasChoice("fitting"));
    EXPECT_FALSE(find("velmora.widget.procedure.calendar"));

    // The date step opens on the month the service reports, already loaded: nothing is asked.
    service.setProcedureState(sessionId, calendarStep("2030-05", R"(["2030-05-20"])", true),
                              std::nullopt);
    clickChoice("repair");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.procedure.date.2030-05-20"); }));
    settle();
    EXPECT_FALSE(hasChoice("repair")) << "the calendar replaces them";
    // The month's rows get their room in the card: five weeks of 44-point days at least.
    EXPECT_GE(find("velmora.widget.procedure.calendar")->height(), 5 * 44);
    EXPECT_GE(find("velmora.widget.procedure.date.2030-05-20")->height(), 44);
    EXPECT_TRUE(find<QAbstractButton>("velmora.widget.procedure.date.2030-05-20")->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>("velmora.widget.procedure.date.2030-05-21")->isEnabled());
    EXPECT_EQ(actions(), (std::vector<std::string>{"start=start", "select=repair"}));

    // Paging asks for the next month; its answer enables that month's days.
    service.setProcedureState(sessionId, calendarStep("2030-06", R"(["2030-06-12"])", true),
                              std::nullopt);
    click("velmora.widget.procedure.month.next");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        auto* day = find<QAbstractButton>("velmora.widget.procedure.date.2030-06-12");
        return day && day->isEnabled();
    }));
    EXPECT_EQ(actions().back(), "availability=2030-06");

    // Picking the day leads to the confirmation.
    service.setProcedureState(sessionId, confirmationStep(), std::nullopt);
    click("velmora.widget.procedure.date.2030-06-12");
    ASSERT_TRUE(
        testing::processEventsUntil([&] { return find("velmora.widget.procedure.confirm"); }));
    settle();
    EXPECT_FALSE(find("velmora.widget.procedure.calendar"));
    auto* card = find("velmora.widget.procedure");
    ASSERT_TRUE(card);
    std::vector<QString> texts;
    for (auto* child : card->findChildren<QWidget*>())
        if (!child->accessibleName().isEmpty())
            texts.push_back(child->accessibleName());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Date"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "2030-06-12"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "not shown"), texts.end())
        << "a detail without a label is left out";
    EXPECT_EQ(find<QAbstractButton>("velmora.widget.procedure.confirm")->accessibleName(),
              "Confirm");

    // Confirming ends the run: the service offers the quick actions again.
    service.setProcedureState(sessionId, std::nullopt, kQuickActions);
    click("velmora.widget.procedure.confirm");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.procedure.quick-action.book-visit"); }));
    settle();
    EXPECT_FALSE(find("velmora.widget.procedure"));
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"start=start", "select=repair", "availability=2030-06",
                                        "calendar_date=2030-06-12", "confirm=pp_7"}));
    EXPECT_FALSE(controller->error());
}

TEST_F(ProcedureViewsTest, ManyChoicesShareTheOneCardAndEachSendsItsOwnValue) {
    openPanel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return controller->snapshot().has_value(); }));
    settle();
    // However many buttons a step has, they act on the card the view holds rather than each on
    // a copy of its own (which made the memory grow with the square of the choices).
    for (const int count : {2, 300}) {
        SCOPED_TRACE(count);
        showManyChoices(count);
        if (HasFatalFailure())
            return;
        const std::string last = "v" + std::to_string(count - 1);
        auto* card = find<ProcedureCardView>("velmora.widget.procedure");
        ASSERT_TRUE(card);
        ASSERT_EQ(card->card().choices.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(card->sharedCard().use_count(), 1) << "the buttons hold no card of their own";

        clickChoice(last);
        settle();
        clickChoice("v0");
        settle();
        const auto sent = actions();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[sent.size() - 2], "select=v" + std::to_string(count - 1));
        EXPECT_EQ(sent.back(), "select=v0");
    }
}

TEST_F(ProcedureViewsTest, EveryChoiceOfALargeStepIsReachedAndPickedByKeyboardAndAssistiveTech) {
    // Less motion: the transcript's own scrolling after an action jumps rather than glides, so
    // where a choice lies can be read at once.
    openPanel({.reduceMotion = true});
    // The assistant's reply to the opening message is in: a message arriving later scrolls the
    // transcript to itself, away from where the test scrolled, and it arrives with the read that
    // follows the service's delay, so whenever the machine gets to it.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        const auto& messages = controller->messages();
        return !messages.empty() && messages.back().direction == "inbound" &&
               controller->loadingState() == VelmoraLoadingState::idle;
    }));
    settle();
    constexpr int count = 3000;
    showManyChoices(count);
    auto* list = choices();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), count);
    EXPECT_EQ(list->identifier(count - 1), "velmora.widget.procedure.choice.v2999");
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    // A click through the window on a choice in the middle picks it where it is: focus coming
    // with the click scrolls nowhere.
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = list->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
    ASSERT_TRUE(area);
    const int middle = count / 2;
    area->verticalScrollBar()->setValue(
        area->verticalScrollBar()->value() +
        list->mapTo(area->viewport(), list->rowRect(middle).topLeft()).y() - 100);
    testing::drainEvents();
    ASSERT_TRUE(list->visibleRegion().intersects(list->rowRect(middle)));
    const QPoint at = list->mapTo(view->window(), list->rowRect(middle).center());
    QTest::mouseClick(view->window()->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(list->visibleRegion().intersects(list->rowRect(middle)));
    settle();
    EXPECT_EQ(actions().back(), "select=v1500");

    // Tab enters on the first choice and walks them one by one; Enter picks the current one.
    list->clearFocus();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Tab);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    EXPECT_EQ(actions().back(), "select=v2");

    // The far end, a step back, and Space: the choice is scrolled into view first.
    ASSERT_TRUE(list->hasFocus()) << "the keyboard keeps its place while the action runs";
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(list->currentRow(), count - 2);
    testing::drainEvents();
    EXPECT_TRUE(list->visibleRegion().intersects(list->rowRect(count - 2)));
    EXPECT_FALSE(list->visibleRegion().intersects(list->rowRect(0)));
    QTest::keyClick(list, Qt::Key_Space);
    settle();
    EXPECT_EQ(actions().back(), "select=v2998");

    // Assistive technology sees one button per choice, named by its label, that it can press
    // and focus.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(element);
    ASSERT_EQ(element->childCount(), count);
    QAccessibleInterface* choice = element->child(1234);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->role(), QAccessible::Button);
    EXPECT_EQ(choice->text(QAccessible::Name), "Choice 1234");
    EXPECT_EQ(element->indexOfChild(choice), 1234);
    ASSERT_TRUE(choice->actionInterface());
    choice->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(actions().back(), "select=v1234");
    choice->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(list->currentRow(), 1234);
    EXPECT_TRUE(choice->state().focused);
    EXPECT_EQ(element->focusChild(), choice);

    // Past the last choice, Tab leaves the list.
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->hasFocus());
    EXPECT_EQ(actions().size(), 4u);
}

TEST_F(ProcedureViewsTest, AStateChangeRedrawsTheChoicesWithoutBuildingUnchangedOnesAgain) {
    openPanel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return controller->snapshot().has_value(); }));
    settle();
    showManyChoices(300);
    const QPointer<ProcedureChoiceListView> list = choices();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rowBuilds(), 300);

    // An action runs and ends: the choices wait and respond again, built once.
    service.delayNext(
        std::chrono::milliseconds(300),
        tools::FaultScope{"POST", "/api/widget/v1/sessions/" + sessionId + "/procedure-actions"});
    clickChoice("v5");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return controller->isActionInFlight() && list && !list->choicesEnabled(); }));
    settle();
    ASSERT_EQ(choices(), list.data());
    EXPECT_TRUE(list->choicesEnabled());
    EXPECT_EQ(list->rowBuilds(), 300);
    EXPECT_EQ(actions(), std::vector<std::string>{"select=v5"});

    // The next step changes one label and moves one choice: only the changed one is built.
    std::string step = manyChoicesStep(300);
    const std::string seventh = R"("label":"Choice 7")";
    step.replace(step.find(seventh), seventh.size(), R"("label":"Choice seven")");
    const std::string first = R"({"value":"v0","label":"Choice 0"},)";
    step.erase(step.find(first), first.size());
    step.insert(step.rfind(']'), "," + first.substr(0, first.size() - 1));
    service.setProcedureState(sessionId, step, std::nullopt);
    auto refreshed = client->refresh(boost::asio::use_future);
    ASSERT_TRUE(
        testing::processEventsUntil([&] { return list && list->label(6) == "Choice seven"; }));
    refreshed.get();
    settle();
    ASSERT_EQ(choices(), list.data());
    EXPECT_EQ(list->rowOf("v0"), 299);
    EXPECT_EQ(list->rowBuilds(), 301);
}

TEST_F(ProcedureViewsTest, BackAndDeclineSendTheirValuesAndEveryButtonWaitsWhileOneRuns) {
    service.setProcedureState(sessionId, confirmationStep(), std::nullopt);
    openPanel();
    ASSERT_TRUE(
        testing::processEventsUntil([&] { return find("velmora.widget.procedure.decline"); }));
    settle();

    // A slow answer: meanwhile the buttons wait and the busy label shows.
    service.delayNext(
        std::chrono::milliseconds(300),
        tools::FaultScope{"POST", "/api/widget/v1/sessions/" + sessionId + "/procedure-actions"});
    auto* decline = find<QAbstractButton>("velmora.widget.procedure.decline");
    EXPECT_EQ(decline->accessibleName(),
              QString::fromStdString(fixtures::experience("en").copy.values().at("action.back")))
        << "the decline button reads as back";
    decline->click();
    ASSERT_TRUE(testing::processEventsUntil([&] {
        auto* busy =
            find("velmora.widget.procedure")->findChild<QWidget*>("velmora.widget.loading");
        auto* now = find<QAbstractButton>("velmora.widget.procedure.confirm");
        return busy && now && !now->isEnabled();
    }));
    for (auto* button : find("velmora.widget.procedure")->findChildren<VelmoraStyledButton*>())
        EXPECT_FALSE(button->isEnabled()) << button->accessibleName().toStdString();
    EXPECT_TRUE(
        paintsIn(*find("velmora.widget.procedure")->findChild<QWidget*>("velmora.widget.loading"),
                 paletteText()))
        << "the busy label takes the text colour";
    settle();
    EXPECT_FALSE(find("velmora.widget.procedure")->findChild<QWidget*>("velmora.widget.loading"));

    // Back: the unnamed button with the copy's title, sending the step to go back to.
    QAbstractButton* back = nullptr;
    for (auto* button : find("velmora.widget.procedure")->findChildren<VelmoraStyledButton*>())
        if (button->objectName().isEmpty())
            back = button;
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->isEnabled());
    back->click();
    settle();
    EXPECT_EQ(actions(), (std::vector<std::string>{"decline=pp_7", "back=when"}));
}

TEST_F(ProcedureViewsTest, AMonthRequestDroppedWhileAnotherActionRunsIsAskedAgainWhenItEnds) {
    openPanel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return controller->snapshot().has_value(); }));
    settle();

    // A form submission holds the controller's one action slot for a while.
    const std::string formPath = "/api/widget/v1/sessions/" + sessionId + "/forms/fr_1";
    service.delayNext(std::chrono::milliseconds(400), tools::FaultScope{"POST", formPath});
    VelmoraConversationForm form;
    form.requestId = "fr_1";
    controller->submitForm(form, {{"email", "ada@example.com"}});
    ASSERT_TRUE(controller->isActionInFlight());

    // Meanwhile a date step arrives whose month is not loaded: its request is dropped.
    service.setProcedureState(sessionId, calendarStep("2030-05", "[]", false), std::nullopt);
    auto refreshed = client->refresh(boost::asio::use_future);
    ASSERT_TRUE(
        testing::processEventsUntil([&] { return find("velmora.widget.procedure.calendar"); }));
    EXPECT_TRUE(controller->isActionInFlight());
    EXPECT_TRUE(actions().empty()) << "the controller was busy";
    auto* calendar = find<ProcedureCalendarView>("velmora.widget.procedure.calendar");
    auto* loading = calendar->findChild<QWidget*>("velmora.widget.procedure.loading");
    ASSERT_TRUE(loading);
    EXPECT_TRUE(paintsIn(*loading, paletteText())) << "the loading label takes the text colour";
    EXPECT_FALSE(find<QAbstractButton>("velmora.widget.procedure.month.next")->isEnabled());

    // Once the submission ends, the month is asked for.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !actions().empty(); }));
    settle();
    EXPECT_EQ(actions(), std::vector<std::string>{"availability=2030-05"});
    EXPECT_EQ(calendar->visibleMonth().monthISO(), "2030-05");
    refreshed.get();
}

/// A host hides the panel and closes the widget, then shows it again and reopens: the calendar
/// comes on screen while the controller still drops requests, and asks for its month once the
/// controller is open, each time. Also within one turn of the event loop, as a host switching
/// pages or hiding and showing its widget does, when the calendar sees no change on its own.
TEST_F(ProcedureViewsTest, ACalendarShownAgainAsksForItsMonthOnceTheWidgetIsOpen) {
    openPanel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return controller->snapshot().has_value(); }));
    settle();
    service.setProcedureState(sessionId, calendarStep("2030-05", "[]", false), std::nullopt);
    auto refreshed = client->refresh(boost::asio::use_future);
    ASSERT_TRUE(testing::processEventsUntil([&] { return actions().size() == 1; }));
    refreshed.get();
    settle();
    ASSERT_EQ(actions(), std::vector<std::string>{"availability=2030-05"});
    ASSERT_TRUE(find("velmora.widget.procedure.calendar"));

    const struct Case {
        const char* name;
        std::function<void()> hideAndShow;
    } cases[] = {
        {"closed and hidden, then shown, in turns of their own",
         [&] {
             controller->close();
             view->hide();
             testing::drainEvents();
             view->show();
             testing::drainEvents();
             EXPECT_TRUE(actions().empty()) << "closed: the controller takes no request";
         }},
        {"closed, hidden and shown in one turn",
         [&] {
             controller->close();
             view->hide();
             view->show();
         }},
        {"hidden (which closes) and shown in one turn",
         [&] {
             view->hide();
             view->show();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        c.hideAndShow();
        controller->open();
        EXPECT_TRUE(testing::processEventsUntil([&] { return actions().size() == 1; }));
        settle();
        EXPECT_EQ(actions(), std::vector<std::string>{"availability=2030-05"});
    }
}

TEST_F(ProcedureViewsTest, AMonthRequestCutShortByTheBackgroundIsAskedAgainWhenTheWidgetIsBack) {
    openPanel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return controller->snapshot().has_value(); }));
    settle();
    const struct Case {
        const char* name;
        const char* month;
        bool window; // the window is minimised, else the host says background() only
        bool atOnce; // back at once, else once the answer went nowhere
    } cases[] = {
        {"window minimised, restored at once", "2030-05", true, true},
        {"window minimised, restored later", "2030-06", true, false},
        {"the host's background(), foreground() at once", "2030-07", false, true},
        {"the host's background(), foreground() later", "2030-08", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another step first, so that the date step's calendar is a new one, which asks for
        // its month; its request is slow: it is out when the widget goes.
        service.setProcedureState(sessionId, confirmationStep(), std::nullopt);
        auto other = client->refresh(boost::asio::use_future);
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return !find("velmora.widget.procedure.calendar"); }));
        other.get();
        service.delayNext(std::chrono::milliseconds(600),
                          tools::FaultScope{"POST", "/api/widget/v1/sessions/" + sessionId +
                                                        "/procedure-actions"});
        service.setProcedureState(sessionId, calendarStep(c.month, "[]", false), std::nullopt);
        auto refreshed = client->refresh(boost::asio::use_future);
        ASSERT_TRUE(testing::processEventsUntil([&] { return controller->isActionInFlight(); }));
        refreshed.get();
        const auto before = actions().size();
        if (c.window)
            view->setWindowState(Qt::WindowMinimized);
        else
            controller->background();
        testing::drainEvents();
        ASSERT_FALSE(controller->isForeground());
        if (!c.atOnce)
            testing::processEventsUntil([] { return false; }, 800);
        if (c.window)
            view->setWindowState(Qt::WindowNoState);
        else
            controller->foreground();
        testing::drainEvents();
        ASSERT_TRUE(controller->isForeground());
        EXPECT_TRUE(testing::processEventsUntil([&] {
            return actions().size() > before && !controller->isActionInFlight();
        })) << "the month was not asked for again";
        settle();
        EXPECT_EQ(actions().back(), std::string("availability=") + c.month);
    }
}

TEST_F(ProcedureViewsTest, EachControlKeepsTheKeyboardThroughItsOwnAction) {
    openPanel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return controller->snapshot().has_value(); }));
    settle();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    // The back button carries no name of its own.
    const auto back = [&]() -> QWidget* {
        auto* card = find("velmora.widget.procedure");
        if (card)
            for (auto* button : card->findChildren<VelmoraStyledButton*>())
                if (button->objectName().isEmpty())
                    return button;
        return nullptr;
    };
    const auto named = [&](const char* name) {
        return std::function<QWidget*()>([this, name] { return find(name); });
    };
    const auto calendar = calendarStep("2030-05", R"(["2030-05-20"])", true);
    struct Case {
        const char* control;
        std::optional<std::string> step;
        std::optional<std::string> quickActions;
        std::function<QWidget*()> find;
        Qt::Key key;
        /// The action sent by each of two presses in a row.
        std::vector<std::string> sent;
    };
    // The service keeps the step it shows, so each control is there to be pressed again.
    const std::vector<Case> cases = {
        {"quick action",
         std::nullopt,
         kQuickActions,
         named("velmora.widget.procedure.quick-action.book-visit"),
         Qt::Key_Space,
         {"start=start", "start=start"}},
        {"day",
         calendar,
         std::nullopt,
         named("velmora.widget.procedure.date.2030-05-20"),
         Qt::Key_Space,
         {"calendar_date=2030-05-20", "calendar_date=2030-05-20"}},
        {"next month",
         calendar,
         std::nullopt,
         named("velmora.widget.procedure.month.next"),
         Qt::Key_Space,
         {"availability=2030-06", "availability=2030-07"}},
        {"previous month",
         calendar,
         std::nullopt,
         named("velmora.widget.procedure.month.previous"),
         Qt::Key_Return,
         {"availability=2030-06", "availability=2030-05"}},
        {"confirm",
         confirmationStep(),
         std::nullopt,
         named("velmora.widget.procedure.confirm"),
         Qt::Key_Space,
         {"confirm=pp_7", "confirm=pp_7"}},
        {"decline",
         confirmationStep(),
         std::nullopt,
         named("velmora.widget.procedure.decline"),
         Qt::Key_Space,
         {"decline=pp_7", "decline=pp_7"}},
        {"back", confirmationStep(), std::nullopt, back, Qt::Key_Space, {"back=when", "back=when"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        service.setProcedureState(sessionId, c.step, c.quickActions);
        auto refreshed = client->refresh(boost::asio::use_future);
        ASSERT_TRUE(testing::processEventsUntil([&] {
            QWidget* control = c.find();
            return control && control->isVisible() && control->isEnabled();
        }));
        refreshed.get();
        settle();
        c.find()->setFocus(Qt::TabFocusReason);
        std::vector<std::string> sent;
        for (std::size_t press = 0; press < c.sent.size(); ++press) {
            // Pressed as from the keyboard: on whatever has the focus, once the control is back.
            testing::processEventsUntil([&] { return c.find() && c.find()->isEnabled(); }, 3000);
            QWidget* focused = view->focusWidget();
            EXPECT_EQ(focused, c.find()) << "before press " << press + 1;
            if (!focused || focused != c.find())
                break;
            const std::size_t before = actions().size();
            QTest::keyClick(focused, c.key);
            if (!testing::processEventsUntil([&] { return actions().size() > before; }, 3000)) {
                ADD_FAILURE() << "press " << press + 1 << " sent nothing";
                break;
            }
            settle();
            sent.push_back(actions().back());
        }
        EXPECT_EQ(sent, c.sent);
        testing::processEventsUntil([&] { return c.find() && c.find()->isEnabled(); }, 3000);
        EXPECT_EQ(view->focusWidget(), c.find()) << "after the last press";
    }
}

TEST_F(ProcedureViewsTest, TheKeyboardWaitsInTheCardAndMovesOnWithTheStep) {
    service.setProcedureState(sessionId, confirmationStep(), std::nullopt);
    openPanel();
    ASSERT_TRUE(
        testing::processEventsUntil([&] { return find("velmora.widget.procedure.confirm"); }));
    settle();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const auto inCard = [&] {
        QWidget* card = find("velmora.widget.procedure");
        QWidget* focused = view->focusWidget();
        return card && focused && (focused == card || card->isAncestorOf(focused));
    };

    // While the slow answer is awaited the pressed button waits, and the keyboard with it: it
    // does not wander to the next control of the panel.
    service.delayNext(
        std::chrono::milliseconds(300),
        tools::FaultScope{"POST", "/api/widget/v1/sessions/" + sessionId + "/procedure-actions"});
    service.setProcedureState(sessionId, choiceStep(), std::nullopt);
    find("velmora.widget.procedure.decline")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(testing::processEventsUntil([&] {
        auto* decline = find("velmora.widget.procedure.decline");
        return decline && !decline->isEnabled();
    }));
    EXPECT_TRUE(inCard());

    // The next step has no such button: the keyboard goes to its first control, the choices.
    ASSERT_TRUE(testing::processEventsUntil([&] { return hasChoice("repair"); }));
    settle();
    EXPECT_EQ(view->focusWidget(), choices());
    QTest::keyClick(view->focusWidget(), Qt::Key_Space);
    settle();

    // The run ends: the keyboard goes on to the quick actions that take the card's place.
    service.setProcedureState(sessionId, std::nullopt, kQuickActions);
    auto refreshed = client->refresh(boost::asio::use_future);
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.procedure.quick-action.book-visit"); }));
    refreshed.get();
    settle();
    EXPECT_EQ(view->focusWidget(), find("velmora.widget.procedure.quick-action.book-visit"));
    EXPECT_EQ(actions(), (std::vector<std::string>{"decline=pp_7", "select=repair"}));
}

} // namespace
} // namespace velmora
