// One pass of the crash detection monitor over 50 enabled settings rows, each server a running fake
// game server of its own (the executables are hard links to one copy): the settings read, the
// processes of the watched servers, the watch record of every row, its status and its process. Each
// record is marked as being checked, so the pass does all of its own work and starts no health
// check. Against it, in the same rounds, its floor: the same reads in plain C (the enabled settings
// rows with their profiles' columns in one query through SQLite's C interface, and the files of
// /proc the pass reads of each server's process: its executable link, its stat line and its command
// line). The counter `pass_vs_c_floor` is the median of the rounds' processor times, pass over floor
// (target at most 1.15). Apart, what a snapshot of the whole process table costs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "bench_database.hpp"
#include "database/crash_detection.hpp"
#include "database/db_conn.hpp"
#include "database/schema.hpp"
#include "fake_fleet.hpp"
#include "ipc/events.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "rounds.hpp"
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

// The pass's reads in plain C: the enabled settings rows with their profiles' columns, every column
// read as text, then the three /proc files of each server's process; the rows and files read. The
// connection is opened and the query prepared once, before the rounds, as the pass's own are:
// opening it, reading the schema or preparing in each round would have the floor pay for work the
// pass never does.
constexpr const char* kFloorQuery =
    "SELECT s.*, p.uuid, p.name, p.install_path, p.tracking_id FROM crash_detection_settings s LEFT JOIN "
    "profiles p ON p.uuid = s.profile_uuid WHERE s.enabled = 1";

int plain_c_floor(sqlite3_stmt* st, const std::vector<std::int64_t>& pids) {
    int read = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        ++read;
    }
    sqlite3_reset(st);
    char path[64], buf[8192];
    for (const auto pid : pids) {
        std::snprintf(path, sizeof path, "/proc/%lld/exe", static_cast<long long>(pid));
        if (readlink(path, buf, sizeof buf) > 0) ++read;
        for (const char* file : {"stat", "cmdline"}) {
            std::snprintf(path, sizeof path, "/proc/%lld/%s", static_cast<long long>(pid), file);
            const int fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            if (::read(fd, buf, sizeof buf) > 0) ++read;
            close(fd);
        }
    }
    return read;
}

void CrashMonitorPass(benchmark::State& state) {
    const int servers = static_cast<int>(state.range(0));
    vam::bench::Fleet fleet(servers, "crash-bench", tracking_id);
    auto conn = vam::database::init_database((fleet.root / "bench.db").string());
    if (!conn.ok()) throw std::runtime_error(conn.error());
    auto db = std::make_shared<vam::DbConn>(std::move(conn).value());
    {
        auto g = vam::bench::value_or_throw(db->lock());
        for (int i = 0; i < servers; ++i) {
            const std::string uuid = "bench-" + std::to_string(i);
            vam::bench::value_or_throw(g->execute(
                "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?2, ?3, ?4)", uuid,
                "Server " + std::to_string(i), fleet.installs[i], tracking_id(i)));
            vam::CreateCrashDetectionSettingsRequest r;
            r.profile_uuid = uuid;
            r.enabled = true;
            r.check_interval_secs = 0;
            r.grace_period_secs = 0;
            vam::bench::value_or_throw(vam::database::insert_crash_detection_settings(*g, r));
        }
        vam::bench::expect_rows(*g, "crash_detection_settings WHERE enabled = 1", servers);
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

    std::vector<std::int64_t> pids;
    for (const auto& child : fleet.children) pids.push_back(child.pid());
    const std::string db_path = (fleet.root / "bench.db").string();
    sqlite3* floor_db = nullptr;
    sqlite3_stmt* floor_query = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &floor_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(floor_db, kFloorQuery, -1, &floor_query, nullptr) != SQLITE_OK) {
        sqlite3_close(floor_db);
        return state.SkipWithError("the floor could not open the database");
    }
    plain_c_floor(floor_query, pids);
    // The first pass finds the servers' processes in the whole table; the rounds are the passes after.
    vam::block_on(service.run_monitor_pass());
    *held_back = 0;
    std::vector<double> passes, floors, ratios;
    int floor_rows = 0;
    for (auto _ : state) {
        const double start = process_cpu_ms();
        vam::block_on(service.run_monitor_pass());
        const double passed = process_cpu_ms();
        floor_rows = plain_c_floor(floor_query, pids);
        const double floor_end = process_cpu_ms();
        passes.push_back(passed - start);
        floors.push_back(floor_end - passed);
        if (floor_end > passed) ratios.push_back((passed - start) / (floor_end - passed));
    }
    sqlite3_finalize(floor_query);
    sqlite3_close(floor_db);
    if (*held_back != static_cast<long>(state.iterations()) * servers)
        return state.SkipWithError("a pass started a health check or left a server out");
    if (floor_rows != servers + 3 * servers) return state.SkipWithError("the floor missed rows or processes");
    state.counters["pass_cpu_ms"] = vam::bench::median(passes);
    state.counters["c_floor_cpu_ms"] = vam::bench::median(floors);
    state.counters["pass_vs_c_floor"] = vam::bench::median(ratios);

    constexpr int kSnapshots = 50;
    const double before = process_cpu_ms();
    for (int i = 0; i < kSnapshots; ++i)
        benchmark::DoNotOptimize(vam::platform::system_processes()->snapshot(
            [](std::string_view name) { return vam::is_server_process_name(name); }));
    const double snapshot_ms = (process_cpu_ms() - before) / kSnapshots;
    state.counters["snapshot_cpu_ms"] = snapshot_ms;
    app_state->clear();
}
BENCHMARK(CrashMonitorPass)->Arg(50)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
