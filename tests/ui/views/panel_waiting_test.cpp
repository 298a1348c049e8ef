// The whole panel over the real client and the local widget service while the visitor waits for
// a person: a teammate's reply shows without the visitor doing anything, and a closed or
// backgrounded widget asks the service nothing; reads that bring nothing new repaint nothing.
#include "ui/service_client_fixture.hpp"
#include "views/panel/screen_fade.hpp"
#include "views/panel/widget_view_access.hpp"
#include "views/transcript/message_text_view.hpp"

#include "velmora/ui/widget_clock.hpp"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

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
    /// Shows the panel on the messages screen with a first message answered by the assistant.
    void openConversation() {
        showMessages();
        send("Hello, I need help with an order");
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return controller->messages().size() >= 2 &&
                   controller->messages().back().authorKind == "ai";
        }));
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
    openConversation();
    if (HasFatalFailure())
        return;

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

TEST_F(PanelWaitingTest, ADestroyedPanelClosesItsControllerWhichStopsReading) {
    openConversation();
    if (HasFatalFailure())
        return;
    // The host deletes the panel while it shows, without hiding it first.
    view.reset();
    EXPECT_FALSE(controller->isOpen());
    testing::drainEvents();
    const std::size_t before = conversationReads();
    wait(90s);
    EXPECT_EQ(conversationReads(), before);
}

/// Counts the paints of a widget and everything inside it while it lives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& root) : root_(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    /// The widgets painted since the last call, by class and object name.
    std::vector<std::string> take() { return std::exchange(painted_, {}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = event->type() == QEvent::Paint ? qobject_cast<QWidget*>(watched) : nullptr;
        if (widget && (widget == &root_ || root_.isAncestorOf(widget)))
            painted_.push_back(std::string(widget->metaObject()->className()) + " " +
                               widget->objectName().toStdString());
        return false;
    }

private:
    QWidget& root_;
    std::vector<std::string> painted_;
};

TEST_F(PanelWaitingTest, ReadsThatBringNothingNewRepaintNothingOnAnyScreen) {
    openConversation();
    if (HasFatalFailure())
        return;
    // No caret blinks and no screen fades in while the panel is watched: settled once no redraw
    // waits, every fade has ended and what they asked to repaint is painted.
    view->dismissKeyboard();
    const auto settle = [&] {
        ASSERT_TRUE(testing::processEventsUntil([&] {
            const auto fades = view->findChildren<detail::ScreenFade*>();
            return !detail::widgetViewRedrawPending(*view) &&
                   std::none_of(fades.begin(), fades.end(),
                                [](const detail::ScreenFade* fade) { return fade->isVisible(); });
        }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    settle();

    PaintCounter paints(*view);
    for (const char* tab : {"velmora.widget.tab.messages", "velmora.widget.tab.home",
                            "velmora.widget.tab.help", "velmora.widget.tab.messages"}) {
        click(tab);
        settle();
        paints.take();
        const std::size_t before = conversationReads();
        const int redraws = detail::widgetViewRedrawCount(*view);
        // Three reads answered: the panel asks a fourth time only once the third has come back.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            clock->advance(1s);
            return conversationReads() >= before + 3;
        })) << tab;
        settle();
        // Nothing was published, so the panel did not even redraw.
        EXPECT_EQ(detail::widgetViewRedrawCount(*view), redraws) << tab;
        EXPECT_EQ(paints.take(), std::vector<std::string>{}) << tab;
    }

    // What does change is painted.
    service.postServiceMessage(controller->snapshot()->sessionId, "teammate", "Still with us?");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        clock->advance(250ms);
        return bubbleShown("teammate", "Still with us?");
    }));
    settle();
    EXPECT_FALSE(paints.take().empty());
}

} // namespace
} // namespace velmora
