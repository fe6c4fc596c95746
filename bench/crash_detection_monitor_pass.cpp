// One pass of the crash detection monitor over 50 enabled settings rows, each server a running fake
// game server of its own (the executables are hard links to one copy): the settings read, one
// process snapshot, the profile lookup and the watch record of every row, its status and its
// process. Each record is marked as being checked, so the pass does all of its own work and starts
// no health check. Apart, what the process snapshot alone costs, as the status monitor's benchmark
// reads it; the ratio of the two is the figure a pass is held against (at most 2).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "database/crash_detection.hpp"
#include "database/db_conn.hpp"
#include "database/schema.hpp"
#include "fake_fleet.hpp"
#include "ipc/events.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "runtime/app_state.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"

namespace {

namespace fs = std::filesystem;

std::string tracking_id(int i) {
    char buf[33];
    std::snprintf(buf, sizeof buf, "%032x", 0xc4a5000 + i);
    return buf;
}

double process_cpu_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void CrashMonitorPass(benchmark::State& state) {
    const int servers = static_cast<int>(state.range(0));
    vam::bench::Fleet fleet(servers, "crash-bench", tracking_id);
    auto conn = vam::database::init_database((fleet.root / "bench.db").string());
    if (!conn.ok()) throw std::runtime_error(conn.error());
    auto db = std::make_shared<vam::DbConn>(std::move(conn).value());
    {
        auto g = db->lock();
        for (int i = 0; i < servers; ++i) {
            const std::string uuid = "bench-" + std::to_string(i);
            (void)(*g)->execute(
                "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?2, ?3, ?4)", uuid,
                "Server " + std::to_string(i), fleet.installs[i], tracking_id(i));
            vam::CreateCrashDetectionSettingsRequest r;
            r.profile_uuid = uuid;
            r.enabled = true;
            r.check_interval_secs = 0;
            r.grace_period_secs = 0;
            (void)vam::database::insert_crash_detection_settings(**g, r);
        }
    }
    auto app_state = std::make_shared<vam::AppState>();
    app_state->manage<vam::DbConn>(db);
    auto app = vam::ipc::make_app_handle(app_state);
    auto status = std::make_shared<vam::ServerStatusService>(app, vam::MarkerManager{}, nullptr);
    status->first_detection_delay = std::chrono::hours(1);
    status->resource_monitor = {};
    for (int i = 0; i < servers; ++i)
        status->register_server(tracking_id(i), "Server " + std::to_string(i), fleet.installs[i]);
    app_state->manage<vam::ServerStatusService>(status);

    vam::CrashDetectionOptions options;
    // Every row of every timed pass must end at its mark, or the figure includes health checks.
    auto held_back = std::make_shared<long>(0);
    options.out = [held_back](std::string_view line) {
        if (line.find("previous health check still running") != std::string_view::npos) ++*held_back;
    };
    options.err = [](std::string_view) {};
    vam::CrashDetectionService service(app, vam::MarkerManager{}, options);
    // Registered and marked before any pass: a pass that registered them would start health checks
    // whose ends clear the marks again while the passes are being timed.
    for (int i = 0; i < servers; ++i) {
        const std::string uuid = "bench-" + std::to_string(i);
        service.watch(uuid, tracking_id(i), "Server " + std::to_string(i), fleet.installs[i]);
        service.edit_entry(uuid, [](vam::CrashMonitorEntry& e) { e.check_running = true; });
    }

    const double pass_start = process_cpu_ms();
    for (auto _ : state) vam::block_on(service.run_monitor_pass());
    const double pass_ms = (process_cpu_ms() - pass_start) / static_cast<double>(state.iterations());
    if (*held_back != static_cast<long>(state.iterations()) * servers)
        state.SkipWithError("a pass started a health check");

    constexpr int kSnapshots = 50;
    const double before = process_cpu_ms();
    for (int i = 0; i < kSnapshots; ++i)
        benchmark::DoNotOptimize(vam::platform::system_processes()->snapshot(
            [](std::string_view name) { return vam::is_server_process_name(name); }));
    const double snapshot_ms = (process_cpu_ms() - before) / kSnapshots;
    state.counters["pass_cpu_ms"] = pass_ms;
    state.counters["snapshot_cpu_ms"] = snapshot_ms;
    state.counters["pass_vs_snapshot"] = snapshot_ms > 0 ? pass_ms / snapshot_ms : 0;
    app_state->clear();
}
BENCHMARK(CrashMonitorPass)->Arg(50)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
