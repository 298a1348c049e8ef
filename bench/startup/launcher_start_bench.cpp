// What the widget costs a host's start, each figure beside floors measured in the same run.
//
// `BM_LauncherFirstPaintBesideABareWindow`: the widget application's cold start, with its
// in-process service, to its launcher's first paint and its peak memory with the launcher alone,
// beside a bare Qt window's (the floor). Goal: both at most 2x the floor.
//
// `BM_HostLauncherBesideFloors`: a host window with the launcher and the service's design
// loading, against the service running in another process (as a host's always is), beside two
// floors: a bare window, and a bare window that makes one request through libcurl to the same
// service and paints once it is answered (the network's floor). Also the same host with the
// widget opened, to its first screen painted. Goals: the launcher at most 1.5x the bare window in
// time to first paint and in peak memory; the opened widget at most 2x the bare window's memory;
// next, the launcher at most 1.25x the network's floor.
//
// Each program is built beside this one and started in turn in every iteration. Each writes a
// line once its first frame is painted; the time is from starting the process to that line, its
// start-up and dynamic loading included. The memory is the process's peak resident set over its
// whole life, from the kernel's accounting of the reaped child (the host's child stays until the
// service's design has arrived). The threads are those the host runs once its design is in (or
// its widget's first screen painted). Counters: the medians of each, their ratios and the goals.
// Offscreen unless a platform is set.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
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

struct ChildRun {
    double firstPaintMs = 0;
    double peakMiB = 0;
    /// From the child's "threads N" line; 0 when it wrote none.
    double threads = 0;
};

std::filesystem::path besideThisProgram(const char* name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

/// `program` with `arguments`, its standard output to a new pipe whose reading end is returned
/// in `output`, its standard error dropped (Qt's notes about the offscreen platform would bury
/// the table). Nothing when it could not start.
std::optional<pid_t> spawnChild(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments, int& output) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = program.string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return std::nullopt;
    }
    output = pipeEnds[0];
    return child;
}

