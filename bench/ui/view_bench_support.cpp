/*
 * Provides the view benchmarks' shared tools: a paint-counting event filter, a scroll area that
 * shows content, a wait for the next paint, timing and memory readings, and the benchmark main. A
 * benchmark shows content through ShownWidget, notes watch.paints, then calls paintedAfter to run
 * events until a newer paint arrives.
 */
#include "view_bench_support.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <fstream>
#include <string>

namespace velmora::bench {

bool PaintWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint)
        ++paints;
    // The base filter returns false, so the paint still reaches the widget.
    return QObject::eventFilter(watched, event);
}

ShownWidget::ShownWidget() {
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(380, 700);
}

void ShownWidget::show(std::unique_ptr<QWidget> content, QWidget* watched) {
    (watched ? watched : content.get())->installEventFilter(&watch);
    area.setWidget(content.release());
    area.show();
}

bool paintedAfter(const PaintWatch& watch, int seen) {
    QElapsedTimer deadline;
    deadline.start();
    // 600'000 ms is ten minutes; with seen at 3 the loop ends at the fourth paint.
    while (watch.paints <= seen && deadline.elapsed() < 600'000)
        QCoreApplication::processEvents();
    return watch.paints > seen;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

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

void reportFirstDraw(benchmark::State& state, double totalMs, double goalMs) {
    // For 500 ms over 10 iterations the mean is 50 ms; a ratio above 1 misses the goal.
    const double meanMs = totalMs / static_cast<double>(state.iterations());
    state.counters["first_draw_ms"] = meanMs;
    state.counters["goal_ms"] = goalMs;
    state.counters["ratio_to_goal"] = meanMs / goalMs;
}

int runViewBenchmarks(int argc, char** argv, void (*registerAll)()) {
    // A platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (registerAll)
        registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace velmora::bench
