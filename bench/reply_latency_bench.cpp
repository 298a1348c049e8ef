// From the visitor's send to the assistant's reply in the widget controller's transcript, against
// the local service answering after `delay` ms, with the widget application's poll interval
// (0.5 s), a drafts file on disk and the client's JSON file stores.
//
// The reply cannot be seen before the first read after the delay: with reads every 0.5 s from
// the acceptance on, it lands between 0 and 0.5 s after the delay. `over_delay_ms` is the mean
// time from the send past the delay; `poll_ms` is the part of it the polling itself accounts for
// (the wait from the delay to the read that found the reply), `other_ms` what is left: the
// controller's and client's own work (drafts saves, outbox writes, the requests).
// `draft_writes` counts the drafts file's synced writes per send (before the request and after).
#include "detail/encoding/uuid.hpp"
#include "detail/files/store_file.hpp"
#include "velmora/client.hpp"
#include "velmora/json_file_stores.hpp"
#include "velmora/ui/widget_client.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/ui/widget_draft_store.hpp"
#include "widget_service.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr double kPollInterval = 0.5;

void runUntil(asio::io_context& io, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > deadline)
            throw std::runtime_error("the benchmark's widget did not get there");
        io.restart();
        io.run_one_for(std::chrono::milliseconds(5));
    }
}

bool replyAfter(const VelmoraWidgetController& controller, std::size_t count) {
    const auto& messages = controller.messages();
    for (std::size_t i = count; i < messages.size(); ++i)
        if (messages[i].authorKind == "ai")
            return true;
    return false;
}

void BM_SendToReplyInTheController(benchmark::State& state) {
    const auto delay = std::chrono::milliseconds(state.range(0));
    tools::WidgetService::Options options;
    options.assistantDelay = delay;
    tools::WidgetService service(options);
    service.start();
    const fs::path dir = fs::temp_directory_path() / ("velmora-bench-" + detail::uuidString());
    fs::create_directories(dir);

    asio::io_context clientIo;
    auto clientWork = asio::make_work_guard(clientIo);
    std::thread clientThread([&] { clientIo.run(); });
    asio::io_context mainIo;
    std::atomic<int> draftWrites{0};
    int writesDuringSends = 0;
    double overDelay = 0;
    double poll = 0;
    {
        VelmoraConfiguration configuration({
            .apiOrigin = service.origin(),
            .integrationId = "local-demo",
            .accountScope = "bench",
            .credentialProvider = []() -> asio::awaitable<std::string> { co_return "bench-token"; },
            .pollInterval = kPollInterval,
        });
        auto client = std::make_shared<VelmoraClient>(
            clientIo.get_executor(),
            VelmoraClientOptions{.configuration = std::move(configuration),
                                 .stores = VelmoraClientStores::jsonFiles(dir),
                                 .transport = std::make_shared<VelmoraURLSessionTransport>()});
        auto draftStore = std::make_shared<VelmoraWidgetDraftStore>(
            dir / "widget-drafts.json", [&](const fs::path& file, std::string_view bytes) {
                ++draftWrites;
                detail::writeStoreFileAtomically(file, bytes);
            });
        auto controller = VelmoraWidgetController::create(
            mainIo.get_executor(), {.client = client, .draftStore = draftStore});
        controller->open();
        runUntil(mainIo, [&] { return controller->navigationReady(); });
        // The conversation exists: each timed send goes into it, as most sends do.
        controller->updateDraft("Hello, I have a question.");
        controller->send();
        runUntil(mainIo,
                 [&] { return replyAfter(*controller, 1) && !controller->mutationInFlight(); });

        for (auto _ : state) {
            const std::size_t before = controller->messages().size();
            controller->updateDraft("How long does delivery take?");
            draftStore->waitForPendingWrites(); // the keystroke's own write is not the send's
            const int writesBefore = draftWrites;
            const auto sent = Clock::now();
            controller->send();
            runUntil(mainIo, [&] { return replyAfter(*controller, before); });
            const auto shown = Clock::now();
            runUntil(mainIo, [&] { return !controller->mutationInFlight(); });
            writesDuringSends += draftWrites - writesBefore;
            const std::chrono::duration<double, std::milli> past = shown - sent - delay;
            overDelay += past.count();
            // The read that found the reply came at the first multiple of the interval after
            // the delay, counted from the acceptance (the first read).
            const double interval = kPollInterval * 1000;
            const double due = static_cast<double>(delay.count());
            poll += (static_cast<int>(due / interval) + 1) * interval - due;
        }
        controller->destroy();
        runUntil(mainIo, [&] { return true; });
    }
    clientWork.reset();
    clientThread.join();
    fs::remove_all(dir);
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["over_delay_ms"] = overDelay / n;
        state.counters["poll_ms"] = poll / n;
        state.counters["other_ms"] = (overDelay - poll) / n;
        state.counters["draft_writes"] = writesDuringSends / n;
    }
}

} // namespace

BENCHMARK(BM_SendToReplyInTheController)
    ->Arg(150)
    ->Arg(400)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
