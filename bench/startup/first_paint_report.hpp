#pragma once

// What the start benchmark's children share: the line they write when a widget has painted its
// first frame, and the one with the number of threads they run.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace velmora::bench {

/// Writes "painted" to the standard output once `widget` has finished its first paint, then
/// calls `afterwards` (by default: quits the event loop).
class FirstPaintReport final : public QObject {
public:
    explicit FirstPaintReport(QWidget& widget, std::function<void()> afterwards = nullptr)
        : afterwards_(std::move(afterwards)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || reported_)
            return QObject::eventFilter(watched, event);
        reported_ = true;
        // The paint itself first; the line goes out once it is done.
        QTimer::singleShot(0, this, [this] {
            static constexpr char line[] = "painted\n";
            [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, line, sizeof line - 1);
            if (afterwards_)
                afterwards_();
            else
                QCoreApplication::quit();
        });
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> afterwards_;
    bool reported_ = false;
};

/// Writes "threads N" to the standard output: the threads the process runs now.
inline void reportThreads() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) {
            const std::string out =
                "threads " + line.substr(line.find_first_not_of(" \t", 8)) + "\n";
            [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, out.data(), out.size());
            return;
        }
    }
}

} // namespace velmora::bench
