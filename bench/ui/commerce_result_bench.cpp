// A message carrying an order list of 5 and of 5,000 orders (about 930 KB of JSON), in a message
// row inside a transcript-sized scroll area:
// - the first draw: from building the row to the end of the event-loop pass that painted its
//   commerce result (goal: 100 ms at 5,000 orders);
// - memory: the growth of the resident memory while each row is alive and drawn, and how much
//   more 5,000 orders take than 5 (goal: at most 50 MiB more).
#include "views/commerce/commerce_message_view.hpp"
#include "views/transcript/message_row.hpp"

#include "fixtures.hpp"
#include "view_bench_support.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <malloc.h>
#include <string>

namespace velmora {
namespace {

/// An order list of `count` orders, each with its number, date, total and statuses.
std::string orderList(int count) {
    static const char* financial[] = {"paid", "pending", "refunded", "partially_refunded"};
    static const char* fulfillment[] = {"fulfilled", "unfulfilled", "in_progress", "partial"};
    std::string orders;
    orders.reserve(static_cast<std::size_t>(count) * 200);
    for (int i = 0; i < count; ++i) {
        const auto day = std::to_string(10 + i % 18);
        orders +=
            std::string(i ? "," : "") + R"({"reference":"gid-order-)" + std::to_string(500000 + i) +
            R"(","displayNumber":"#)" + std::to_string(1000 + i) + R"(","createdAt":"2024-03-)" +
            day + R"(T10:15:00Z","total":{"amount":")" + std::to_string(10 + i % 900) + "." +
            std::to_string(10 + i % 90) + R"(","currencyCode":"EUR"},"financialStatus":")" +
            financial[i % 4] + R"(","fulfillmentStatus":")" + fulfillment[(i / 4) % 4] + R"("})";
    }
    return R"({"kind":"order_collection","collection":{"source":{"storeDisplayName":"Harbour Shop"},)"
           R"("orders":[)" +
           orders + "]}}";
}

/// A row with the commerce result in a scroll area, shown and run until its result was painted.
struct DrawnRow {
    bench::ShownWidget shown;
    bool painted = false;

    DrawnRow(const VelmoraMessage& message, const VelmoraWidgetExperience& experience,
             const std::shared_ptr<VelmoraPlatformSettings>& settings) {
        auto row = std::make_unique<detail::MessageRowView>(
            message, experience.appearance, experience.copy, nullptr, "en", false, settings);
        auto* commerce = row->findChild<detail::VelmoraCommerceMessageView*>();
        shown.show(std::move(row), commerce);
        painted = bench::paintedAfter(shown.watch);
    }
};

VelmoraMessage orderMessage(int count) {
    auto message = fixtures::message("c1", "inbound", "ai", "Here are your orders.");
    message.commerceResult = decodeJSON<JSONValue>(orderList(count));
    return message;
}

void BM_CommerceResultFirstDraw(benchmark::State& state) {
    const auto experience = fixtures::experience("en");
    auto settings = std::make_shared<VelmoraFixedPlatformSettings>();
    const auto message = orderMessage(static_cast<int>(state.range(0)));
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DrawnRow drawn(message, experience, settings);
        const double ms = bench::millisecondsSince(start);
        if (!drawn.painted)
            state.SkipWithError("the commerce result was never painted");
        state.SetIterationTime(ms / 1000);
        totalMs += ms;
    }
    bench::reportFirstDraw(state, totalMs, 100);
}
BENCHMARK(BM_CommerceResultFirstDraw)
    ->Arg(5)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CommerceResultMemory(benchmark::State& state) {
    const auto experience = fixtures::experience("en");
    auto settings = std::make_shared<VelmoraFixedPlatformSettings>();
    const auto small = orderMessage(5);
    const auto large = orderMessage(5000);
    const auto growth = [&](const VelmoraMessage& message) {
        malloc_trim(0);
        const double before = bench::residentMemory().first;
        double grown = 0;
        {
            DrawnRow drawn(message, experience, settings);
            grown = bench::residentMemory().first - before;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return grown;
    };
    double smallMiB = 0;
    double largeMiB = 0;
    for (auto _ : state) {
        smallMiB = growth(small);
        largeMiB = growth(large);
    }
    state.counters["growth_5_orders_MiB"] = smallMiB;
    state.counters["growth_5000_orders_MiB"] = largeMiB;
    state.counters["difference_MiB"] = largeMiB - smallMiB;
    state.counters["goal_difference_MiB"] = 50;
}
BENCHMARK(BM_CommerceResultMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
