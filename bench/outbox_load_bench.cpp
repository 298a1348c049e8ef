// The first load of a JSON file outbox of 10,000 and 100,000 entries by a new store object:
// reading, decoding and indexing the file. The time per entry stays flat as the outbox grows
// (`seconds_per_entry`), so a large outbox left by a long offline spell loads in linear time.

#include "velmora/json_file_stores.hpp"

#include "detail/encoding/uuid.hpp"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

velmora::VelmoraOutboxEntry entry(int index) {
    const std::string text = "Message " + std::to_string(index) + ": where is my order?";
    const std::string body = R"({"idempotencyKey":"msg-)" + std::to_string(index) +
                             R"(","startedAt":"2026-01-02T10:00:00Z","text":")" + text + R"("})";
    return {"msg-" + std::to_string(index),
            "account-1",
            "session-1",
            velmora::Data(body.begin(), body.end()),
            {.text = text},
            "2026-01-02T10:00:00Z",
            0};
}

void BM_OutboxFirstLoad(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const fs::path directory =
        fs::temp_directory_path() / ("velmora-bench-" + velmora::detail::uuidString());
    fs::create_directories(directory);
    const fs::path file = directory / "outbox.json";
    {
        std::ofstream out(file, std::ios::binary);
        out << '[';
        for (int i = 0; i < count; ++i) {
            out << (i == 0 ? "" : ",") << velmora::encodeJSON(entry(i));
        }
        out << ']';
    }
    for (auto _ : state) {
        velmora::VelmoraJSONFileOutboxStore outbox(file);
        asio::io_context io;
        auto loaded = asio::co_spawn(io, outbox.load(), asio::use_future);
        io.run();
        benchmark::DoNotOptimize(loaded.get().size());
    }
    // Wall time per entry: the work runs on the store's own thread.
    state.counters["seconds_per_entry"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(file));
    fs::remove_all(directory);
}

BENCHMARK(BM_OutboxFirstLoad)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
