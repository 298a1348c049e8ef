// The whole panel over the real client and the local widget service while the visitor waits for
// a person: a teammate's reply shows without the visitor doing anything, and a closed or
// backgrounded widget asks the service nothing.
#include "ui/service_client_fixture.hpp"
#include "views/transcript/message_text_view.hpp"

#include "fixtures.hpp"
#include "velmora/ui/widget_clock.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

namespace velmora {
namespace {

using namespace std::chrono_literals;

/// The panel on a controller whose time the test moves (the client's poll interval is 0.25 s).
class PanelWaitingTest : public testing::ServicePanelFixture {
protected:
    PanelWaitingTest() {
        controller->destroy();
        controller = VelmoraWidgetController::create(
            qtContext.get_executor(), {.client = client,
                                       .draftStore = std::make_shared<VelmoraWidgetDraftStore>(),
                                       .clock = clock});
    }

    std::size_t conversationReads() const {
        return service.requests("GET", "/api/widget/v1/sessions/").size();
    }
    bool bubbleShown(const std::string& author, const std::string& text) {
        for (const auto& m : controller->messages())
            if (m.authorKind == author && m.bodyText == text)
                return find("velmora.widget.message-bubble." + m.id) != nullptr;
        return false;
    }
    void send(const std::string& text) {
        detail::VelmoraMessageTextView* input = nullptr;
        ASSERT_TRUE(testing::processEventsUntil([&] {
            input = find<detail::VelmoraMessageTextView>("velmora.widget.message");
            return input && input->isVisible() && !input->isReadOnly();
        }));
        input->setFocus();
        QTest::keyClicks(input, QString::fromStdString(text));
        click("velmora.widget.send");
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return bubbleShown("customer", text) && !controller->mutationInFlight(); }));
    }
    /// Moves the controller's time on in small steps, letting the panel and the client work.
    void wait(std::chrono::seconds time) {
        for (auto passed = 0s; passed < time; passed += 1s) {
            clock->advance(1s);
            testing::processEventsUntil([] { return false; }, 5);
        }
    }

    std::shared_ptr<VelmoraManualWidgetClock> clock = std::make_shared<VelmoraManualWidgetClock>();
};

TEST_F(PanelWaitingTest, ATeammatesReplyShowsWhileTheVisitorWatchesAndNothingIsAskedWhenClosed) {
    view = std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"),
                                               std::make_shared<VelmoraFixedPlatformSettings>());
    view->resize(380, 700);
    view->show();
    controller->open();
    click("velmora.widget.tab.messages");
    send("Hello, I need help with an order");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return controller->messages().size() >= 2 &&
               controller->messages().back().authorKind == "ai";
    }));

    // The service hands the conversation to its team; the visitor's next message learns it.
    const std::string session = controller->snapshot()->sessionId;
    service.setSupportState(session, "waiting-for-teammate");
    send("Can I talk to a person?");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return controller->snapshot()->support &&
               controller->snapshot()->support->state == "waiting-for-teammate";
    }));

    // A teammate writes; the visitor does nothing and sees it.
    service.setSupportState(session, "teammate-joined");
    service.postServiceMessage(session, "teammate", "Hi, this is Dana from the team.");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        clock->advance(250ms);
        return bubbleShown("teammate", "Hi, this is Dana from the team.");
    }));
    EXPECT_FALSE(find("velmora.widget.error"));

    // In the background, and closed, no request is made however long it stays so.
    controller->background();
    testing::drainEvents();
    std::size_t before = conversationReads();
    wait(90s);
    EXPECT_EQ(conversationReads(), before);
    controller->foreground(); // reads once on return, then follows again
    ASSERT_TRUE(testing::processEventsUntil([&] { return conversationReads() > before; }));
    service.postServiceMessage(session, "teammate", "Are you still there?");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        clock->advance(250ms);
        return bubbleShown("teammate", "Are you still there?");
    }));

    view->hide();
    ASSERT_FALSE(controller->isOpen());
    testing::drainEvents();
    before = conversationReads();
    wait(90s);
    EXPECT_EQ(conversationReads(), before);
}

} // namespace
} // namespace velmora
