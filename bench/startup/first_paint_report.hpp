#pragma once

// What the start benchmark's children share: the line they write when a widget has painted its
// first frame, and the one with the number of threads they run.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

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

/// Writes "threads N" to the standard output: the threads the process runs now. Read with
/// plain calls: a stream would build the C++ locale, which the measured start does not.
inline void reportThreads() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string status;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        status.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    const auto at = status.find("\nThreads:");
    if (at == std::string::npos)
        return;
    const auto begin = status.find_first_not_of(" \t", at + 9);
    const auto end = status.find('\n', begin);
    if (begin == std::string::npos || end == std::string::npos)
        return;
    const std::string out = "threads " + status.substr(begin, end - begin) + "\n";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, out.data(), out.size());
}

} // namespace velmora::bench
