// A procedure card whose step offers 10, 500, 5,000 and 20,000 choices (20,000 short choices fit
// in a response of under a megabyte):
// - the first draw: from building the card in a transcript-sized scroll area to the end of the
//   event-loop pass that painted it (goal: 100 ms at 20,000 choices);
// - the next step: the same choices again in a new card, as every snapshot brings, until the
//   card is painted again, and then the card's destruction with the events it posted;
// - memory: what the card costs grows in proportion to its choices: goal, at most 100 MiB above
//   the 10-choice card at 5,000 and at 20,000.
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
#include "view_bench_support.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

namespace velmora {
namespace {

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

/// A controller over a stub client that the card sends its actions to.
struct CardContext {
    VelmoraWidgetExperience experience = fixtures::experience("en");
    boost::asio::io_context io;
    std::shared_ptr<VelmoraWidgetController> controller = VelmoraWidgetController::create(
        io.get_executor(), {.client = std::make_shared<bench::WidgetClientStub>(),
                            .configurationLoaded = true,
                            .navigation = VelmoraWidgetNavigation{true, true},
                            .draftStore = std::make_shared<VelmoraWidgetDraftStore>(
                                std::filesystem::temp_directory_path() / "velmora-card-bench" /
                                "widget-drafts.json")});
    detail::ProcedureViewContext context{controller, &experience};

    ~CardContext() {
        controller->destroy();
        io.restart();
        io.poll();
    }
};

/// The card in a transcript-sized scroll area.
struct ShownCard : bench::ShownWidget {
    detail::ProcedureCardView* card = nullptr;

    ShownCard(VelmoraProcedureCard step, const detail::ProcedureViewContext& context) {
        auto view = std::make_unique<detail::ProcedureCardView>(std::move(step), context);
        card = view.get();
        show(std::move(view));
    }
};

void BM_ProcedureCardFirstDraw(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    CardContext context;
    const auto step = choiceCard(count);
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            ShownCard shown(step, context.context);
            if (!bench::paintedAfter(shown.watch, 0))
                state.SkipWithError("the card was never painted");
            const double ms = bench::millisecondsSince(start);
            state.SetIterationTime(ms / 1000);
            totalMs += ms;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bench::reportFirstDraw(state, totalMs, 100);
}
BENCHMARK(BM_ProcedureCardFirstDraw)
    ->Arg(10)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ProcedureCardNextStep(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    CardContext context;
    const auto step = choiceCard(count);
    double redrawMs = 0;
    double teardownMs = 0;
    for (auto _ : state) {
        ShownCard shown(step, context.context);
        if (!bench::paintedAfter(shown.watch, 0))
            state.SkipWithError("the card was never painted");
        const auto start = std::chrono::steady_clock::now();
        shown.card->setCard(step, context.context);
        if (!bench::paintedAfter(shown.watch, shown.watch.paints))
            state.SkipWithError("the card was never painted again");
        redrawMs = bench::millisecondsSince(start);
        state.SetIterationTime(redrawMs / 1000);
        const auto destroyed = std::chrono::steady_clock::now();
        std::unique_ptr<QWidget>(shown.area.takeWidget()).reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        teardownMs = bench::millisecondsSince(destroyed);
    }
    state.counters["redraw_ms"] = redrawMs;
    state.counters["teardown_ms"] = teardownMs;
}
BENCHMARK(BM_ProcedureCardNextStep)
    ->Arg(10)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
        const double before = bench::residentMemory().first;
        {
            detail::ProcedureCardView view(choiceCard(count), context);
            benchmark::DoNotOptimize(view.card().choices.size());
            const auto [now, top] = bench::residentMemory();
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
