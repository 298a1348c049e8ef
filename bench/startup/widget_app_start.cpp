// The widget application's start, as `velmora-widget` runs it against its in-process service:
// the application, the service, the client on its own thread, the host window with
// the launcher in the packaged design and the service's design loading. It writes one line to
// its standard output once the launcher has painted its first frame, stays until the service's
// design has been taken (the launcher alone on screen, at most 2 s), writes "threads N" (the
// threads it runs then) and winds down as the application does.
#include "first_paint_report.hpp"
#include "tools/widget_app/host_window.hpp"
#include "tools/widget_app/stoppable_transport.hpp"
#include "tools/widget_app/widget_app_design.hpp"

#include "velmora/client.hpp"
#include "velmora/stores.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_experience_loading.hpp"
#include "widget_service.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

namespace asio = boost::asio;
using namespace velmora;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tools::WidgetService service;
    service.start();

    VelmoraQtExecutionContext mainContext;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread clientThread([&io] { io.run(); });
    auto transport = std::make_shared<widget_app::StoppableTransport>(io.get_executor());
    {
        VelmoraConfiguration configuration(
            {.apiOrigin = service.origin(),
             .integrationId = "local-demo",
             .accountScope = "demo-account",
             .locale = "en",
             .credentialProvider = []() -> asio::awaitable<std::string> { co_return "demo-token"; },
             .pollInterval = 0.5});
        auto client = std::make_shared<VelmoraClient>(
            io.get_executor(), VelmoraClientOptions{.configuration = std::move(configuration),
                                                    .stores = VelmoraClientStores::inMemory(),
                                                    .transport = transport});
        std::vector<std::weak_ptr<VelmoraWidgetController>> controllers;
        {
            widget_app::HostWindow host(mainContext.get_executor(), client,
                                        packagedWidgetExperience("en"));
            // A failed design only keeps the packaged one: nothing here reads the warning.
            widget_app::loadServiceDesign(*client, "en", mainContext.get_executor(), host, nullptr);
            QElapsedTimer sinceStart;
            sinceStart.start();
            QTimer settled;
            QObject::connect(&settled, &QTimer::timeout, [&] {
                if (host.designSettled() || sinceStart.elapsed() > 2000)
                    QCoreApplication::quit();
            });
            bench::FirstPaintReport report(host.launcher(), [&] { settled.start(5); });
            host.show();
            QApplication::exec();
            bench::reportThreads();
            controllers = host.controllers();
        }
        widget_app::windDown(*transport, controllers);
    }
    work.reset();
    clientThread.join();
    service.stop();
    return 0;
}
