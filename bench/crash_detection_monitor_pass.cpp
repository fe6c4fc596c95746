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
#include "ipc/events.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "runtime/app_state.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"

namespace {

namespace fs = std::filesystem;

fs::path fake_path() {
    auto exe = vam::platform::current_exe_path();
    if (!exe.ok()) throw std::runtime_error(exe.error());
    return exe->parent_path() / "fakes" / "ark_server";
}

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

struct Fleet {
    explicit Fleet(int servers) {
        root = fs::temp_directory_path() / ("vam-crash-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        const fs::path master = root / "ArkAscendedServer.exe";
        fs::copy_file(fake_path(), master);
        for (int i = 0; i < servers; ++i) {
            const fs::path install = root / ("server" + std::to_string(i));
            const fs::path bin = install / "ShooterGame" / "Binaries" / "Win64";
            fs::create_directories(bin);
            fs::create_hard_link(master, bin / "ArkAscendedServer.exe");
            vam::platform::ChildCommand cmd;
            cmd.program = (bin / "ArkAscendedServer.exe").string();
            cmd.args = {"TheIsland_WP?listen", "-NoBattlEye", "-as" + tracking_id(i)};
            cmd.working_dir = bin;
            auto child = vam::platform::ChildProcess::start(cmd);
            if (!child.ok()) throw std::runtime_error(child.error());
            children.push_back(std::move(child).value());
            installs.push_back(install.string());
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (const auto& install : installs) {
            const fs::path log = fs::path(install) / "ShooterGame/Saved/Logs/ShooterGame.log";
            for (;;) {
                std::ifstream in(log);
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (text.find("advertising for join") != std::string::npos) break;
                if (std::chrono::steady_clock::now() > deadline)
                    throw std::runtime_error("fake servers did not start");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ~Fleet() {
        for (auto& c : children) (void)c.terminate();
        for (auto& c : children) (void)c.wait(std::chrono::seconds(10));
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    std::vector<vam::platform::ChildProcess> children;
    std::vector<std::string> installs;
};

void CrashMonitorPass(benchmark::State& state) {
    const int servers = static_cast<int>(state.range(0));
    Fleet fleet(servers);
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
    options.out = [](std::string_view) {};
    options.err = [](std::string_view) {};
    vam::CrashDetectionService service(app, vam::MarkerManager{}, options);
    service.run_monitor_pass();  // registers every server
    for (int i = 0; i < servers; ++i)
        service.edit_entry("bench-" + std::to_string(i),
                           [](vam::CrashMonitorEntry& e) { e.check_running = true; });

    const double pass_start = process_cpu_ms();
    for (auto _ : state) service.run_monitor_pass();
    const double pass_ms = (process_cpu_ms() - pass_start) / static_cast<double>(state.iterations());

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
