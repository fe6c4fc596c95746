// One tick of the restart scheduler against listing the rows it works on: 1,000 enabled restart
// schedules in a real database file (none due, so the tick starts nothing) and 100 entries waiting
// in the restart queue behind restarts in progress. The target is that a tick (the due check and
// the queue processing) costs at most three times listing the rows alone; the ratio benchmark
// reports that figure as its "ratio" counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "commands/automated_restarts_commands/scheduling.hpp"
#include "database/automated_restarts.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "utils/time.hpp"

namespace {

using namespace vam;
namespace arc = commands::automated_restarts_commands;

constexpr int kRows = 1000;
constexpr int kQueued = 100;

struct BenchApp {
    std::filesystem::path dir;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    ipc::AppHandle app;
    std::shared_ptr<database::DatabaseManager> manager;
    std::int64_t now = unix_seconds_now();

    BenchApp() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("vam-tick-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        const auto path = (dir / database::kDatabaseFileName).string();
        {
            auto conn = std::move(database::init_database(path)).value();
            (void)conn.execute_batch("BEGIN");
            for (int i = 0; i < kRows; ++i) {
                const std::string uuid = "profile-" + std::to_string(i);
                (void)conn.execute("INSERT INTO profiles (uuid, name, install_path) VALUES (?1, ?2, ?3)",
                                   uuid, "Server " + std::to_string(i), "/srv/" + uuid);
                CreateAutomatedRestartRequest r;
                r.profile_uuid = uuid;
                r.enabled = true;
                r.restart_time = "04:00";
                r.monday = r.thursday = r.sunday = true;
                // Every kind, each with its next run more than a minute away.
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
                        r.schedule_value = R"({"interval":6,"unit":"hours","start_time":)" +
                                           std::to_string(now + 3600 + i) + "}";
                        break;
                    default:
                        r.schedule_type = ScheduleType::Cron;
                        r.schedule_value = R"({"expression":"0 4 * * 1-5"})";
                }
                (void)database::automated_restarts_table().insert(conn, r);
            }
            (void)conn.execute_batch("COMMIT");
        }
        manager = std::move(database::DatabaseManager::create(path)).value();
        state->manage<database::DatabaseManager>(manager);
        auto scheduler = std::make_shared<arc::AutomatedSchedulerState>();
        state->manage<arc::AutomatedSchedulerState>(scheduler);
        app = ipc::make_app_handle(state);
        (void)scheduler->restart_queue.with([&](auto& q) {
            for (int i = 0; i < kQueued; ++i) q.push_back({"profile-" + std::to_string(i), now, i % 2 == 0});
        });
        (void)scheduler->restarts_in_progress.with([&](auto& s) {
            for (int i = 0; i < kQueued; ++i) s.insert("profile-" + std::to_string(i));
        });
    }
    ~BenchApp() {
        state->clear();
        manager.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BenchApp& bench_app() {
    static BenchApp app;
    return app;
}

void BM_ListRestartRows(benchmark::State& state) {
    auto& b = bench_app();
    for (auto _ : state) {
        auto rows = b.manager->read_blocking(
            [](database::Connection& c) { return database::automated_restarts_table().list(c); });
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ListRestartRows)->Unit(benchmark::kMicrosecond);

void BM_SchedulerTick(benchmark::State& state) {
    auto& b = bench_app();
    for (auto _ : state) {
        auto due = block_on(arc::check_due_restarts(b.app, b.manager, b.now));
        auto processed = arc::process_restart_queue(b.app);
        benchmark::DoNotOptimize(due);
        benchmark::DoNotOptimize(processed);
    }
}
BENCHMARK(BM_SchedulerTick)->Unit(benchmark::kMicrosecond);

// Both in one run: the tick's time divided by the listing's.
void BM_TickOverListing(benchmark::State& state) {
    auto& b = bench_app();
    double list_s = 0, tick_s = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto rows = b.manager->read_blocking(
            [](database::Connection& c) { return database::automated_restarts_table().list(c); });
        const auto t1 = std::chrono::steady_clock::now();
        auto due = block_on(arc::check_due_restarts(b.app, b.manager, b.now));
        auto processed = arc::process_restart_queue(b.app);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(due);
        benchmark::DoNotOptimize(processed);
        list_s += std::chrono::duration<double>(t1 - t0).count();
        tick_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = list_s > 0 ? tick_s / list_s : 0;
}
BENCHMARK(BM_TickOverListing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
