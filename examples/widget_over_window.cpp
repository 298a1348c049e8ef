// The widget over a host window, with the service's own design: loads the design through the
// client, builds the widget from named options and shows it as a window modal to the host's.
//
// usage: velmora-example-widget ORIGIN [--once]
//   --once  quit after the widget has drawn its first frame with the service's configuration
//           (for CI; run with QT_QPA_PLATFORM=offscreen when there is no display)
#include "example_window_host.hpp"

#include <velmora/ui/qt_main_executor.hpp>
#include <velmora/ui/widget_experience_loading.hpp>
#include <velmora/ui/widget_hosting.hpp>
#include <velmora/velmora.hpp>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <boost/asio/co_spawn.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace asio = boost::asio;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const auto arguments = example::readArguments(argc, argv, "velmora-example-widget");
    if (!arguments)
        return 2;
    const bool once = arguments->once;

    // The widget's work, and here the client's too, runs on the GUI thread's event loop.
    velmora::VelmoraQtExecutionContext mainContext;
    auto client = example::makeClient(mainContext.get_executor(), arguments->origin);

    QWidget hostWindow;
    hostWindow.setWindowTitle("Acme Store");
    hostWindow.resize(420, 760);
    QVBoxLayout layout(&hostWindow);
    QLabel orders("Your orders would be here.");
    layout.addWidget(&orders);
    hostWindow.show();

    int status = EXIT_SUCCESS;
    std::unique_ptr<velmora::VelmoraWidgetViewController> widget;
    velmora::VelmoraObservation firstFrame;
    bool shown = false;
    auto showWidget = [&]() -> asio::awaitable<void> {
        // The service's design for the integration; its packaged default if that fails.
        velmora::VelmoraWidgetExperienceLoad load =
            co_await velmora::loadWidgetExperience(*client, "en");
        if (load.designError) {
            std::cerr << "default design: " << load.designError->message() << '\n';
        }
        widget = std::make_unique<velmora::VelmoraWidgetViewController>(
            mainContext.get_executor(),
            velmora::VelmoraWidgetViewControllerOptions{.client = client,
                                                        .experience = std::move(load.experience)});
        // The widget shows its close button only when the host says what closing does.
        widget->widgetController()->setOnHostClose([&] { widget->close(true); });
        widget->setOnHostDismissed([] { QApplication::quit(); });
        if (once) {
            // Observers hear of a change before it is made: look on the next turn.
            firstFrame = widget->widgetController()->observe(
                velmora::VelmoraWidgetProperty::navigationReady, [&](auto) {
                    QTimer::singleShot(0, &hostWindow, [&] {
                        if (shown || !widget->widgetController()->navigationReady())
                            return;
                        shown = true;
                        widget->grab(); // draws one frame, offscreen too
                        std::cout << "widget shown with the service's configuration\n";
                        QApplication::quit();
                    });
                });
        }
        // A window over hostWindow, not its child: `widget` stays its one owner.
        widget->show(&hostWindow, velmora::VelmoraWidgetHostPresentation::modal, true);
    };
    asio::co_spawn(mainContext.get_executor(), showWidget, [&](std::exception_ptr error) {
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::cerr << "error: " << e.what() << '\n';
            }
            status = EXIT_FAILURE;
            QApplication::quit();
        }
    });
    if (once) {
        QTimer::singleShot(20000, &hostWindow, [&] {
            std::cerr << "error: the widget did not show within 20 s\n";
            status = EXIT_FAILURE;
            QApplication::quit();
        });
    }
    const int exitCode = QApplication::exec();
    firstFrame.cancel();
    if (widget) {
        // The work its closing cancelled ends on later turns of the event loop, which must
        // still run then.
        const std::weak_ptr<velmora::VelmoraWidgetController> controller =
            widget->widgetController();
        widget.reset();
        example::awaitEnded(controller);
    }
    return status != EXIT_SUCCESS ? status : exitCode;
}
