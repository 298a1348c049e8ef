// The widget application's host window: it shows at once with the packaged design and takes
// the service's design when that arrives, never under an open conversation.
#include "tools/widget_app/host_window.hpp"
#include "tools/widget_app/stoppable_transport.hpp"
#include "tools/widget_app/widget_app_design.hpp"
#include "ui/service_client.hpp"

#include "ui/service_client_fixture.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_experience_loading.hpp"
#include "velmora/ui/widget_view.hpp"

#include <QPointer>
#include <QTest>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace velmora {
namespace {

/// Collects the lines the design loading warns with.
std::function<void(const std::string&)> appendTo(std::string& log) {
    return [&log](const std::string& line) { log += line + '\n'; };
}

using testing::processEventsUntil;
using widget_app::HostWindow;

tools::WidgetService::Options serviceWithItsOwnDesign() {
    tools::WidgetService::Options options;
    auto body = boost::json::parse(options.configurationBody).as_object();
    body["config"].as_object()["appearance"].as_object()["tokens"].as_object()["light"] =
        boost::json::object{{"accent", "#0a7d55"}};
    options.configurationBody = boost::json::serialize(body);
    return options;
}

class WidgetAppHostWindowTest : public ::testing::Test, protected testing::ServiceClientFixture {
protected:
    WidgetAppHostWindowTest() : ServiceClientFixture(serviceWithItsOwnDesign()) {
        host = std::make_unique<HostWindow>(qtContext.get_executor(), client, packaged);
    }
    ~WidgetAppHostWindowTest() override {
        const auto controllers = host->controllers();
        host.reset();
        processEventsUntil([&] {
            return std::all_of(controllers.begin(), controllers.end(),
                               [](const auto& controller) { return controller.expired(); });
        });
        stopClient();
    }

    void open() {
        host->show();
        host->launcher().click();
        ASSERT_TRUE(processEventsUntil([&] {
            return host->widget().isVisible() && host->widget().widgetController()->isOpen();
        }));
    }

    const VelmoraWidgetExperience packaged = packagedWidgetExperience("en");
    VelmoraQtExecutionContext qtContext;
    std::unique_ptr<HostWindow> host;
};

TEST_F(WidgetAppHostWindowTest, ShowsAtOnceInThePackagedDesignAndTakesTheServicesWhenItArrives) {
    std::string err;
    loadServiceDesign(*client, "en", qtContext.get_executor(), *host, appendTo(err));
    // Nothing waited for the service: the window and its launcher exist in the packaged design.
    EXPECT_FALSE(host->designSettled());
    EXPECT_EQ(host->widget().experience(), packaged);
    host->show();
    EXPECT_TRUE(host->launcher().isVisible());

    ASSERT_TRUE(processEventsUntil([&] { return host->designSettled(); }));
    EXPECT_EQ(host->widget().experience().appearance.light.accent, "#0a7d55");
    EXPECT_TRUE(host->launcher().isVisible());
    EXPECT_EQ(err, "");
    // The launcher alone: the panel waits until the widget opens.
    EXPECT_EQ(host->widget().findChild<VelmoraWidgetView*>(), nullptr);

    // The widget opens in it, a window of its own over the host's and not its child.
    open();
    EXPECT_EQ(host->widget().experience().appearance.light.accent, "#0a7d55");
    ASSERT_NE(host->widget().findChild<VelmoraWidgetView*>(), nullptr);
    EXPECT_EQ(host->widget().parent(), nullptr);
    EXPECT_TRUE(host->widget().isWindow());
}

TEST_F(WidgetAppHostWindowTest, ADesignThatArrivesWhileTheWidgetIsOpenWaitsUntilItLeaves) {
    open();
    host->widget().widgetController()->updateDraft("Where is my order?");
    host->useExperience(packagedWidgetExperience("de"));
    EXPECT_TRUE(host->designSettled());
    EXPECT_EQ(host->widget().experience().locale, "en");
    EXPECT_TRUE(host->widget().isVisible());

    host->widget().close(true);
    ASSERT_TRUE(processEventsUntil([&] { return host->widget().experience().locale == "de"; }));
    EXPECT_FALSE(host->widget().isVisible());
    // The widget that took over keeps what the visitor had written.
    EXPECT_EQ(host->widget().widgetController()->draft(), "Where is my order?");
    open();
    EXPECT_EQ(host->widget().experience().locale, "de");
}

// A visitor's click on the launcher lands whenever the design arrives: the design is applied to
// the launcher and the widget that exist rather than to new ones, so the button pressed is the
// one released on. Clicks go through the window, as the desktop delivers them.
TEST_F(WidgetAppHostWindowTest, AClickOnTheLauncherOpensTheWidgetWhileTheDesignArrives) {
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    testing::drainEvents();
    const QPointer<QWidget> launcher = &host->launcher();
    const QPoint at = launcher->mapTo(host.get(), launcher->rect().center());

    // Pressed in the packaged design, released once the service's design has arrived.
    QTest::mousePress(host->windowHandle(), Qt::LeftButton, {}, at);
    std::string err;
    loadServiceDesign(*client, "en", qtContext.get_executor(), *host, appendTo(err));
    ASSERT_TRUE(processEventsUntil([&] { return host->designSettled(); }));
    EXPECT_EQ(host->widget().experience().appearance.light.accent, "#0a7d55");
    QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(processEventsUntil([&] {
        return host->widget().isVisible() && host->widget().widgetController()->isOpen();
    })) << "the click was lost";
    EXPECT_EQ(launcher.data(), &host->launcher());

    // Clicked just before another design arrives: the widget stays open in the one it opened in.
    host->widget().close(false);
    ASSERT_TRUE(processEventsUntil([&] { return !host->widget().isVisible(); }));
    testing::drainEvents();
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, at);
    host->useExperience(packagedWidgetExperience("de"));
    ASSERT_TRUE(processEventsUntil([&] {
        return host->widget().isVisible() && host->widget().widgetController()->isOpen();
    })) << "the click was lost";
    EXPECT_EQ(host->widget().experience().locale, "en");
}

