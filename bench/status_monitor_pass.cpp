// One pass of the status monitor over 10, 50 and 200 registered servers, each with its fake game
// server running from an installation of its own (the executables are hard links to one copy): one
// process snapshot, then detection (process match, start-up line in the server log) and the version
// read of every server; and, apart, what the process snapshot alone costs and what a plain C read of
// the same /proc files costs, the floor a pass is held against.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "fake_fleet.hpp"
#include "ipc/events.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "runtime/app_state.hpp"
#include "services/server_status_service.hpp"

namespace {

namespace fs = std::filesystem;

std::string tracking_id(int i) {
    char buf[33];
    std::snprintf(buf, sizeof buf, "%032x", 0xbe0000 + i);
    return buf;
}

double process_cpu_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// What the process table costs at its plainest: the files the snapshot reads (the executable link of
// every process, the stat line where the link names nothing, stat and command line of the servers),
// read with open/read into fixed buffers, nothing kept.
int plain_c_proc_read() {
    DIR* dir = opendir("/proc");
    if (!dir) return 0;
    char path[64], link[4096], buf[8192];
    int servers = 0;
    auto slurp = [&](const char* pid, const char* file) {
        std::snprintf(path, sizeof path, "/proc/%s/%s", pid, file);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return ssize_t{-1};
        ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n >= 0) buf[n] = '\0';
        return n;
    };
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        std::snprintf(path, sizeof path, "/proc/%s/exe", e->d_name);
        ssize_t n = readlink(path, link, sizeof link - 1);
        const char* name = "";
        if (n > 0) {
            link[n] = '\0';
            const char* slash = std::strrchr(link, '/');
            name = slash ? slash + 1 : link;
        } else if (slurp(e->d_name, "stat") > 0) {
            name = std::strchr(buf, '(') ? std::strchr(buf, '(') + 1 : "";
        }
        if (strncasecmp(name, "arkascendedserver", 17) != 0) continue;
        if (slurp(e->d_name, "stat") > 0 && slurp(e->d_name, "cmdline") > 0) ++servers;
    }
    closedir(dir);
    return servers;
}

void MonitorPass(benchmark::State& state) {
    const int servers = static_cast<int>(state.range(0));
    vam::bench::Fleet fleet(servers, "status-bench", tracking_id);
    // A fleet that has been up a while: the installations and the logs were last changed an hour ago
    // (an idle server writes nothing more), so the pass sees what it sees between changes, not the
    // first seconds in which whatever just changed is looked at again on every pass.
    const auto settled = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& install : fleet.installs) {
        fs::last_write_time(fs::path(install) / "ShooterGame/Saved/Logs/ShooterGame.log", settled);
        fs::last_write_time(install, settled);
    }
    auto app_state = std::make_shared<vam::AppState>();
    auto app = vam::ipc::make_app_handle(app_state);
    auto service = std::make_shared<vam::ServerStatusService>(app, vam::MarkerManager{}, nullptr);
    service->first_detection_delay = std::chrono::hours(1);  // the benchmark's passes do the detecting
    service->resource_monitor = {};
    for (int i = 0; i < servers; ++i)
        service->register_server(tracking_id(i), "Server " + std::to_string(i), fleet.installs[i]);
    service->run_monitor_pass();  // every server Online from here on
    int online = 0;
    for (const auto& [id, info] : service->get_all_statuses())
        online += info.status == vam::ServerStatus::Online;
    if (online != servers) state.SkipWithError("not every server was detected Online");
    // The pass prints its diagnostics; keep them out of the figures.
    std::fflush(stdout);
    // The floor (the plain C read) and the snapshot alone are taken right after each pass, so that
    // all three read the same process table: on a busy machine it changes from one moment to the next.
    double pass_cpu = 0, snapshot_cpu = 0, c_cpu = 0;
    int seen = servers;
    for (auto _ : state) {
        const double start = process_cpu_ms();
        service->run_monitor_pass();
        const double passed = process_cpu_ms();
        pass_cpu += passed - start;
        state.PauseTiming();
        const double c_start = process_cpu_ms();
        seen = std::min(seen, plain_c_proc_read());
        const double c_end = process_cpu_ms();
        benchmark::DoNotOptimize(vam::platform::system_processes()->snapshot(
            [](std::string_view name) { return vam::is_server_process_name(name); }));
        snapshot_cpu += process_cpu_ms() - c_end;
        c_cpu += c_end - c_start;
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    if (seen < servers) state.SkipWithError("the plain read did not see every server");
    state.counters["servers"] = online;
    state.counters["pass_cpu_ms"] = pass_cpu / n;
    state.counters["snapshot_cpu_ms"] = snapshot_cpu / n;
    state.counters["c_proc_read_cpu_ms"] = c_cpu / n;
    state.counters["pass_vs_c_read"] = c_cpu > 0 ? pass_cpu / c_cpu : 0;
    app_state->clear();
}
BENCHMARK(MonitorPass)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
