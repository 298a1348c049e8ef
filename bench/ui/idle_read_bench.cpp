// The GUI thread's time for one read of the conversation that brings nothing new, with a
// conversation of 100, 1,000 and 10,000 messages open in the widget's panel (offscreen).
//
// Everything is where the examples put it: the client, the widget controller and the panel on
// the GUI thread's event loop (the client's strand included), the local widget service on its
// own threads, reached over HTTP. The controller follows the conversation on its own, as it does
// while a visitor waits for a reply; its clock is moved by hand so that each iteration is one
// such read, from the wake-up to the loop's next sleep, with every event it caused handled.
//
// - BM_IdleReadGuiThread/N: the GUI thread's CPU time per read (the benchmark's time is that
//   time, not the wall time, which is mostly the service's and the network's). Goal: at most
//   1 ms at 10,000 messages, and flat across the sizes; `goal_ratio` is the time over 1 ms.
//   `redraws_per_read` and `notifications_per_read` are what the panel and the controller's
//   observers did per read (nothing, when nothing new arrived); `wall_ms_per_read` is printed
//   beside them.

#include "view_bench_support.hpp"

#include "fixtures.hpp"
#include "views/panel/widget_view_access.hpp"
#include "widget_service.hpp"

#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_clock.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/ui/widget_draft_store.hpp"
#include "velmora/ui/widget_view.hpp"
#include "velmora/velmora.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>

#include <chrono>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {
namespace {

namespace asio = boost::asio;

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

/// Turns the event loop until `done`; false after a minute. The thread sleeps while it waits
/// (the overload of `processEvents` with a time limit would spin, and count as the GUI
/// thread's work); a timer wakes it now and then to look at the deadline.
bool turnUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(60'000);
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// The service with a conversation of `count` messages, and the widget following it.
struct OpenConversation {
    tools::WidgetService service;
    VelmoraQtExecutionContext gui;
    std::shared_ptr<VelmoraClient> client;
    std::shared_ptr<VelmoraManualWidgetClock> clock = std::make_shared<VelmoraManualWidgetClock>();
    std::shared_ptr<VelmoraWidgetController> controller;
    std::unique_ptr<VelmoraWidgetView> view;
    std::string failure;

    static tools::WidgetService::Options quiet() {
        tools::WidgetService::Options options;
        options.assistantDelay.reset(); // nothing arrives unless the benchmark writes it
        return options;
    }

    explicit OpenConversation(std::size_t count) : service(quiet()) {
        service.start();
        client = std::make_shared<VelmoraClient>(
            gui.get_executor(),
            VelmoraClientOptions{.configuration = VelmoraConfiguration(
                                     {.apiOrigin = service.origin(),
                                      .integrationId = "local-demo",
                                      .accountScope = "bench",
                                      .locale = "en",
                                      .credentialProvider = []() -> asio::awaitable<std::string> {
                                          co_return "bench-token";
                                      }}),
                                 .stores = VelmoraClientStores::inMemory()});
        std::optional<VelmoraSession> session;
        VelmoraSessionStartInput input;
        input.message = "Where is my order?";
        asio::co_spawn(gui.get_executor(), client->startSession(input),
                       [&](std::exception_ptr error, VelmoraSession started) {
                           if (error)
                               failure = "the session did not start";
                           else
                               session = std::move(started);
                       });
        if (!turnUntil([&] { return session || !failure.empty(); }) || !session) {
            failure = "the session did not start";
            return;
        }
        for (std::size_t i = 1; i < count; ++i)
            service.postServiceMessage(session->sessionId, i % 2 ? "ai" : "teammate",
                                       fixtures::sampleText("en"));

        controller = VelmoraWidgetController::create(
            gui.get_executor(), {.client = client,
                                 .draftStore = std::make_shared<VelmoraWidgetDraftStore>(),
                                 .clock = clock});
        view = std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"));
        view->resize(380, 700);
        view->show();
        controller->open();
        controller->setScreen(VelmoraWidgetViewMode::messages);
        if (!turnUntil([&] {
                return controller->messages().size() == count && clock->pendingSleeps() == 1;
            })) {
            failure = "the conversation was not shown";
            return;
        }
        settle();
    }
    ~OpenConversation() {
        if (controller)
            controller->destroy();
        view.reset();
        const std::weak_ptr<VelmoraWidgetController> ended = controller;
        controller.reset();
        turnUntil([&] { return ended.expired(); });
        client.reset();
        service.stop();
    }

    /// Handles what is queued: posted redraws, layout, paints.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    /// One read of the following loop: wakes it and turns the loop until it sleeps again and
    /// everything the read caused has run.
    bool oneRead() {
        clock->advance(std::chrono::seconds(30));
        if (!turnUntil([&] { return clock->pendingSleeps() == 1; }))
            return false;
        settle();
        return true;
    }
};

void BM_IdleReadGuiThread(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    OpenConversation open(count);
    if (!open.failure.empty()) {
        state.SkipWithError(open.failure.c_str());
        return;
    }
    long notifications = 0;
    auto observation = open.controller->observe([&](VelmoraWidgetProperty) { ++notifications; });
    // The first read after the open ends the controller's short interval: not counted.
    open.oneRead();
    notifications = 0;
    const int redrawsAtStart = detail::widgetViewRedrawCount(*open.view);

    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = threadCpuMilliseconds();
        if (!open.oneRead()) {
            state.SkipWithError("a read did not end");
            return;
        }
        const double spent = threadCpuMilliseconds() - start;
        cpuMs += spent;
        wallMs += bench::millisecondsSince(wallStart);
        state.SetIterationTime(spent / 1e3);
    }
    if (open.controller->messages().size() != count) {
        state.SkipWithError("the conversation changed");
        return;
    }
    const double reads = static_cast<double>(state.iterations());
    const double perRead = cpuMs / reads;
    state.counters["gui_ms_per_read"] = perRead;
    state.counters["goal_ratio"] = perRead / 1.0;
    state.counters["wall_ms_per_read"] = wallMs / reads;
    state.counters["redraws_per_read"] =
        static_cast<double>(detail::widgetViewRedrawCount(*open.view) - redrawsAtStart) / reads;
    state.counters["notifications_per_read"] = static_cast<double>(notifications) / reads;
}
BENCHMARK(BM_IdleReadGuiThread)
    ->ArgName("messages")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    return velmora::bench::runViewBenchmarks(argc, argv);
}
