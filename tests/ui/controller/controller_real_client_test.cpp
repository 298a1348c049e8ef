#include "controller/controller_test_access.hpp"
#include "controller_service_fixture.hpp"
#include "controller_test_support.hpp"
#include "ui/service_client.hpp"

#include "velmora/json_file_stores.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"
#include "widget_service.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/use_future.hpp>

#include <thread>

namespace velmora::testing {
namespace {

/// The real client against the local widget service, running on its own thread, with the
/// controller on an io_context the test drives.
class ControllerRealClientTest : public ::testing::Test {
protected:
    ControllerRealClientTest() : service(tools::WidgetService::Options{}) {
        service.start();
        clientThread = std::thread([this] { clientIo.run(); });
        client = makeClient("en");
    }
    ~ControllerRealClientTest() override {
        controller.reset();
        client.reset();
        clientWork.reset();
        clientThread.join();
        service.stop();
    }

    std::shared_ptr<VelmoraClient> makeClient(const std::string& locale) {
        return makeServiceClient(clientIo.get_executor(), service.origin(), "account-a", locale);
    }

    std::shared_ptr<VelmoraWidgetController>
    makeController(std::shared_ptr<VelmoraClient> c, std::shared_ptr<VelmoraWidgetDraftStore> s) {
        return VelmoraWidgetController::create(
            io.get_executor(), {.client = std::move(c), .draftStore = std::move(s)});
    }

    tools::WidgetService service;
    asio::io_context clientIo;
    asio::executor_work_guard<asio::io_context::executor_type> clientWork{clientIo.get_executor()};
    std::thread clientThread;
    std::shared_ptr<VelmoraClient> client;
    asio::io_context io;
    std::shared_ptr<VelmoraWidgetController> controller;
};

TEST_F(ControllerRealClientTest, FollowsTheConversationThroughTheClientsEvents) {
    controller = makeController(client, std::make_shared<VelmoraWidgetDraftStore>());
    controller->open();
    runUntil(io, [&] {
        return client.use_count() > 0 &&
               detail::WidgetControllerTestAccess::hasEventSubscription(*controller);
    });

    // The conversation starts outside the widget; the widget follows it.
    VelmoraSessionStartInput input;
    input.message = "Hello from the host";
    auto started = client->startSession(input, asio::use_future);
    runUntil(io, [&] { return !controller->messages().empty(); });
    started.get();
    EXPECT_EQ(controller->messages().front().bodyText, "Hello from the host");
    EXPECT_EQ(controller->snapshot()->messages, controller->messages());
    EXPECT_FALSE(controller->error()) << controller->error()->message();

    // A client failure arrives as an error event and is shown.
    // (A message send: the widget's own loads, running beside the host, never post one.)
    service.failNext(503, "service_unavailable", std::nullopt,
                     tools::FaultScope{"POST", "/api/widget/v1/sessions/s_"});
    VelmoraMessageInput lost;
    lost.text = "Lost for now";
    auto failing = client->sendMessage(lost, asio::use_future);
    EXPECT_THROW(failing.get(), VelmoraError);
    runUntil(io, [&] { return controller->error().has_value(); });
    EXPECT_EQ(controller->error()->status(), 503);

    // A reset of the client clears the transcript.
    auto reset = client->resetSession(asio::use_future);
    runUntil(io, [&] { return controller->messages().empty(); });
    reset.get();
    EXPECT_FALSE(controller->snapshot());

    controller->close();
    drain(io);
    EXPECT_FALSE(detail::WidgetControllerTestAccess::hasEventSubscription(*controller));
}

TEST_F(ControllerRealClientTest, DraftsAreKeyedByTheRealClientsIdentity) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "widget-drafts.json";
    controller = makeController(client, std::make_shared<VelmoraWidgetDraftStore>(file));
    controller->updateDraft("Unsent words");
    controller.reset();

    auto sameIdentity =
        makeController(makeClient("en"), std::make_shared<VelmoraWidgetDraftStore>(file));
    EXPECT_EQ(sameIdentity->draft(), "Unsent words");
    auto otherLocale =
        makeController(makeClient("de"), std::make_shared<VelmoraWidgetDraftStore>(file));
    EXPECT_EQ(otherLocale->draft(), "");
}

/// A widget following a conversation the host started, over the real client, with no
/// assistant to answer: every read the test lets happen finds what it found before, unless the
/// test has the service write.
class ControllerIdleReadTest : public ControllerServiceFixture {
protected:
    static tools::WidgetService::Options quiet() {
        tools::WidgetService::Options options;
        options.assistantDelay.reset();
        return options;
    }
    ControllerIdleReadTest() : ControllerServiceFixture(quiet()) {
        client = makeClient();
        VelmoraSessionStartInput input;
        input.message = "Where is my order?";
        session = client->startSession(input, asio::use_future).get();
        controller = makeController(client, std::make_shared<VelmoraWidgetDraftStore>(), clock);
        openAndSettle(*controller);
        // Settled: the conversation shown, the help content loaded, the loop asleep.
        runUntil(io, [&] {
            return !controller->messages().empty() && clock->pendingSleeps() == 1 &&
                   controller->isInitialNavigationResolved() && !controller->content().isLoading &&
                   controller->loadingState() == VelmoraLoadingState::idle;
        });
        drain(io);
    }
    ~ControllerIdleReadTest() override {
        controller.reset();
        client.reset();
    }

    std::size_t reads() const { return service.requests("GET", messagesPath()).size(); }
    std::string messagesPath() const {
        return "/api/widget/v1/sessions/" + session.sessionId + "/messages";
    }
    /// Lets the following loop's next read happen and waits until it sleeps again. An answer is
    /// read off the client's strand, so the loop may not be asleep yet when the test's own queue
    /// is empty: the clock moves on whenever something sleeps and no read has come since.
    void letOneReadHappen() {
        const std::size_t before = reads();
        runUntil(io, [&] {
            if (reads() == before && clock->pendingSleeps() == 1)
                clock->advance(std::chrono::seconds(30));
            return reads() > before && clock->pendingSleeps() == 1;
        });
        drain(io);
    }

    std::shared_ptr<VelmoraManualWidgetClock> clock = std::make_shared<VelmoraManualWidgetClock>();
    std::shared_ptr<VelmoraClient> client;
    VelmoraSession session;
    std::shared_ptr<VelmoraWidgetController> controller;
};

TEST_F(ControllerIdleReadTest, AReadThatBringsNothingNewPublishesNothing) {
    const auto* shown = &controller->messages();
    NotificationLog log(*controller);
    for (int read = 0; read < 3; ++read) {
        letOneReadHappen();
    }
    // Nothing for a view to redraw or compare, and the same conversation still shown.
    EXPECT_EQ(log.names, std::vector<std::string>{});
    EXPECT_EQ(&controller->messages(), shown);
    EXPECT_EQ(controller->loadingState(), VelmoraLoadingState::idle);

    // What the service writes in between is still shown by the next read, and only it.
    service.postServiceMessage(session.sessionId, "teammate", "It left the warehouse.");
    letOneReadHappen();
    ASSERT_EQ(controller->messages().size(), 2u);
    EXPECT_EQ(controller->messages().back().bodyText, "It left the warehouse.");
    EXPECT_EQ(log.names, (std::vector<std::string>{"snapshot", "messages"}));
}

} // namespace
} // namespace velmora::testing
