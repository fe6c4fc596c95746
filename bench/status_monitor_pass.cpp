// One pass of the status monitor over 50 registered servers, each with its fake game server
// running from an installation of its own: one process snapshot, then detection (process match,
// start-up line in the server log) and the version read of every server; and, apart, what the
// process snapshot alone costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "ipc/events.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "runtime/app_state.hpp"
#include "services/server_status_service.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kServers = 50;

fs::path fake_path() {
    auto exe = vam::platform::current_exe_path();
    if (!exe.ok()) throw std::runtime_error(exe.error());
    return exe->parent_path() / "fakes" / "ark_server";
}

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

struct Fleet {
    Fleet() {
        root = fs::temp_directory_path() / ("vam-status-bench-" + std::to_string(std::random_device{}()));
        for (int i = 0; i < kServers; ++i) {
            const fs::path install = root / ("server" + std::to_string(i));
            const fs::path bin = install / "ShooterGame" / "Binaries" / "Win64";
            fs::create_directories(bin);
            fs::copy_file(fake_path(), bin / "ArkAscendedServer.exe");
            vam::platform::ChildCommand cmd;
            cmd.program = (bin / "ArkAscendedServer.exe").string();
            cmd.args = {"TheIsland_WP?listen", "-NoBattlEye", "-as" + tracking_id(i)};
            cmd.working_dir = bin;
            auto child = vam::platform::ChildProcess::start(cmd);
            if (!child.ok()) throw std::runtime_error(child.error());
            children.push_back(std::move(child).value());
            installs.push_back(install.string());
        }
        // Every server has written its start-up line.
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

void MonitorPassOver50Servers(benchmark::State& state) {
    Fleet fleet;
    auto app_state = std::make_shared<vam::AppState>();
    auto app = vam::ipc::make_app_handle(app_state);
    auto service = std::make_shared<vam::ServerStatusService>(app, vam::MarkerManager{}, nullptr);
    service->first_detection_delay = std::chrono::hours(1);  // the benchmark's passes do the detecting
    service->resource_monitor = {};
    for (int i = 0; i < kServers; ++i)
        service->register_server(tracking_id(i), "Server " + std::to_string(i), fleet.installs[i]);
    service->run_monitor_pass();  // every server Online from here on
    int online = 0;
    for (const auto& [id, info] : service->get_all_statuses())
        online += info.status == vam::ServerStatus::Online;
    if (online != kServers) state.SkipWithError("not every server was detected Online");
    // The pass prints its diagnostics; keep them out of the figures.
    std::fflush(stdout);
    for (auto _ : state) service->run_monitor_pass();
    state.counters["servers"] = online;
    // The share of a pass that is the process table itself, read as the pass reads it.
    constexpr int kSnapshots = 50;
    const double before = process_cpu_ms();
    for (int i = 0; i < kSnapshots; ++i)
        benchmark::DoNotOptimize(vam::platform::system_processes()->snapshot(
            [](std::string_view name) { return vam::is_server_process_name(name); }));
    state.counters["snapshot_cpu_ms"] = (process_cpu_ms() - before) / kSnapshots;
    app_state->clear();
}
BENCHMARK(MonitorPassOver50Servers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
