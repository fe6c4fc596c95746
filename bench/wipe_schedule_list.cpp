// Listing wipe schedules whose MySQL passwords are sealed at rest, against a bare SELECT of the same
// rows, on a real database file with 1,000 schedules of one sealed password each.
//
// BM_ListAgainstBareSelect: rounds A B B A (bare SELECT reading every column, the store's
// `list_all_wipe_schedules`), the median of each; "ratio" (store / bare) has the target 3 at most.
// "ratio_reply" is the same with the reply of `get_all_server_wipe_schedules` written as JSON after
// the list. Rounds: VAM_BENCH_ROUNDS (default 7).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_database.hpp"
#include "database/db_conn.hpp"
#include "database/schema.hpp"
#include "database/server_wipe.hpp"
#include "model/json.hpp"

namespace {

using namespace vam;
using Clock = std::chrono::steady_clock;

constexpr int kSchedules = 1000;

struct WipeBenchDb {
    std::filesystem::path dir;
    std::shared_ptr<DbConn> db;

    WipeBenchDb() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("vam-wipe-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        auto conn = std::move(database::init_database((dir / database::kDatabaseFileName).string())).value();
        (void)conn.execute(
            "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p', 'n', 'i', 't')");
        database::WipeScheduleSettings s;
        s.schedule_type = "interval";
        s.schedule_value = R"({"interval":6,"unit":"hours"})";
        s.wipe_options.wipe_logs = true;
        DatabaseWipeConfig entry;
        entry.host = "127.0.0.1";
        entry.user = "shop";
        entry.database = "shop";
        entry.port = 3306;
        entry.tables = {"orders", "players"};
        s.wipe_options.database_wipes.push_back(entry);
        (void)conn.execute_batch("BEGIN");
        for (int i = 0; i < kSchedules; ++i) {
            s.wipe_options.database_wipes[0].password = "password-" + std::to_string(i);
            (void)database::insert_wipe_schedule(conn, "p", s, 1900000000 + i, 1900000000);
        }
        (void)conn.execute_batch("COMMIT");
        bench::expect_rows(conn, "server_wipe_schedules", kSchedules);
        db = std::make_shared<DbConn>(std::move(conn));
    }
    ~WipeBenchDb() {
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

double seconds_of(const std::function<void()>& fn) {
    const auto start = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_ListAgainstBareSelect(benchmark::State& state) {
    WipeBenchDb bench;
    const char* env = std::getenv("VAM_BENCH_ROUNDS");
    const int rounds = env ? std::max(1, std::atoi(env)) : 7;
    auto bare = [&] {
        auto g = bench.db->lock();
        auto st = (**g).prepare(
            "SELECT id, profile_uuid, enabled, schedule_type, schedule_value, wipe_options, shutdown_reason, "
            "auto_restart, backup_before_wipe, change_map_after_wipe, map_after_wipe, created_at, "
            "updated_at, "
            "last_run_at, next_run_at FROM server_wipe_schedules ORDER BY next_run_at ASC, id ASC");
        std::size_t bytes = 0;
        while (*st->step()) {
            for (int c = 0; c < st->column_count(); ++c) {
                sqlite3_stmt* h = st->handle();
                if (sqlite3_column_type(h, c) == SQLITE_INTEGER) {
                    bytes += static_cast<std::size_t>(sqlite3_column_int64(h, c) & 1);
                } else if (sqlite3_column_type(h, c) == SQLITE_TEXT) {
                    const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(h, c)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(h, c)));
                    bytes += text.size();
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
    };
    auto store = [&] {
        auto g = bench.db->lock();
        auto rows = database::list_all_wipe_schedules(**g);
        if (!rows.ok() || rows->size() != kSchedules) state.SkipWithError("the list failed");
        benchmark::DoNotOptimize(rows);
    };
    auto reply = [&] {
        auto g = bench.db->lock();
        auto rows = database::list_all_wipe_schedules(**g);
        if (!rows.ok() || rows->size() != kSchedules) return (void)state.SkipWithError("the list failed");
        auto body = json_write(JsonCodec<std::vector<ServerWipeSchedule>>::write(*rows));
        benchmark::DoNotOptimize(body);
    };

    for (auto _ : state) {
        std::vector<double> bare_s, store_s, reply_s;
        for (int r = 0; r < rounds; ++r) {
            bare_s.push_back(seconds_of(bare));
            store_s.push_back(seconds_of(store));
            reply_s.push_back(seconds_of(reply));
            reply_s.push_back(seconds_of(reply));
            store_s.push_back(seconds_of(store));
            bare_s.push_back(seconds_of(bare));
        }
        state.counters["bare_ms"] = median(bare_s) * 1e3;
        state.counters["store_ms"] = median(store_s) * 1e3;
        state.counters["reply_ms"] = median(reply_s) * 1e3;
        state.counters["ratio_reply"] = median(reply_s) / median(bare_s);
        state.counters["ratio"] = median(store_s) / median(bare_s);
    }
}
BENCHMARK(BM_ListAgainstBareSelect)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