TEST_F(WidgetAppHostWindowTest, AServiceThatFailsLeavesThePackagedDesignWithAWarning) {
    service.failNext(503, "service_unavailable", std::nullopt,
                     tools::FaultScope{"GET", "/api/widget/v1/config"});
    std::string err;
    loadServiceDesign(*client, "en", qtContext.get_executor(), *host, appendTo(err));
    ASSERT_TRUE(processEventsUntil([&] { return host->designSettled(); }));
    EXPECT_EQ(host->widget().experience(), packaged);
    EXPECT_NE(err.find("warning: the service's design is not used (http: "), std::string::npos)
        << err;
}

// At quit the application stops its transport: a request the service answers slowly must not
// keep the client, and the quit, waiting for its time-out.
TEST(WidgetAppQuitTest, StoppingTheTransportEndsASlowRequestAndRefusesLaterOnes) {
    tools::WidgetService service;
    service.start();
    service.delayNext(std::chrono::minutes(5), tools::FaultScope{"GET", "/api/widget/v1/config"});
    boost::asio::io_context clientIo;
    auto clientWork = boost::asio::make_work_guard(clientIo);
    std::thread clientThread([&] { clientIo.run(); });
    auto transport = std::make_shared<widget_app::StoppableTransport>(clientIo.get_executor());
    auto client = velmora::testing::makeServiceClient(clientIo.get_executor(), service.origin(),
                                                      "account-a", "en", transport);
    {
        VelmoraQtExecutionContext qtContext;
        const auto packaged = packagedWidgetExperience("en");
        std::vector<std::weak_ptr<VelmoraWidgetController>> controllers;
        {
            HostWindow host(qtContext.get_executor(), client, packaged);
            std::string err;
            loadServiceDesign(*client, "en", qtContext.get_executor(), host, appendTo(err));
            EXPECT_TRUE(processEventsUntil([&] { return transport->inFlight() > 0; }));

            transport->stop();
            EXPECT_TRUE(processEventsUntil([&] { return host.designSettled(); }));
            EXPECT_EQ(transport->inFlight(), 0u);
            EXPECT_EQ(host.widget().experience(), packaged);
            EXPECT_THROW(client->loadWidgetAppearance(boost::asio::use_future).get(),
                         std::exception);
            controllers = host.controllers();
        }
        processEventsUntil([&] {
            return std::all_of(controllers.begin(), controllers.end(),
                               [](const auto& controller) { return controller.expired(); });
        });
        // Whatever is still delayed ends with the service.
        service.stop();
        client.reset();
        clientWork.reset();
        clientThread.join();
    }
}

} // namespace
} // namespace velmora
