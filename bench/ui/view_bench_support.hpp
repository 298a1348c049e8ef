#pragma once

// What the view benchmarks share: counting paints, showing a widget as the transcript would,
// timing, reading the process's memory and the offscreen main.

#include <QObject>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <utility>

class QEvent;

namespace velmora::bench {

/// Counts the paint events a widget receives.
class PaintWatch final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// A transcript-sized scroll area (380 by 700, no horizontal scroll bar) and a watch on paints.
struct ShownWidget {
    QScrollArea area;
    PaintWatch watch;

    ShownWidget();
    /// Watches `watched` (the content when null), puts `content` in the area and shows it.
    void show(std::unique_ptr<QWidget> content, QWidget* watched = nullptr);
};

/// Runs the event loop until `watch` saw a paint after `seen` paints; false after ten minutes.
bool paintedAfter(const PaintWatch& watch, int seen = 0);

double millisecondsSince(std::chrono::steady_clock::time_point start);

/// The process's resident memory now and at its peak, in MiB.
std::pair<double, double> residentMemory();

/// Reports the mean first draw of `totalMs` over the iterations beside its goal.
void reportFirstDraw(benchmark::State& state, double totalMs, double goalMs);

/// The main of a view benchmark: offscreen unless a platform is set, with a QApplication,
/// `registerAll` called once it exists.
int runViewBenchmarks(int argc, char** argv, void (*registerAll)() = nullptr);

} // namespace velmora::bench
