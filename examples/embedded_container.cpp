// The widget inside a host window's own layout: a VelmoraWidgetContainer fills its space with
// the widget while it is open and shows the round launcher in its corner otherwise.
//
// usage: velmora-example-container ORIGIN [--once]
//   --once  open the widget, send one message and quit when the assistant has answered
//           (for CI; run with QT_QPA_PLATFORM=offscreen when there is no display)
#include <velmora/ui/qt_main_executor.hpp>
#include <velmora/ui/widget_controller.hpp>
#include <velmora/ui/widget_experience_loading.hpp>
#include <velmora/ui/widget_launcher.hpp>
#include <velmora/velmora.hpp>

#include <QApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace asio = boost::asio;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt has taken its own options (-platform, ...) out of argv by now.
    if (argc < 2 || argc > 3 || std::string_view(argv[1]).starts_with("-") ||
        (argc == 3 && std::string_view(argv[2]) != "--once")) {
        std::cerr << "error: usage: velmora-example-container ORIGIN [--once]\n";
        return 2;
    }
    const std::string origin = argv[1];
    const bool once = argc == 3;

    velmora::VelmoraQtExecutionContext mainContext;
    auto client = std::make_shared<velmora::VelmoraClient>(
        mainContext.get_executor(),
        velmora::VelmoraClientOptions{
            .configuration = velmora::VelmoraConfiguration({
                .apiOrigin = origin,
                .integrationId = "local-demo",
                .accountScope = "example-account",
                .credentialProvider = []() -> asio::awaitable<std::string> {
                    co_return "demo-token";
                },
            }),
            .stores = velmora::VelmoraClientStores::inMemory(),
        });
    auto controller =
        velmora::VelmoraWidgetController::create(mainContext.get_executor(), {.client = client});

    QWidget hostWindow;
    hostWindow.setWindowTitle("Acme Store");
    hostWindow.resize(900, 700);
    QHBoxLayout layout(&hostWindow);
    QLabel orders("Your orders would be here.");
    // The packaged design; `loadWidgetExperience` gives the service's own instead.
    auto container = std::make_unique<velmora::VelmoraWidgetContainer>(
        controller, velmora::packagedWidgetExperience("en"));
    layout.addWidget(&orders, 1);
    layout.addWidget(container.get(), 1);
    // The widget shows its close button only when the host says what closing does; here it
    // goes back to the launcher.
    controller->setOnHostClose([&] { controller->close(); });
    hostWindow.show();

    int status = EXIT_SUCCESS;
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
    const int exitCode = QApplication::exec();
    progress.cancel();
    // Destroying the container ends the controller for good; the work that cancels ends on
    // later turns of the event loop, which must still run then.
    container.reset();
    const std::weak_ptr<velmora::VelmoraWidgetController> ended = controller;
    controller.reset();
    QDeadlineTimer deadline(5000);
    while (!ended.expired() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return status != EXIT_SUCCESS ? status : exitCode;
}
