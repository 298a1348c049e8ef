// velmora-widget: a small host window with the widget's launcher, by default against the local
// widget service started in-process; `--screenshot DIR` renders the widget's screens to PNG
// files without a display.

#include "command_line.hpp"
#include "error_log.hpp"
#include "host_window.hpp"
#include "screenshots.hpp"
#include "stoppable_transport.hpp"
#include "widget_app_design.hpp"
#include "widget_app_options.hpp"

#include "velmora/client.hpp"
#include "velmora/stores.hpp"
#include "velmora/ui/platform_settings.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_experience_loading.hpp"
#include "widget_service.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QStyle>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

namespace asio = boost::asio;
using namespace velmora;
using namespace velmora::widget_app;

/// The client's own thread, its I/O and completions.
class ClientThread {
public:
    ClientThread()
        : thread_([this] {
              io_.run();
              finished_.set_value();
          }) {}
    ~ClientThread() { stop(std::chrono::seconds(2)); }
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;

    asio::io_context::executor_type executor() { return io_.get_executor(); }

    /// Lets the thread run out of work and joins it; what is still queued after `patience` is
    /// dropped unrun.
    void stop(std::chrono::milliseconds patience) {
        if (!thread_.joinable())
            return;
        work_.reset();
        if (done_.wait_for(patience) != std::future_status::ready)
            io_.stop();
        thread_.join();
    }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    std::promise<void> finished_;
    std::future<void> done_ = finished_.get_future();
    std::thread thread_;
};

/// Qt's offscreen platform reports every window it cannot resize to a size hint; the user can
/// do nothing about it. Everything else goes out as Qt would write it.
void writeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    std::cerr << qFormatLogMessage(type, context, message).toStdString() << std::endl;
}

/// Why a window cannot be shown here, or nothing: Qt itself would abort with a page of advice.
std::optional<std::string> missingDisplay() {
    const auto set = [](const char* name) { return !qEnvironmentVariableIsEmpty(name); };
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    bool reachable = true;
    if (platform.isEmpty())
        reachable = set("DISPLAY") || set("WAYLAND_DISPLAY");
    else if (platform.startsWith("xcb"))
        reachable = set("DISPLAY");
    else if (platform.startsWith("wayland"))
        reachable = set("WAYLAND_DISPLAY");
    if (reachable)
        return std::nullopt;
    return "there is no display to show the window on. Set DISPLAY (or WAYLAND_DISPLAY), or use "
           "--screenshot DIR to render the widget's screens to PNG files without one.";
}

/// The whole application in `scheme`: Qt's own widgets through the palette, the widget through
/// its platform settings.
std::shared_ptr<VelmoraPlatformSettings> applyScheme(std::optional<VelmoraColorScheme> scheme) {
    if (!scheme)
        return nullptr;
    QPalette palette = QApplication::style()->standardPalette();
    if (*scheme == VelmoraColorScheme::dark) {
        const QColor window(0x20, 0x21, 0x24), base(0x2a, 0x2b, 0x2f), text(0xe8, 0xea, 0xed);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, base);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::ToolTipBase, base);
        palette.setColor(QPalette::ToolTipText, text);
        palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0xa0, 0xa6));
        palette.setColor(QPalette::Highlight, QColor(0x8a, 0xa6, 0xff));
        palette.setColor(QPalette::HighlightedText, window);
    }
    QApplication::setPalette(palette);
    VelmoraPlatformSettingsValues values;
    values.colorScheme = *scheme;
    return std::make_shared<VelmoraFixedPlatformSettings>(values);
}

int run(const WidgetAppOptions& options, int& argc, char** argv) {
    if (options.screenshotDirectory) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (auto why = missingDisplay()) {
        std::cerr << "error: " << *why << std::endl;
        return EXIT_FAILURE;
    }
    qInstallMessageHandler(writeQtMessage);
    QApplication application(argc, argv);
    // The widget's fonts are registered when its panel first draws text, not before the launcher
    // paints.
    auto settings = applyScheme(options.scheme);

    std::optional<tools::WidgetService> service;
    std::string origin;
    if (options.origin) {
        origin = *options.origin;
    } else {
        service.emplace();
        service->start();
        origin = service->origin();
    }

    int status = EXIT_SUCCESS;
    // Outlives the client's thread: nothing the client completes late reaches a context that
    // is gone, and none of it is left unrun while the controllers wait for it.
    VelmoraQtExecutionContext mainContext;
    {
        ClientThread clientThread;
        const std::string token = options.token;
        VelmoraConfiguration configuration(
            {.apiOrigin = origin,
             .integrationId = options.integrationId,
             .accountScope = options.accountScope,
             .locale = options.locale,
             .credentialProvider = [token]() -> asio::awaitable<std::string> { co_return token; },
             .pollInterval = 0.5});
        auto transport = std::make_shared<StoppableTransport>(clientThread.executor());
        auto client = std::make_shared<VelmoraClient>(
            clientThread.executor(), VelmoraClientOptions{.configuration = std::move(configuration),
                                                          .stores = VelmoraClientStores::inMemory(),
                                                          .transport = transport});

        // What fails goes to the standard error with its cause, for the developer; the visitor
        // sees the widget's own words.
        ClientErrorLog errorLog(*client, mainContext.get_executor(), std::cerr);

        std::vector<std::weak_ptr<VelmoraWidgetController>> controllers;
        {
            // The packaged design first, so the window shows at once.
            HostWindow host(mainContext.get_executor(), client,
                            packagedWidgetExperience(options.locale), settings);
            loadServiceDesign(*client, options.locale, mainContext.get_executor(), host,
                              [](const std::string& line) { std::cerr << line << std::endl; });
            if (options.screenshotDirectory) {
                status = takeScreenshots(host, service ? &*service : nullptr,
                                         *options.screenshotDirectory, std::cout, std::cerr);
            } else {
                host.show();
                status = QApplication::exec();
            }
            controllers = host.controllers();
        }
        errorLog.stop();
        windDown(*transport, controllers);
        client.reset();
        clientThread.stop(std::chrono::seconds(2));
    }
    if (service)
        service->stop();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    WidgetAppOptions options;
    try {
        options = parseWidgetAppOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        return tools::reportCommandLineMistake(std::cerr, "velmora-widget", error.what());
    }
    if (options.help) {
        std::cout << widgetAppUsage();
        return EXIT_SUCCESS;
    }
    try {
        return run(options, argc, argv);
    } catch (const VelmoraError& error) {
        std::cerr << "error: " << errorText(error) << std::endl;
        return EXIT_FAILURE;
    }
}
