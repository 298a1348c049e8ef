// One message through the client (outbox write to a JSON file, POST, acceptance, outbox
// removal) beside the least a durable send needs: an atomic replace of a file of the outbox's
// size (its two fsyncs) and a raw libcurl POST of the same body to the same local service.
// `ratio` divides the client's time per message by that floor's (goal: 1.4 at most, for a host
// waiting on the thread that runs the client's executor); `ratio_to_post` divides it by the
// POST's. The second benchmark awaits the same send from another thread, for comparison.
#include "detail/encoding/uuid.hpp"
#include "disk_floor.hpp"
#include "local_service_poster.hpp"
#include "velmora/client.hpp"
#include "velmora/client_options.hpp"
#include "widget_service.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace velmora;

/// Where the host waits for the send: on the thread that runs the client's executor, as a host
/// on its own executor (a GUI's, say) does, or on another thread, through a future.
enum class HostThread { runsExecutor, waitsOnFuture };

// Each iteration sends one message both ways; the counters give the time per message of each
// and their ratio.
void messageSendAgainstRawPost(benchmark::State& state, HostThread host) {
    tools::WidgetService service(bench::quietService());
    service.start();
    const fs::path dir = fs::temp_directory_path() / ("velmora-bench-" + detail::uuidString());
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::optional<std::thread> runner;
    if (host == HostThread::waitsOnFuture)
        runner.emplace([&] { io.run(); });
    // The result of `operation`, run to its end on this thread or awaited from it.
    auto await = [&](auto operation) {
        auto future = operation(asio::use_future);
        if (host == HostThread::runsExecutor) {
            while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                io.run_one();
        }
        return future.get();
    };
    std::chrono::duration<double> clientTime{0};
    std::chrono::duration<double> rawTime{0};
    std::chrono::duration<double> replaceTime{0};
    {
        VelmoraClient client(io.get_executor(),
                             {.configuration = bench::benchConfiguration(service.origin()),
                              .stores = VelmoraClientStores::jsonFiles(dir),
                              .transport = std::make_shared<VelmoraURLSessionTransport>()});
        auto session = await([&](auto token) {
            return client.startSession(
                VelmoraSessionStartInput{"Benchmark start", {}, {}, {}, {}, {}, {}}, token);
        });
        // An outbox file holding one entry: the body, Base64-encoded, beside its input.
        const std::string entryFile(bench::RawPoster::body(detail::uuidString()).size() * 3, 'x');
        bench::RawPoster raw(service.origin() + "/api/widget/v1/sessions/" + session.sessionId +
                                 "/messages?integration=local-demo",
                             session.sessionToken);
        for (auto _ : state) {
            auto t0 = std::chrono::steady_clock::now();
            await([&](auto token) {
                return client.sendMessage(
                    VelmoraMessageInput{"How long does delivery take?", {}, {}, {}, {}, {}}, token);
            });
            auto t1 = std::chrono::steady_clock::now();
            bench::replaceAtomically(dir / "raw-outbox.json", entryFile);
            auto t2 = std::chrono::steady_clock::now();
            raw.post();
            auto t3 = std::chrono::steady_clock::now();
            clientTime += t1 - t0;
            replaceTime += t2 - t1;
            rawTime += t3 - t2;
        }
        // The client's own ending runs on its executor.
        if (!runner)
            runner.emplace([&] { io.run(); });
    }
    work.reset();
    runner->join();
    fs::remove_all(dir);
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["client_us"] = clientTime.count() / n * 1e6;
        state.counters["raw_post_us"] = rawTime.count() / n * 1e6;
        state.counters["replace_us"] = replaceTime.count() / n * 1e6;
        state.counters["ratio"] = clientTime.count() / (rawTime + replaceTime).count();
        state.counters["ratio_to_post"] = clientTime.count() / rawTime.count();
    }
}

// The goal (ratio 1.4 at most) is set for a host that calls from the thread running the
// client's executor: the floor hands nothing between threads either.
void BM_MessageSendAgainstRawPost(benchmark::State& state) {
    messageSendAgainstRawPost(state, HostThread::runsExecutor);
}

// The same send awaited from another thread: the two hand-overs between threads on top.
void BM_MessageSendFromAnotherThread(benchmark::State& state) {
    messageSendAgainstRawPost(state, HostThread::waitsOnFuture);
}

} // namespace

BENCHMARK(BM_MessageSendAgainstRawPost)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MessageSendFromAnotherThread)->Unit(benchmark::kMillisecond)->MinTime(2.0);
