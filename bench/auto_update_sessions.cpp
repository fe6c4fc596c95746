// The session lookups of the update service against a long history: the active session of a server
// found among closed rows, and a stage change written to its active row (memory, row and event), with
// 100 and with 100,000 closed rows of the same server before it. The time per operation should stay
// nearly flat as the history grows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench_database.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "database/auto_update.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "services/auto_update_service.hpp"

namespace {

using namespace vam;
using database::Connection;

// Operations per iteration; with one iteration, a run times 2,000 of them.
constexpr int kOperations = 2000;
constexpr const char* kProfile = "bench-profile";

// One profile with `closed_rows` finished sessions and a single active one. `path` is kept so that
// a benchmark can open a second connection to the same file.
struct SessionDb {
    std::filesystem::path dir;
    std::string path;
    Connection conn;

    explicit SessionDb(std::int64_t closed_rows) {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("vam-sessions-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        path = (dir / database::kDatabaseFileName).string();
        conn = std::move(database::init_database(path)).value();
        (void)conn.execute(
            "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, 'n', '/s', 't')",
            kProfile);
        // The history first, then the one running session.
        (void)conn.execute_batch("BEGIN");
        // Prepared once and bound again for each row, so 100,000 inserts don't parse the SQL
        // 100,000 times.
        auto st = std::move(conn.prepare(
                                "INSERT INTO auto_update_sessions (profile_uuid, tracking_id, update_type, "
                                "start_time, is_active, current_stage) VALUES (?1, 't', 'game', ?2, 0, "
                                "'completed')"))
                      .value();
        // The start times run from 0 to closed_rows - 1 and the active row gets closed_rows, which
        // makes it the newest: with 100 closed rows they are 0 to 99, then 100.
        for (std::int64_t i = 0; i < closed_rows; ++i) {
            // SQLite refuses new bindings on a statement that was stepped and not reset, so the
            // reset comes first.
            st.reset();
            st.bind_all(kProfile, i);
            (void)st.run();
        }
        (void)conn.execute_batch("COMMIT");
        (void)conn.execute(
            "INSERT INTO auto_update_sessions (profile_uuid, tracking_id, update_type, start_time, "
            "is_active, current_stage) VALUES (?1, 't', 'game', ?2, 1, 'preparing_shutdown')",
            kProfile, closed_rows);
        // The results of the inserts are dropped above, so this count is what shows a missing row:
        // 101 for an argument of 100.
        bench::expect_rows(conn, "auto_update_sessions", closed_rows + 1);
    }
    ~SessionDb() {
        // Members outlive the destructor's body, so the connection is replaced by an empty one
        // here, before its folder is removed.
        conn = Connection();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_FindActiveSession(benchmark::State& state) {
    SessionDb db(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            auto r = database::find_active_auto_update_session(db.conn, kProfile);
            // Two separate failures: the query returned an error, or it worked and found no active
            // row.
            if (!r.ok() || !*r) {
                state.SkipWithError("no active session found");
                return;
            }
            benchmark::DoNotOptimize(r);
        }
    }
    // Makes the items per second count single lookups, not passes of 2,000.
    state.SetItemsProcessed(state.iterations() * kOperations);
}
// The history grows a thousandfold between the two arguments; a lookup that stepped through the
// closed rows would show it in the time.
BENCHMARK(BM_FindActiveSession)
    ->Arg(100)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_SetStage(benchmark::State& state) {
    SessionDb db(state.range(0));
    auto own = database::DatabaseManager::create_connection(db.path);
    auto app = ipc::make_app_handle(std::make_shared<AppState>());
    // The service writes through a connection of its own while `db.conn` stays open. It has no
    // status service and no HTTP client, so only calls that need neither can be made on it.
    auto service = std::make_shared<AutoUpdateService>(app, std::make_shared<DbConn>(std::move(own).value()),
                                                       nullptr, MarkerManager(), nullptr, AsyncMutex::make(),
                                                       std::make_shared<commands::CmdlineLaunchOptions>());
    // The in-memory twin of the active row: profile, tracking ID, type and stage repeat the values
    // SessionDb inserted, so change both together. The lock taken to add it is released at the end
    // of that statement.
    AutoUpdateSession s;
    s.profile_uuid = kProfile;
    s.tracking_id = "t";
    s.update_type = "game";
    s.is_active = true;
    s.current_stage = "preparing_shutdown";
    (*service->active_sessions.lock())->emplace(kProfile, s);
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            // The stages alternate, starting with "updating_game" at i = 0, so each call differs
            // from the stage before it, the initial "preparing_shutdown" included. block_on
            // finishes one change before the next begins.
            auto r = block_on(service->set_stage(kProfile, i % 2 ? "shutting_down" : "updating_game", "m"));
            if (!r.ok()) {
                state.SkipWithError(r.error().c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_SetStage)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
