// A redraw that makes a control anew keeps the keyboard on it: a restyle under the keyboard, a
// reload that removes the control it is on, a failed Try again.
#include "ui/panel_send_fixture.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/keyboard/focus_mark.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace velmora {
namespace {

std::string focusedName() {
    QWidget* widget = QApplication::focusWidget();
    return widget ? widget->objectName().toStdString() : std::string("<none>");
}

class KeyboardRebuildTest : public testing::PanelSendFixture {
protected:
    void openAt(VelmoraWidgetViewMode screen, const std::string& shown) {
        // A host that closes the widget itself: the header shows the close button.
        controller->setOnHostClose([] {});
        ASSERT_NO_FATAL_FAILURE(showAtTheKeyboard(fixtures::experience("en"), 640,
                                                  "velmora.widget.tab.home", settings));
        if (screen != VelmoraWidgetViewMode::home)
            controller->setScreen(screen);
        ASSERT_NO_FATAL_FAILURE(waitShown(shown));
    }
    void waitShown(const std::string& name) {
        ASSERT_TRUE(testing::processEventsUntil([&] {
            auto* widget = find(name);
            return widget && widget->isVisible() && widget->isEnabled();
        })) << name;
        testing::drainEvents();
    }
    /// Every restyle a visitor may make with the keyboard on `name`: it stays there.
    void restyleUnder(const std::string& name) {
        const VelmoraPlatformSettingsValues styles[] = {
            {.colorScheme = VelmoraColorScheme::dark},
            {.colorScheme = VelmoraColorScheme::dark, .textScale = 1.3},
            {.textScale = 1.3},
            {},
        };
        find(name)->setFocus(Qt::TabFocusReason);
        for (const auto& style : styles) {
            SCOPED_TRACE(name + " at scale " + std::to_string(style.textScale));
            settings->set(style);
            ASSERT_TRUE(testing::processEventsUntil([&] { return focusedName() == name; }, 2000))
                << "the keyboard is on " << focusedName();
            testing::drainEvents();
        }
    }

    std::shared_ptr<VelmoraFixedPlatformSettings> settings =
        std::make_shared<VelmoraFixedPlatformSettings>();
};

TEST_F(KeyboardRebuildTest, ARestyleKeepsTheKeyboardOnTheHeadersCloseAndOnTryAgain) {
    ASSERT_NO_FATAL_FAILURE(openAt(VelmoraWidgetViewMode::messages, "velmora.widget.message"));
    ASSERT_NO_FATAL_FAILURE(waitShown("velmora.widget.close"));
    ASSERT_NO_FATAL_FAILURE(restyleUnder("velmora.widget.close"));

    typeAndSend("Hello from the panel");
    // The answer is in: the next send goes to the session, which fails it once.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        const auto& messages = controller->messages();
        return messages.size() >= 2 && messages.back().authorKind == "ai";
    }));
    service.failNext(503, "service_unavailable", std::nullopt,
                     tools::FaultScope{"POST", "/api/widget/v1/sessions/s_"});
    typeAndSend("Where is my order?");
    ASSERT_NO_FATAL_FAILURE(waitShown("velmora.widget.retry"));
    ASSERT_NO_FATAL_FAILURE(restyleUnder("velmora.widget.retry"));
}

TEST_F(KeyboardRebuildTest, TryAgainOnHomeWithOtherControlsGetsTheKeyboardBackWhenItFailsAgain) {
    ASSERT_NO_FATAL_FAILURE(openAt(VelmoraWidgetViewMode::home, "velmora.widget.home.help"));
    // A reload of the content fails: its Try again stands below the controls of the content
    // loaded before.
    const tools::FaultScope content{"GET", "/api/widget/v1/content", 1};
    service.failNext(400, "bad_request", std::nullopt, content);
    controller->retryContent();
    const auto retryShown = [&] {
        auto* shown = find("velmora.widget.content.retry");
        return shown && shown->isVisible() && shown->isEnabled() &&
               !controller->content().isLoading;
    };
    ASSERT_TRUE(testing::processEventsUntil(retryShown));
    testing::drainEvents();
    ASSERT_TRUE(find("velmora.widget.home.help")->isVisible());
    find("velmora.widget.content.retry")->setFocus(Qt::TabFocusReason);

    // Failing again, the failure is shown anew: the keyboard is back on its Try again, not on
    // another control of the column.
    service.failNext(400, "bad_request", std::nullopt, content);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(testing::processEventsUntil([&] { return controller->content().isLoading; }));
    ASSERT_TRUE(testing::processEventsUntil(retryShown));
    testing::drainEvents();
    EXPECT_EQ(focusedName(), "velmora.widget.content.retry");

    // Loaded, the keyboard is on a control of the column.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return !controller->content().isLoading && !find("velmora.widget.content.error"); }));
    testing::drainEvents();
    EXPECT_TRUE(find("velmora.widget.home")->isAncestorOf(QApplication::focusWidget()))
        << focusedName();
}

TEST_F(KeyboardRebuildTest, SpaceOnACalendarDayKeepsTheKeyboardOnTheDayWhileTheActionRuns) {
    VelmoraSessionStartInput opening;
    opening.message = "I would like to book a visit";
    const auto sessionId = client->startSession(opening, boost::asio::use_future).get().sessionId;
    client->waitForAssistant(30, 1, boost::asio::use_future).get();
    service.setProcedureState(
        sessionId,
        R"({"procedureId":"book-visit","runId":"wr_1","runUpdatedAt":"2026-03-01T10:01:00Z",)"
        R"("stepId":"when","phase":"collecting","localizedTitle":"When?","calendarMode":true,)"
        R"("calendarAvailabilityLoaded":true,"dateAvailability":{)"
        R"("month":"2030-05","startDate":"","endDate":"","earliestDate":"",)"
        R"("timeZone":"Europe/Kyiv","availableDates":["2030-05-20","2030-05-21"],)"
        R"("procedureRevision":1,"bindingSetRevision":1}})",
        std::nullopt);
    const std::string day = "velmora.widget.procedure.date.2030-05-20";
    ASSERT_NO_FATAL_FAILURE(openAt(VelmoraWidgetViewMode::messages, day));
    find(day)->setFocus(Qt::TabFocusReason);
    // The service is slow to answer: the action runs while the keyboard waits.
    service.delayNext(std::chrono::milliseconds(400),
                      tools::FaultScope{"POST", "/api/widget/v1/sessions/"});
    QTest::keyClick(find(day), Qt::Key_Space);
    ASSERT_TRUE(testing::processEventsUntil([&] { return controller->isActionInFlight(); }));
    testing::drainEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    // The day shows the mark, the calendar holding the keyboard for it, and Tab goes on from it.
    QWidget* shown =
        focused->objectName().toStdString() == day ? focused : detail::focusMarkHeldFor(*focused);
    ASSERT_TRUE(shown) << "the keyboard waits on " << focusedName() << ", which shows no mark";
    EXPECT_EQ(shown->objectName().toStdString(), day);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !controller->isActionInFlight(); }));
}

} // namespace
} // namespace velmora
