// Typing into the composer while the disk is slow: each `updateDraft` on the main thread, with a
// drafts file whose two fsyncs take 10 ms each (the store's write path, slowed through its file
// writer). Keystrokes come faster than the disk takes them, as a burst of typing does. Goal: at
// most 1 ms at the 99th percentile; `p99_us` and `goal_ratio` (p99 over the goal) are printed
// beside the median, and the file must hold the last text once the widget has closed.

#include "widget_client_stub.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/files/store_file.hpp"
#include "velmora/ui/widget_controller.hpp"

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace velmora;
namespace asio = boost::asio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kFsync = std::chrono::milliseconds(10);

// The real atomic replace, with the time of two slow fsyncs (the file's and its directory's).
void slowAtomicWrite(const fs::path& file, std::string_view bytes) {
    std::this_thread::sleep_for(2 * kFsync);
    detail::writeStoreFileAtomically(file, bytes);
}

void BM_DraftUpdateWithSlowDisk(benchmark::State& state) {
    const fs::path directory =
        fs::temp_directory_path() / ("velmora-bench-" + detail::uuidString());
    fs::create_directories(directory);
    const fs::path file = directory / "widget-drafts.json";
    asio::io_context io;
    auto client = std::make_shared<bench::WidgetClientStub>();
    auto store = std::make_shared<VelmoraWidgetDraftStore>(file, &slowAtomicWrite);
    auto controller = VelmoraWidgetController::create(
        io.get_executor(), {.client = client,
                            .configurationLoaded = true,
                            .navigation = VelmoraWidgetNavigation{true, true},
                            .draftStore = store});
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    std::string text = "Where is my order? ";
    for (auto _ : state) {
        text.push_back(static_cast<char>('a' + samples.size() % 26));
        const auto start = Clock::now();
        controller->updateDraft(text);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // The rest of this turn of the event loop (a finished write's outcome, if any).
        io.restart();
        io.poll();
    }
    controller->close();
    io.restart();
    io.poll();
    const auto stored = VelmoraWidgetDraftStore(file).state(*client);
    if (!stored || stored->text != text) {
        state.SkipWithError("the last text did not reach the file");
    }
    controller->destroy();
    io.restart();
    io.poll();

    std::sort(samples.begin(), samples.end());
    const auto at = [&](double quantile) {
        return samples[std::min(
            samples.size() - 1,
            static_cast<std::size_t>(quantile * static_cast<double>(samples.size())))];
    };
    constexpr double goalMicroseconds = 1000.0;
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["goal_ratio"] = at(0.99) / goalMicroseconds;
    std::error_code ec;
    fs::remove_all(directory, ec);
}
BENCHMARK(BM_DraftUpdateWithSlowDisk)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace
