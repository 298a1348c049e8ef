// What the two Qt examples share: their command line, the client they build and how they wait
// for the widget's last work before they return.
#pragma once

#include <velmora/ui/widget_controller.hpp>
#include <velmora/velmora.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace example {

struct Arguments {
    std::string origin;
    /// `--once`: quit after the example's one step (for CI).
    bool once = false;
};

/// "ORIGIN [--once]", read after Qt has taken its own options out of argv; nothing (after saying
/// why) for anything else.
inline std::optional<Arguments> readArguments(int argc, char** argv, std::string_view program) {
    if (argc < 2 || argc > 3 || std::string_view(argv[1]).starts_with("-") ||
        (argc == 3 && std::string_view(argv[2]) != "--once")) {
        std::cerr << "error: usage: " << program << " ORIGIN [--once]\n";
        return std::nullopt;
    }
    return Arguments{.origin = argv[1], .once = argc == 3};
}

/// The client of the local widget service's demo integration, on memory stores.
inline std::shared_ptr<velmora::VelmoraClient>
makeClient(const boost::asio::any_io_executor& executor, const std::string& origin) {
    return std::make_shared<velmora::VelmoraClient>(
        executor, velmora::VelmoraClientOptions{
                      .configuration = velmora::VelmoraConfiguration({
                          .apiOrigin = origin,
                          .integrationId = "local-demo",
                          .accountScope = "example-account",
                          .credentialProvider = []() -> boost::asio::awaitable<std::string> {
                              co_return "demo-token";
                          },
                      }),
                      .stores = velmora::VelmoraClientStores::inMemory(),
                  });
}

/// The work a closed widget cancels ends on later turns of the event loop, which must still run
/// then: turns them until the controller is gone (at most five seconds).
inline void awaitEnded(const std::weak_ptr<velmora::VelmoraWidgetController>& ended) {
    QDeadlineTimer deadline(5000);
    while (!ended.expired() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace example
