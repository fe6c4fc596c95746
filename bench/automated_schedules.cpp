// The schedule lists' next-run computation against reading the rows it works on: 1,000 restart
// schedules in a real database file (a quarter each weekly, daily, interval and cron, the cron ones
// including "0 0 0 29 2 *" and "@yearly"), in a zone with daylight-saving changes. The target is
// that computing every next run costs at most twice listing the rows from SQLite; the ratio
// benchmark reports that figure as its "ratio" counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "bench_database.hpp"
#include "checks.hpp"
#include "commands/automated_restarts_commands.hpp"
#include "database/automated_restarts.hpp"
#include "database/schema.hpp"
#include "platform/environment.hpp"
#include "platform/local_time.hpp"
#include "utils/time.hpp"

namespace {

using namespace vam;
using commands::automated_restarts_commands::calculate_next_restart_time;

// Everything here is sized by this number: the rows inserted, the count each listing must return,
// and the items per iteration. Being a multiple of 4, it gives each schedule kind exactly 250
// rows.
constexpr int kRows = 1000;

struct BenchDb {
    std::filesystem::path dir;
    database::Connection conn;

    BenchDb() {
        (void)platform::set_env("TZ", std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")
                                          ? "Europe/Berlin"
                                          : "CET-1CEST,M3.5.0,M10.5.0/3");
        // Has to follow the change of TZ above, and to come before any next run is computed.
        platform::reload_time_zone();
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("vam-schedule-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        conn = std::move(database::init_database((dir / database::kDatabaseFileName).string())).value();
        // The six-field entry starts with seconds and names 29 February, a date only leap years
        // have, so its next run can lie years ahead; the last entry is never more than 15 minutes
        // away.
        static const char* kCron[] = {"0 4 * * 1-5", "0 0 0 29 2 *", "@yearly", "*/15 * * * *"};
        (void)conn.execute_batch("BEGIN");
        for (int i = 0; i < kRows; ++i) {
            const std::string uuid = "profile-" + std::to_string(i);
            (void)conn.execute("INSERT INTO profiles (uuid, name, install_path) VALUES (?1, ?2, ?3)", uuid,
                               "Server " + std::to_string(i), "/srv/" + uuid);
            CreateAutomatedRestartRequest r;
            r.profile_uuid = uuid;
            r.enabled = true;
            // Not padded with zeros: row 61 gets "13:1", from 61 % 24 and 61 % 60.
            r.restart_time = std::to_string(i % 24) + ":" + std::to_string(i % 60);
            r.monday = i % 2 == 0;
            r.thursday = i % 3 == 0;
            // Set on every row, so that a weekly schedule has at least one day to run on: row 1
            // would otherwise have none.
            r.sunday = true;
            switch (i % 4) {
                case 0:
                    r.schedule_type = ScheduleType::Weekly;
                    break;
                case 1:
                    r.schedule_type = ScheduleType::Daily;
                    r.schedule_value = "{}";
                    break;
                case 2:
                    r.schedule_type = ScheduleType::Interval;
                    // Only rows 2, 6, 10, 14 and so on come here, so i % 12 is 2, 6 or 10 and the
                    // intervals are 3, 7 or 11 hours.
                    r.schedule_value = R"({"interval":)" + std::to_string(1 + i % 12) + R"(,"unit":"hours"})";
                    break;
                default:
                    r.schedule_type = ScheduleType::Cron;
                    // Dividing by 4 first numbers the cron rows 0, 1, 2 and so on, so they take
                    // the expressions in turn: row 3 gets the first, row 7 the second, row 19 the
                    // first again.
                    r.schedule_value = std::string(R"({"expression":")") + kCron[(i / 4) % 4] + R"("})";
            }
            (void)database::automated_restarts_table().insert(conn, r);
        }
        (void)conn.execute_batch("COMMIT");
        // The results of the inserts are dropped above, so a failed one shows only here, as a
        // missing row.
        bench::expect_rows(conn, "automated_restarts", kRows);
    }
    ~BenchDb() {
        // Replacing the connection lets go of the database file before its folder is removed.
        conn = database::Connection();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BenchDb& bench_db() {
    // Built on the first call and shared by the benchmarks, which call this before their timed
    // loops, so the filling is not measured.
    static BenchDb db;
    return db;
}

void BM_ListRestartRows(benchmark::State& state) {
    auto& db = bench_db();
    for (auto _ : state) {
        auto rows = database::automated_restarts_table().list(db.conn);
        if (!rows.ok() || rows->size() != kRows) {
            state.SkipWithError("listing failed");
            return;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ListRestartRows)->Unit(benchmark::kMicrosecond);

void BM_NextRestartTimes(benchmark::State& state) {
    // The rows are read once, before the loop, so that only the computation is timed.
    auto rows = std::move(database::automated_restarts_table().list(bench_db().conn)).value();
    // One fixed time for every iteration, so each repeats the same work.
    const std::int64_t now = unix_seconds_now();
    for (auto _ : state) {
        int found = 0;
        // Adds 1 for each schedule that has a next run; handing the sum to DoNotOptimize keeps the
        // calls from being dropped as unused.
        for (const auto& r : rows) found += calculate_next_restart_time(r, now).has_value();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_NextRestartTimes)->Unit(benchmark::kMicrosecond);

// Both in one run: the time of the next runs divided by the time of the listing.
void BM_NextRunsOverListing(benchmark::State& state) {
    auto& db = bench_db();
    const std::int64_t now = unix_seconds_now();
    double list_s = 0, next_s = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto listed = database::automated_restarts_table().list(db.conn);
        // Runs before t1 is taken, so this check counts towards the listing's time.
        if (vam::bench::stopped_unless(state, listed, kRows, "the listing")) break;
        const auto& rows = *listed;
        const auto t1 = std::chrono::steady_clock::now();
        int found = 0;
        for (const auto& r : rows) found += calculate_next_restart_time(r, now).has_value();
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(found);
        list_s += std::chrono::duration<double>(t1 - t0).count();
        next_s += std::chrono::duration<double>(t2 - t1).count();
    }
    // A ratio of the totals, not a mean of ratios: listings of 1 and 3 ms with computations of 2
    // ms each give 4 / 4 = 1. It is 0 when no round finished.
    state.counters["ratio"] = list_s > 0 ? next_s / list_s : 0;
}
BENCHMARK(BM_NextRunsOverListing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
