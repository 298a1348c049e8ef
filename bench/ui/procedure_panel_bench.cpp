// A procedure step in the whole widget panel, offscreen, from building the panel (380 by 760, on
// its messages screen, the conversation arriving through the controller) to the end of the
// event-loop pass that first painted the step's choices:
// - the floor: an ordinary card of three short choices;
// - 20,000 choices, a quarter of whose labels wrap at the panel's width.
// Both run in every iteration; the goal is at most 100 ms above the floor for the 20,000 choices.
#include "views/procedures/procedure_choice_list.hpp"

#include "fixtures.hpp"
#include "panel_scene.hpp"
#include "velmora/json_coding.hpp"
#include "view_bench_support.hpp"

#include <QApplication>
#include <QEvent>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace velmora {
namespace {

std::string ordinaryStep() {
    return R"({"procedureId":"book-visit","runId":"wr_1","phase":"collecting",)"
           R"("localizedTitle":"What can we help with?","localizedPrompt":"Pick one.",)"
           R"("choices":[{"value":"repair","label":"Repair"},{"value":"fitting","label":)"
           R"("Fitting"},{"value":"return","label":"Return"}]})";
}

VelmoraSnapshot snapshotWith(const std::string& step) {
    VelmoraSnapshot snapshot;
    snapshot.sessionId = "s_1";
    snapshot.conversationId = "conv_1";
    snapshot.messages.push_back(
        fixtures::message("m1", "outbound", "customer", "Where can I bring my bike?"));
    snapshot.procedureAction = decodeJSON<JSONValue>(step);
    return snapshot;
}

/// Counts the paints of every choice list in the application.
class ChoicePaints final : public QObject {
public:
    int paints = 0;
    ChoicePaints() { qApp->installEventFilter(this); }
    ~ChoicePaints() override { qApp->removeEventFilter(this); }
    ChoicePaints(const ChoicePaints&) = delete;
    ChoicePaints& operator=(const ChoicePaints&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint &&
            qobject_cast<detail::ProcedureChoiceListView*>(watched))
            ++paints;
        return false;
    }
};

/// The widget panel on its messages screen over a client whose events carry `snapshot`, built
/// and shown without waiting for anything.
class Panel final {
public:
    explicit Panel(const VelmoraSnapshot& snapshot) {
        auto client = std::make_shared<gallery::SceneClient>();
        client->script = {event::snapshot{snapshot}};
        const VelmoraWidgetNavigation navigation{true, true};
        controller_ = VelmoraWidgetController::create(
            context_.get_executor(),
            {.client = client,
             .configurationLoaded = true,
             .navigation = navigation,
             .preparedState = VelmoraWidgetPreparedState(navigation, std::nullopt, "Acme"),
             .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        controller_->prepareNavigation(navigation);
        controller_->setScreen(VelmoraWidgetViewMode::messages);
        VelmoraPlatformSettingsValues values;
        values.reduceMotion = true;
        view_ = std::make_unique<VelmoraWidgetView>(
            controller_, fixtures::experience("en"),
            std::make_shared<VelmoraFixedPlatformSettings>(values));
        view_->resize(380, 760);
        view_->show();
        controller_->mount();
    }
    ~Panel() {
        view_.reset();
        const std::weak_ptr<VelmoraWidgetController> weak = controller_;
        controller_->destroy();
        controller_.reset();
        for (int turn = 0; turn < 1000 && !weak.expired(); ++turn)
            QCoreApplication::processEvents();
    }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

private:
    VelmoraQtExecutionContext context_;
    std::shared_ptr<VelmoraWidgetController> controller_;
    std::unique_ptr<VelmoraWidgetView> view_;
};

/// Milliseconds from building a panel whose conversation holds `snapshot` to the end of the
/// event-loop pass that first painted its choices; negative when they were never painted.
double firstChoicePaint(const VelmoraSnapshot& snapshot) {
    ChoicePaints watch;
    const auto start = std::chrono::steady_clock::now();
    auto panel = std::make_unique<Panel>(snapshot);
    QElapsedTimer deadline;
    deadline.start();
    while (watch.paints == 0 && deadline.elapsed() < 600'000)
        QCoreApplication::processEvents();
    const double ms = bench::millisecondsSince(start);
    panel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return watch.paints > 0 ? ms : -1;
}

void BM_ProcedurePanelFirstDraw(benchmark::State& state) {
    const auto ordinary = snapshotWith(ordinaryStep());
    const auto many = snapshotWith(fixtures::manyChoicesStep(20000));
    firstChoicePaint(ordinary); // fonts, styles and Qt's caches come once per process
    double ordinaryMs = 0;
    double manyMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const double floor = firstChoicePaint(ordinary);
        const double measured = firstChoicePaint(many);
        if (floor < 0 || measured < 0)
            state.SkipWithError("the choices were never painted");
        ordinaryMs += floor;
        manyMs += measured;
        ++runs;
        state.SetIterationTime(measured / 1000);
    }
    if (runs == 0)
        return;
    state.counters["ordinary_ms"] = ordinaryMs / runs;
    state.counters["choices_20000_ms"] = manyMs / runs;
    state.counters["above_ordinary_ms"] = (manyMs - ordinaryMs) / runs;
    state.counters["goal_above_ordinary_ms"] = 100;
}
BENCHMARK(BM_ProcedurePanelFirstDraw)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