/// Starts `program`, times its first line, reads the rest and reaps it; nothing when it could
/// not start, wrote no line or failed.
std::optional<ChildRun> runChild(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments = {}) {
    const auto start = std::chrono::steady_clock::now();
    int output = -1;
    const auto child = spawnChild(program, arguments, output);
    if (!child)
        return std::nullopt;
    std::string text;
    char buffer[256];
    std::optional<std::chrono::steady_clock::time_point> painted;
    for (;;) {
        const auto got = ::read(output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        if (!painted)
            painted = std::chrono::steady_clock::now();
        if (text.size() < 4096)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output);
    int status = 0;
    rusage usage{};
    if (::wait4(*child, &status, 0, &usage) != *child || !painted || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    ChildRun run{std::chrono::duration<double, std::milli>(*painted - start).count(),
                 static_cast<double>(usage.ru_maxrss) / 1024.0};
    if (const auto at = text.find("threads "); at != std::string::npos)
        run.threads = std::atof(text.c_str() + at + 8);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// The local widget service in a process of its own, for as long as this lives.
class ServiceProcess {
public:
    ServiceProcess() {
        const auto child = spawnChild(VELMORA_START_SERVICE_PROGRAM, {"--port", "0"}, output_);
        if (!child)
            return;
        pid_ = *child;
        // "listening on ORIGIN" once it accepts connections.
        std::string line;
        char c = 0;
        while (line.size() < 512 && ::read(output_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        constexpr std::string_view prefix = "listening on ";
        if (line.rfind(prefix, 0) == 0)
            origin_ = line.substr(prefix.size());
    }
    ~ServiceProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGINT);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    /// Empty when the service did not start.
    const std::string& origin() const { return origin_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string origin_;
};

/// The medians of one program's runs.
struct Figures {
    std::vector<double> ms, miB, threads;
    void add(const ChildRun& run) {
        ms.push_back(run.firstPaintMs);
        miB.push_back(run.peakMiB);
        threads.push_back(run.threads);
    }
};

void BM_LauncherFirstPaintBesideABareWindow(benchmark::State& state) {
    constexpr double kGoalRatio = 2.0;
    const auto bare = besideThisProgram("velmora_start_bare_window");
    const auto app = besideThisProgram("velmora_start_widget_app");
    // Loaded once, so that no run pays for the first read of the libraries from disk.
    if (!runChild(bare) || !runChild(app)) {
        state.SkipWithError("a start program failed");
        return;
    }
    Figures floor, measured;
    std::vector<double> timeRatios, memoryRatios;
    for (auto _ : state) {
        const auto floorRun = runChild(bare);
        const auto run = runChild(app);
        if (!floorRun || !run) {
            state.SkipWithError("a start program failed");
            return;
        }
        state.SetIterationTime(run->firstPaintMs / 1000.0);
        floor.add(*floorRun);
        measured.add(*run);
        timeRatios.push_back(run->firstPaintMs / floorRun->firstPaintMs);
        memoryRatios.push_back(run->peakMiB / floorRun->peakMiB);
    }
    state.counters["floor_ms"] = median(floor.ms);
    state.counters["first_paint_ms"] = median(measured.ms);
    state.counters["time_ratio"] = median(timeRatios);
    state.counters["floor_peak_MiB"] = median(floor.miB);
    state.counters["peak_MiB"] = median(measured.miB);
    state.counters["memory_ratio"] = median(memoryRatios);
    state.counters["threads"] = median(measured.threads);
    state.counters["goal_ratio"] = kGoalRatio;
}
BENCHMARK(BM_LauncherFirstPaintBesideABareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

void BM_HostLauncherBesideFloors(benchmark::State& state) {
    const ServiceProcess service;
    if (service.origin().empty()) {
        state.SkipWithError("the service did not start");
        return;
    }
    const std::vector<std::string> origin{service.origin()};
    const std::vector<std::string> originOpened{service.origin(), "--open"};
    const auto bare = besideThisProgram("velmora_start_bare_window");
    const auto network = besideThisProgram("velmora_start_network_floor");
    const auto host = besideThisProgram("velmora_start_host_window");
    if (!runChild(bare) || !runChild(network, origin) || !runChild(host, originOpened)) {
        state.SkipWithError("a start program failed");
        return;
    }
    Figures bareFigures, networkFigures, hostFigures, openedFigures;
    std::vector<double> timeRatios, memoryRatios, networkTimeRatios, networkMemoryRatios,
        openedMemoryRatios;
    for (auto _ : state) {
        const auto bareRun = runChild(bare);
        const auto networkRun = runChild(network, origin);
        const auto hostRun = runChild(host, origin);
        const auto openedRun = runChild(host, originOpened);
        if (!bareRun || !networkRun || !hostRun || !openedRun) {
            state.SkipWithError("a start program failed");
            return;
        }
        state.SetIterationTime(hostRun->firstPaintMs / 1000.0);
        bareFigures.add(*bareRun);
        networkFigures.add(*networkRun);
        hostFigures.add(*hostRun);
        openedFigures.add(*openedRun);
        timeRatios.push_back(hostRun->firstPaintMs / bareRun->firstPaintMs);
        memoryRatios.push_back(hostRun->peakMiB / bareRun->peakMiB);
        networkTimeRatios.push_back(hostRun->firstPaintMs / networkRun->firstPaintMs);
        networkMemoryRatios.push_back(hostRun->peakMiB / networkRun->peakMiB);
        openedMemoryRatios.push_back(openedRun->peakMiB / bareRun->peakMiB);
    }
    state.counters["bare_ms"] = median(bareFigures.ms);
    state.counters["network_floor_ms"] = median(networkFigures.ms);
    state.counters["first_paint_ms"] = median(hostFigures.ms);
    state.counters["bare_peak_MiB"] = median(bareFigures.miB);
    state.counters["network_floor_peak_MiB"] = median(networkFigures.miB);
    state.counters["peak_MiB"] = median(hostFigures.miB);
    state.counters["opened_peak_MiB"] = median(openedFigures.miB);
    state.counters["threads"] = median(hostFigures.threads);
    state.counters["opened_threads"] = median(openedFigures.threads);
    state.counters["time_ratio"] = median(timeRatios);
    state.counters["memory_ratio"] = median(memoryRatios);
    state.counters["goal_ratio"] = 1.5;
    state.counters["opened_memory_ratio"] = median(openedMemoryRatios);
    state.counters["opened_goal_ratio"] = 2.0;
    state.counters["network_time_ratio"] = median(networkTimeRatios);
    state.counters["network_memory_ratio"] = median(networkMemoryRatios);
    state.counters["network_goal_ratio"] = 1.25;
}
BENCHMARK(BM_HostLauncherBesideFloors)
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
