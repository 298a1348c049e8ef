// Memory of a procedure card whose step offers 10, 500, 5,000 and 20,000 choices, one button
// each (20,000 short choices fit in a response of under a megabyte). What the card costs grows
// in proportion to its choices: goal, at most 100 MiB above the 10-choice card at 5,000 and at
// 20,000.
//
// The process's peak only grows, so the sizes run in increasing order and each reports the
// growth of the resident memory while its card is alive, measured from just before it was
// built. Run one size alone (--benchmark_filter=ProcedureCardMemory/20000) for that size's own
// process peak.
#include "views/procedures/procedure_card_view.hpp"

#include "../widget_client_stub.hpp"
#include "fixtures.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/ui/widget_draft_store.hpp"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

namespace velmora {
namespace {

/// The process's resident memory now and at its peak, in MiB.
std::pair<double, double> residentMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    double now = 0;
    double peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            now = std::stod(line.substr(6)) / 1024;
        else if (line.rfind("VmHWM:", 0) == 0)
            peak = std::stod(line.substr(6)) / 1024;
    }
    return {now, peak};
}

VelmoraProcedureCard choiceCard(std::size_t count) {
    VelmoraProcedureCard card;
    card.procedureId = "book-visit";
    card.runId = "wr_1";
    card.runUpdatedAt = "2026-03-01T10:00:00Z";
    card.phase = "collecting";
    card.title = "Which branch?";
    card.prompt = "Pick the branch you would like to visit.";
    card.stepId = "branch";
    card.choices.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        card.choices.push_back({"branch-" + std::to_string(i), "Branch " + std::to_string(i)});
    return card;
}

void BM_ProcedureCardMemory(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto experience = fixtures::experience("en");
    boost::asio::io_context io;
    const auto directory = std::filesystem::temp_directory_path() / "velmora-card-bench";
    auto controller = VelmoraWidgetController::create(
        io.get_executor(), {.client = std::make_shared<bench::WidgetClientStub>(),
                            .configurationLoaded = true,
                            .navigation = VelmoraWidgetNavigation{true, true},
                            .draftStore = std::make_shared<VelmoraWidgetDraftStore>(
                                directory / "widget-drafts.json")});
    const detail::ProcedureViewContext context{controller, &experience};
    double growth = 0;
    double peak = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = residentMemory().first;
        {
            detail::ProcedureCardView view(choiceCard(count), context);
            benchmark::DoNotOptimize(view.card().choices.size());
            const auto [now, top] = residentMemory();
            growth = now - before;
            peak = top;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rss_growth_MiB"] = growth;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["goal_growth_MiB"] = 100;
    state.SetLabel("growth while the card is alive; sizes run in increasing order");
    controller->destroy();
    io.restart();
    io.poll();
}
BENCHMARK(BM_ProcedureCardMemory)
    ->Arg(10)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
