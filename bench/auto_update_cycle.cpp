// One check cycle of the update service over 1,000 profiles (500 excluded from automatic updates,
// 500 whose servers are not Online, so none is checked) against one read of the same profiles with
// `get_all_profiles`. The cycle reads the table once and forms its log labels from those rows, so
// "ratio" (cycle time over the read alone) should stay at most 5.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench_database.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "database/auto_update.hpp"
#include "database/db_manager.hpp"
#include "database/profiles.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "markers/server_state.hpp"
#include "runtime/app_state.hpp"
#include "services/auto_update_service.hpp"
#include "services/server_status_service.hpp"

namespace {

using namespace vam;
namespace fs = std::filesystem;

// Even, so that the alternation in the constructor gives 500 excluded and 500 not; the row checks
// compare with it too.
constexpr int kProfiles = 1000;

// A database file in a temporary folder with a service over it, built before the timed loop.
// `state` is shared with the app handle, `own` with the service.
struct Fleet {
    fs::path dir;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<DbConn> own;
    std::shared_ptr<AutoUpdateService> service;

    Fleet() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vam-update-cycle-bench-" + std::to_string(rd()));
        fs::create_directories(dir);
        const std::string db_path = (dir / database::kDatabaseFileName).string();
        // Used for the setup alone and gone when the constructor ends; the measurements go through
        // `own`.
        auto conn = std::move(database::init_database(db_path)).value();
        auto app = ipc::make_app_handle(state);
        MarkerManager markers;
        auto status = std::make_shared<ServerStatusService>(app, markers, nullptr);
        auto settings = std::move(database::load_auto_update_settings(conn)).value();
        settings.enabled = true;
        (void)conn.execute_batch("BEGIN");
        for (int i = 0; i < kProfiles; ++i) {
            const std::string uuid = "bench-" + std::to_string(i);
            // ?1 fills the uuid, the name and the tracking ID, so the rows differ in all three and
            // none lacks a tracking ID.
            conn.execute(
                    "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?1, ?2, ?1)",
                    uuid, (dir / "servers" / uuid).string())
                .value();
            // By `i % 4`: 0 and 2 are excluded (500), 1 is registered with the status service
            // (250), 3 is left out of it (250). So 4 is excluded, 5 registered and 7 neither.
            if (i % 2 == 0)
                settings.excluded_profile_uuids.push_back(uuid);
            else if (i % 4 == 1)
                status->register_server(uuid, uuid, std::nullopt);  // Offline; the rest are unknown
        }
        (void)conn.execute_batch("COMMIT");
        bench::expect_rows(conn, "profiles", kProfiles);
        (void)database::save_auto_update_settings(conn, settings).value();
        // The benchmark's plain read and the service share this connection, so the ratio doesn't
        // compare two differently opened ones.
        own = std::make_shared<DbConn>(
            std::move(database::DatabaseManager::create_connection(db_path)).value());
        service = std::make_shared<AutoUpdateService>(app, own, status, markers,
                                                      std::make_shared<HttpClient>(), AsyncMutex::make(),
                                                      std::make_shared<commands::CmdlineLaunchOptions>());
    }
    // The error_code overload drops a failed removal; an exception leaving a destructor would end
    // the program.
    ~Fleet() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// `read` and `cycle` are overwritten in each round, so the counters describe the last one.
void BM_CheckCycleOverSkippedProfiles(benchmark::State& state) {
    Fleet fleet;
    double cycle = 0, read = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            // The guard ends with this block, releasing the connection before the cycle starts on
            // the service that shares it.
            auto guard = fleet.own->lock_db();
            rows = std::move(database::get_all_profiles(**guard)).value().size();
        }
        read = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

        t0 = std::chrono::steady_clock::now();
        // The cycle runs on the runtime's io context while this thread blocks in get(), so another
        // thread has to be running that context. The handover is part of the measured time.
        auto done =
            asio::co_spawn(Runtime::get().io(), fleet.service->run_check_cycle(), asio::use_future).get();
        cycle = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!done.ok()) state.SkipWithError(done.error().c_str());
    }
    // A short read would make the divisor too small and the ratio meaningless.
    if (rows != static_cast<std::size_t>(kProfiles)) state.SkipWithError("the profiles were not all read");
    state.counters["read_ms"] = read * 1000;
    state.counters["cycle_ms"] = cycle * 1000;
    state.counters["ratio"] = cycle / read;
}
// Real time, since the cycle's work isn't on this thread's CPU clock. The framework's own time
// covers read and cycle together; only the counters separate them.
BENCHMARK(BM_CheckCycleOverSkippedProfiles)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
