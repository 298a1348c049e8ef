// A host's start, as a host application pays for the widget: its window with the launcher in
// the packaged design (and no text of its own, as the floors have none), the client on its own
// thread and the service's design loading, against the service at the origin it is given (another
// process, as a host's service always is).
//
// It writes "painted" to its standard output once the launcher has painted its first frame and
// stays until the service's design has been taken (at most 2 s). With `--open` it then opens the
// widget, as a visitor's click on the launcher does, and stays until the widget's first screen
// (its configuration and content loaded) has been painted. Last it writes "threads N", the
// threads it runs at that moment, and winds down as a host does.
#include "first_paint_report.hpp"
#include "tools/widget_app/host_window.hpp"
#include "tools/widget_app/stoppable_transport.hpp"
#include "tools/widget_app/widget_app_design.hpp"

#include "velmora/client.hpp"
#include "velmora/stores.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/ui/widget_experience_loading.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace asio = boost::asio;
using namespace velmora;

namespace {

/// Sets `painted` once a widget of `window` paints while `ready` holds: the first frame that
/// shows what `ready` waits for.
class PaintAfter final : public QObject {
public:
    PaintAfter(QWidget& window, std::function<bool()> ready)
        : window_(window), ready_(std::move(ready)) {
        QApplication::instance()->installEventFilter(this);
    }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == window_.window() && ready_())
                painted_ = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
    std::function<bool()> ready_;
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return EXIT_FAILURE;
    const std::string origin = argv[1];
    const bool open = argc > 2 && std::string_view(argv[2]) == "--open";
    QApplication application(argc, argv);

    VelmoraQtExecutionContext mainContext;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread clientThread([&io] { io.run(); });
    auto transport = std::make_shared<widget_app::StoppableTransport>(io.get_executor());
    int status = EXIT_SUCCESS;
    {
        VelmoraConfiguration configuration(
            {.apiOrigin = origin,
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
            // Without text of its own: the floors have none, and what it costs is the host's.
            widget_app::HostWindow host(mainContext.get_executor(), client,
                                        packagedWidgetExperience("en"), nullptr,
                                        widget_app::HostWindow::PageText::none);
            // A failed design only keeps the packaged one: nothing here reads the warning.
            widget_app::loadServiceDesign(*client, "en", mainContext.get_executor(), host, nullptr);
            auto& controller = *host.widget().widgetController();
            std::unique_ptr<PaintAfter> firstScreen;
            QElapsedTimer sinceStart;
            sinceStart.start();
            QTimer settled;
            QObject::connect(&settled, &QTimer::timeout, [&] {
                const bool designSettled = host.designSettled() || sinceStart.elapsed() > 2000;
                if (!designSettled)
                    return;
                if (!open) {
                    QCoreApplication::quit();
                } else if (!firstScreen) {
                    firstScreen = std::make_unique<PaintAfter>(host.widget(), [&controller] {
                        return !controller.isLoadingConfiguration() &&
                               !controller.content().isLoading;
                    });
                    host.launcher().click();
                } else if (firstScreen->painted()) {
                    QCoreApplication::quit();
                } else if (sinceStart.elapsed() > 10000) {
                    status = EXIT_FAILURE;
                    QCoreApplication::quit();
                }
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
    return status;
}
