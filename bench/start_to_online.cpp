// From start_server to Online for a fake game server that writes its start-up line at once: the
// manager's own overhead of a start (profile read, installation preparation, log backup, run.cmd,
// launch) plus the status service noticing the line. The status service's pass runs every 20 ms
// here (10 s in the product), so detection adds at most one such period. Each iteration starts the
// server and waits for Online; the kill that follows is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "commands/server_management/start.hpp"
#include "database/db_conn.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "platform/process.hpp"
#include "platform/server_process.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"

namespace {

namespace fs = std::filesystem;
namespace sm = vam::commands::server_management;
using namespace std::chrono_literals;

// One id ties everything together: the profile row, the registration with the status service, the
// status lookups and the search for the process to kill all use it.
constexpr const char* kTrackingId = "0123456789abcdef0123456789abcd99";

// Builds one installation, its database and a running monitor loop; the destructor takes them down
// in reverse.
struct Setup {
    fs::path dir;
    std::shared_ptr<vam::AppState> state = std::make_shared<vam::AppState>();
    vam::ipc::AppHandle app;
    std::shared_ptr<vam::ServerStatusService> status;
    sm::StartObjects objects;

    Setup() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vam-start-bench-" + std::to_string(rd()));
        const auto install = dir / "server";
        const auto win64 = vam::utils::win64_dir(install);
        fs::create_directories(win64);
        auto self = vam::platform::current_exe_path();
        fs::copy_file(self.value().parent_path() / "fakes" / "ark_server", win64 / "ArkAscendedServer.exe");
        // The temporary stream closes with the statement, so the fake's settings are complete
        // before any start.
        std::ofstream(win64 / "fake_ark_server.json") << R"({"startup_delay_ms": 0})";

        auto conn = vam::database::init_database((dir / "bench.db").string());
        auto db = std::make_shared<vam::DbConn>(std::move(conn).value());
        {
            // The guard lives only in this block: the connection is unlocked again before the
            // services and the start share it.
            auto g = db->lock();
            (void)(*g)->execute(
                "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?2, ?3, ?4)",
                std::string("bench-uuid"), std::string("Bench"), install.string(), std::string(kTrackingId));
        }
        state->manage<vam::DbConn>(db);
        app = vam::ipc::make_app_handle(state);
        vam::MarkerManager markers;
        status = std::make_shared<vam::ServerStatusService>(app, markers, nullptr);
        // Both delays are set, and the server registered, before the loop is spawned, so its first
        // pass already runs with them.
        status->period = 20ms;
        status->first_detection_delay = 0ms;
        state->manage<vam::ServerStatusService>(status);
        auto crash = std::make_shared<vam::CrashDetectionService>(markers);
        objects = sm::StartObjects{db, status, crash, std::make_shared<vam::MarkerManager>(markers)};
        status->register_server(kTrackingId, "Bench", install.string());
        // The loop runs in the background beside the benchmark's thread, which therefore learns of
        // status changes by polling in wait_for.
        vam::spawn(status->run_monitor_loop(), "bench monitor loop");
    }
    // The monitor is stopped first and the game process killed next, so that neither is still at
    // work when the state is cleared and the folder removed.
    ~Setup() {
        status->stop();
        kill_server();
        state->clear();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Looks at a fresh snapshot after each kill and returns once no process carries the id, since
    // a killed process may stay visible for a moment. It gives up after 100 rounds, about 1 s of
    // sleep.
    void kill_server() {
        for (int i = 0; i < 100; ++i) {
            auto pid = sm::find_server_pid(kTrackingId, sm::take_game_process_snapshot());
            if (!pid) return;
            vam::platform::force_kill_process(*pid);
            std::this_thread::sleep_for(10ms);
        }
    }
    // Returns only when the status is reached. The 1 ms sleep is the step of the measurement: up
    // to about that much is added to each timed start.
    void wait_for(vam::ServerStatus want) {
        while (status->get_status(kTrackingId) != want) std::this_thread::sleep_for(1ms);
    }
};

void BM_StartServerToOnline(benchmark::State& st) {
    Setup s;
    // The first start has to begin from a settled Offline, not from whatever status registration
    // leaves.
    s.wait_for(vam::ServerStatus::Offline);
    for (auto _ : st) {
        auto r = vam::block_on(sm::start_server_logged(s.app, "bench-uuid", s.objects));
        if (!r.ok()) {
            st.SkipWithError(r.error().c_str());
            break;
        }
        s.wait_for(vam::ServerStatus::Online);
        st.PauseTiming();
        // The status is set to Offline by hand after the kill. Were the old Online still there,
        // the next iteration's wait would return at once and time only the start call.
        s.kill_server();
        (void)s.status->update_status(kTrackingId, vam::ServerStatus::Offline);
        st.ResumeTiming();
    }
}
// The count is fixed at 20 because each iteration launches a real process. Real time is needed as
// the work happens in other threads and processes while this one sleeps.
BENCHMARK(BM_StartServerToOnline)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
