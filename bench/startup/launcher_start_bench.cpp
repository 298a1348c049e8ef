// Cold start of the widget application to its launcher's first paint, and its peak memory with
// the launcher alone, each beside a bare Qt window's (the floor), measured in the same run.
// Goals: both at most 2x the floor.
//
// Each iteration starts two programs built beside this one, in turn: the floor
// (`velmora_start_bare_window`, a bare window of the same size) and the application's start
// (`velmora_start_widget_app`). Each writes a line once its first frame is painted; the time is
// from starting the process to that line, its start-up and dynamic loading included. The
// memory is the process's peak resident set over its whole life, from the kernel's accounting
// of the reaped child (the application's child stays until the service's design has arrived).
// Counters: the medians of each, their ratios and the goal. Offscreen unless a platform is set.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kGoalRatio = 2.0;

struct ChildRun {
    double firstPaintMs = 0;
    double peakMiB = 0;
};

std::filesystem::path besideThisProgram(const char* name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

/// Starts `program`, waits for its line and reaps it; nothing when it could not start, wrote no
/// line or failed.
std::optional<ChildRun> runChild(const std::filesystem::path& program) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    // Qt's notes about the offscreen platform would bury the table.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = program.string();
    std::vector<char*> arguments{const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned =
        posix_spawn(&child, path.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return std::nullopt;
    }
    char buffer[16];
    const auto got = ::read(pipeEnds[0], buffer, sizeof buffer);
    const auto painted = std::chrono::steady_clock::now();
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || got <= 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return ChildRun{std::chrono::duration<double, std::milli>(painted - start).count(),
                    static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_LauncherFirstPaintBesideABareWindow(benchmark::State& state) {
    const auto bare = besideThisProgram("velmora_start_bare_window");
    const auto app = besideThisProgram("velmora_start_widget_app");
    // Loaded once, so that no run pays for the first read of the libraries from disk.
    if (!runChild(bare) || !runChild(app)) {
        state.SkipWithError("a start program failed");
        return;
    }
    std::vector<double> bareMs, appMs, bareMiB, appMiB, timeRatios, memoryRatios;
    for (auto _ : state) {
        const auto floor = runChild(bare);
        const auto measured = runChild(app);
        if (!floor || !measured) {
            state.SkipWithError("a start program failed");
            return;
        }
        state.SetIterationTime(measured->firstPaintMs / 1000.0);
        bareMs.push_back(floor->firstPaintMs);
        appMs.push_back(measured->firstPaintMs);
        bareMiB.push_back(floor->peakMiB);
        appMiB.push_back(measured->peakMiB);
        timeRatios.push_back(measured->firstPaintMs / floor->firstPaintMs);
        memoryRatios.push_back(measured->peakMiB / floor->peakMiB);
    }
    state.counters["floor_ms"] = median(bareMs);
    state.counters["first_paint_ms"] = median(appMs);
    state.counters["time_ratio"] = median(timeRatios);
    state.counters["floor_peak_MiB"] = median(bareMiB);
    state.counters["peak_MiB"] = median(appMiB);
    state.counters["memory_ratio"] = median(memoryRatios);
    state.counters["goal_ratio"] = kGoalRatio;
}
BENCHMARK(BM_LauncherFirstPaintBesideABareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
