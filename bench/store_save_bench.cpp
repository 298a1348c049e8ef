// One save of the JSON file outbox at 1, 100, 1,000 and 10,000 entries, beside writing and
// syncing a plain file of the same size: `save_to_fsync` shows what the store adds to the
// unavoidable fsync (encoding, the temporary file, the rename and the directory sync).
// `floor_to_fsync` is the same ratio for a bare atomic replace of the same bytes: the least any
// crash-safe save costs; `save_to_floor` divides the save by that floor (goal: 1.3 at most).
//
// And the removal of an accepted entry, oldest first as a flush removes them, at 5,000 and
// 20,000 entries: its cost must not grow with the outbox. What is timed is what the remover
// waits for: the removal is queued on the store's thread, whose table removes an entry without
// touching the others, and the file is written later, once for many removals.

#include "disk_floor.hpp"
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
using Clock = std::chrono::steady_clock;

void run(asio::io_context& io, asio::awaitable<void> operation) {
    auto future = asio::co_spawn(io, std::move(operation), asio::use_future);
    io.restart();
    io.run();
    future.get();
}

/// A message of typical size: its canonical request body and its input.
velmora::VelmoraOutboxEntry entry(int index) {
    const std::string text = "Message " + std::to_string(index) +
                             ": my order has not arrived yet, could you check where it is?";
    const std::string body = R"({"idempotencyKey":"msg-)" + std::to_string(index) +
                             R"(","startedAt":"2026-01-02T10:00:00Z","text":")" + text +
                             R"(","timeZone":"Europe/Paris"})";
    return {"msg-" + std::to_string(index),
            "account-1",
            "session-1",
            velmora::Data(body.begin(), body.end()),
            {.text = text, .timeZone = "Europe/Paris"},
            "2026-01-02T10:00:00Z",
            0};
}

/// An outbox file of `count` entries, written at once.
void writeOutbox(const fs::path& directory, const fs::path& file, int count) {
    fs::create_directories(directory);
    std::ofstream out(file, std::ios::binary);
    out << '[';
    for (int i = 0; i < count; ++i) {
        out << (i == 0 ? "" : ",") << velmora::encodeJSON(entry(i));
    }
    out << ']';
}

void BM_OutboxSave(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const fs::path directory =
        fs::temp_directory_path() / ("velmora-bench-" + velmora::detail::uuidString());
    const fs::path file = directory / "outbox.json";
    // The entries but the last as a store writes them; saving the last writes the file again.
    writeOutbox(directory, file, count - 1);
    {
        asio::io_context io;
        velmora::VelmoraJSONFileOutboxStore outbox(file);
        run(io, outbox.save(entry(count - 1)));
        const auto size = fs::file_size(file);
        const std::string plain(size, 'x');
        // Saving an entry again replaces it in place, so every save writes `count` entries.
        const auto saved = entry(count - 1);

        Clock::duration storeTime{};
        Clock::duration plainTime{};
        Clock::duration floorTime{};
        for (auto _ : state) {
            const auto start = Clock::now();
            run(io, outbox.save(saved));
            const auto stored = Clock::now();
            velmora::bench::writeAndSync(directory / "plain", plain);
            const auto synced = Clock::now();
            velmora::bench::replaceAtomically(directory / "floor", plain);
            const auto replaced = Clock::now();
            storeTime += stored - start;
            plainTime += synced - stored;
            floorTime += replaced - synced;
            state.SetIterationTime(std::chrono::duration<double>(stored - start).count());
        }
        const double iterations = static_cast<double>(state.iterations());
        state.counters["file_bytes"] = static_cast<double>(size);
        state.counters["plain_fsync_us"] =
            std::chrono::duration<double, std::micro>(plainTime).count() / iterations;
        const double plainSeconds = std::chrono::duration<double>(plainTime).count();
        state.counters["save_to_fsync"] =
            std::chrono::duration<double>(storeTime).count() / plainSeconds;
        state.counters["floor_to_fsync"] =
            std::chrono::duration<double>(floorTime).count() / plainSeconds;
        state.counters["save_to_floor"] = std::chrono::duration<double>(storeTime).count() /
                                          std::chrono::duration<double>(floorTime).count();
    }
    fs::remove_all(directory);
}

BENCHMARK(BM_OutboxSave)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_OutboxRemoveAccepted(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const fs::path directory =
        fs::temp_directory_path() / ("velmora-bench-" + velmora::detail::uuidString());
    const fs::path file = directory / "outbox.json";
    writeOutbox(directory, file, count);
    {
        asio::io_context io;
        velmora::VelmoraJSONFileOutboxStore outbox(file);
        auto loaded = asio::co_spawn(io, outbox.load(), asio::use_future);
        io.run();
        benchmark::DoNotOptimize(loaded.get().size());
        int next = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            run(io, outbox.removeAccepted("msg-" + std::to_string(next++)));
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    fs::remove_all(directory);
}

// Fewer removals than a deferred write's delay would hold at the slowest (when removals waited
// for the table's work), so that no write of the file falls among the timed removals.
BENCHMARK(BM_OutboxRemoveAccepted)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
