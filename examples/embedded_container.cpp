// The widget inside a host window's own layout: a VelmoraWidgetContainer fills its space with
// the widget while it is open and shows the round launcher in its corner otherwise.
//
// usage: velmora-example-container ORIGIN [--once]
//   --once  open the widget, send one message and quit when the assistant has answered
//           (for CI; run with QT_QPA_PLATFORM=offscreen when there is no display)
#include "example_window_host.hpp"

#include <velmora/ui/qt_main_executor.hpp>
#include <velmora/ui/widget_controller.hpp>
#include <velmora/ui/widget_experience_loading.hpp>
#include <velmora/ui/widget_launcher.hpp>
#include <velmora/velmora.hpp>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const auto arguments = example::readArguments(argc, argv, "velmora-example-container");
    if (!arguments)
        return 2;
    const bool once = arguments->once;

    velmora::VelmoraQtExecutionContext mainContext;
    auto client = example::makeClient(mainContext.get_executor(), arguments->origin);
    auto controller =
        velmora::VelmoraWidgetController::create(mainContext.get_executor(), {.client = client});

    int status = EXIT_SUCCESS;
    int exitCode = EXIT_SUCCESS;
    {
        QWidget hostWindow;
        hostWindow.setWindowTitle("Acme Store");
        hostWindow.resize(900, 700);
        QHBoxLayout layout(&hostWindow);
        QLabel orders("Your orders would be here.");
        layout.addWidget(&orders, 1);
        // The packaged design; `loadWidgetExperience` gives the service's own instead. The
        // layout makes the container a child of hostWindow, which owns it from here on.
        auto container = std::make_unique<velmora::VelmoraWidgetContainer>(
            controller, velmora::packagedWidgetExperience("en"));
        layout.addWidget(container.release(), 1);
        // The widget shows its close button only when the host says what closing does; here
        // it goes back to the launcher.
        controller->setOnHostClose([&] { controller->close(); });
        hostWindow.show();

        bool sent = false;
        bool answered = false;
        velmora::VelmoraObservation progress;
        if (once) {
            // Once the widget knows its tabs, send; once the assistant has answered, quit.
            // Observers hear of a change before it is made: look on the next turn.
            progress = controller->observe([&](auto) {
                QTimer::singleShot(0, &hostWindow, [&] {
                    if (answered)
                        return;
                    if (!sent && controller->navigationReady()) {
                        sent = true;
                        controller->setDraft("Where is my order?");
                        controller->send();
                    }
                    for (const auto& message : controller->messages()) {
                        if (message.authorKind == "ai") {
                            answered = true;
                            std::cout << "ai: " << message.bodyText << '\n';
                            QApplication::quit();
                            return;
                        }
                    }
                });
            });
            controller->open(); // what a tap on the launcher does
            QTimer::singleShot(20000, &hostWindow, [&] {
                std::cerr << "error: no answer within 20 s\n";
                status = EXIT_FAILURE;
                QApplication::quit();
            });
        }
        exitCode = QApplication::exec();
        progress.cancel();
    }
    // The window went with the container it owned, which ended the controller for good; the
    // work that cancels ends on later turns of the event loop, which must still run then.
    const std::weak_ptr<velmora::VelmoraWidgetController> ended = controller;
    controller.reset();
    example::awaitEnded(ended);
    return status != EXIT_SUCCESS ? status : exitCode;
}
