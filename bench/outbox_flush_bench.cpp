// A flush of N stored messages through the client with the usual JSON file stores (each entry
// marked while it is sent, its removal written with the others later) against the local widget
// service, at 500, 2,000 and 20,000 entries, beside N raw libcurl POSTs on one connection.
// Goals: the bytes the flush writes grow with N, not N squared (`write_bytes` of 2,000 entries at
// most 5 times that of 500), and 20,000 entries take at most 4 times the raw POSTs (`ratio`).
// Counters: `flush_s` and `raw_posts_s`; `write_bytes` (what the process sent to the disk,
// from /proc/self/io, from the flush's start until the client and its stores are gone, so a
// removal written after the flush counts too) and `wchar` (every byte passed to a write);
// `outbox_bytes`, the file's size before the flush.
#include "detail/encoding/uuid.hpp"
#include "local_service_poster.hpp"
#include "velmora/client.hpp"
#include "velmora/client_options.hpp"
#include "velmora/json_coding.hpp"
#include "widget_service.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace velmora;

/// The process's disk counters: bytes sent to the storage layer and bytes passed to writes.
struct WriteCounters {
    std::int64_t writeBytes = 0;
    std::int64_t wchar = 0;
};

WriteCounters writeCounters() {
    WriteCounters counters;
    std::ifstream io("/proc/self/io");
    std::string name;
    std::int64_t value = 0;
    while (io >> name >> value) {
        if (name == "write_bytes:")
            counters.writeBytes = value;
        else if (name == "wchar:")
            counters.wchar = value;
    }
    return counters;
}

/// An outbox file of `count` messages of `session`, written as one file, as a long offline
/// spell leaves it.
void writeOutbox(const fs::path& file, int count, const VelmoraSession& session,
                 const std::string& origin) {
    std::ofstream out(file, std::ios::binary);
    out << '[';
    for (int i = 0; i < count; ++i) {
        const std::string key = "flush-" + std::to_string(i) + "-" + detail::uuidString();
        const std::string body = bench::RawPoster::body(key);
        const VelmoraOutboxEntry entry{.id = key,
                                       .accountScope = "bench",
                                       .sessionId = session.sessionId,
                                       .requestBody = Data(body.begin(), body.end()),
                                       .input = {.text = "How long does delivery take?"},
                                       .createdAt = "2026-01-01T00:00:00Z",
                                       .attempts = 0,
                                       .apiOrigin = origin,
                                       .integrationId = "local-demo"};
        out << (i == 0 ? "" : ",") << encodeJSON(entry);
    }
    out << ']';
}

void BM_OutboxFlushAgainstRawPosts(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    tools::WidgetService service(bench::quietService());
    service.start();
    const fs::path dir = fs::temp_directory_path() / ("velmora-bench-" + detail::uuidString());
    fs::create_directories(dir);
    asio::io_context io;
    auto await = [&](auto operation) {
        auto future = operation(asio::use_future);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            io.run_one();
        return future.get();
    };
    std::chrono::duration<double> flushTime{0};
    std::chrono::duration<double> rawTime{0};
    WriteCounters written;
    std::uintmax_t outboxBytes = 0;
    std::size_t accepted = 0;
    for (auto _ : state) {
        const WriteCounters before = [&] {
            // The executor stays up while the client waits on other threads.
            auto work = asio::make_work_guard(io);
            VelmoraClient client(io.get_executor(),
                                 {.configuration = bench::benchConfiguration(service.origin()),
                                  .stores = VelmoraClientStores::jsonFiles(dir),
                                  .transport = std::make_shared<VelmoraURLSessionTransport>()});
            const auto session = await([&](auto token) {
                return client.startSession(
                    VelmoraSessionStartInput{"Benchmark start", {}, {}, {}, {}, {}, {}}, token);
            });
            writeOutbox(dir / "outbox.json", count, session, service.origin());
            outboxBytes = fs::file_size(dir / "outbox.json");
            const WriteCounters start = writeCounters();
            const auto t0 = std::chrono::steady_clock::now();
            accepted = await([&](auto token) { return client.flushOutbox(token); }).size();
            const auto t1 = std::chrono::steady_clock::now();
            flushTime += t1 - t0;

            bench::RawPoster raw(service.origin() + "/api/widget/v1/sessions/" + session.sessionId +
                                     "/messages?integration=local-demo",
                                 session.sessionToken);
            const auto t2 = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i)
                raw.post();
            rawTime += std::chrono::steady_clock::now() - t2;
            return start;
        }();
        // The client's ending (and the stores' last writes) runs on its executor.
        io.restart();
        io.run();
        const WriteCounters after = writeCounters();
        written.writeBytes += after.writeBytes - before.writeBytes;
        written.wchar += after.wchar - before.wchar;
        state.SetIterationTime(flushTime.count());
    }
    fs::remove_all(dir);
    if (accepted != static_cast<std::size_t>(count))
        state.SkipWithError("the flush did not send every entry");
    const double n = static_cast<double>(state.iterations());
    state.counters["flush_s"] = flushTime.count() / n;
    state.counters["raw_posts_s"] = rawTime.count() / n;
    state.counters["ratio"] = flushTime.count() / rawTime.count();
    state.counters["write_bytes"] = static_cast<double>(written.writeBytes) / n;
    state.counters["wchar"] = static_cast<double>(written.wchar) / n;
    state.counters["outbox_bytes"] = static_cast<double>(outboxBytes);
}

} // namespace

// One flush each: a flush empties the outbox it measures.
BENCHMARK(BM_OutboxFlushAgainstRawPosts)
    ->Arg(500)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
