// One scheduled pass of the wipe scheduler over 1,000 enabled wipe schedules in a real database
// file, none due, against a bare SELECT stepping through the same rows; the target is a pass of at
// most 2 times the SELECT, reported as the median "ratio" of the rounds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_database.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "database/server_wipe.hpp"
#include "ipc/events.hpp"
#include "rounds.hpp"
#include "runtime/app_state.hpp"
#include "services/server_wipe_scheduler_service.hpp"
#include "utils/time.hpp"

namespace {

using namespace vam;

constexpr int kSchedules = 1000;

struct BenchWipeScheduler {
    bench::DatabaseFolder folder{"vam-wipe-sched-bench"};
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<database::DatabaseManager> manager;
    std::shared_ptr<ServerWipeSchedulerService> service;
    std::int64_t now = unix_seconds_now();

    BenchWipeScheduler() {
        {
            auto conn = folder.create();
            database::WipeScheduleSettings settings;
            settings.schedule_type = "interval";
            settings.schedule_value = R"({"interval":6,"unit":"hours"})";
            settings.wipe_options.wipe_logs = true;
            (void)conn.execute_batch("BEGIN");
            for (int i = 0; i < kSchedules; ++i)
                (void)database::insert_wipe_schedule(conn, "profile-" + std::to_string(i % 20), settings,
                                                     now + 86'400 + i, now);
            (void)conn.execute_batch("COMMIT");
        }
        manager = std::move(database::DatabaseManager::create(folder.path)).value();
        manager->start_write_queue();
        service = std::make_shared<ServerWipeSchedulerService>(ipc::make_app_handle(state), manager,
                                                               MarkerManager{});
        service->clock = Clock::seconds([n = now] { return n; });
    }
    ~BenchWipeScheduler() {
        service.reset();
        state->clear();
        manager.reset();
    }

    Result<int> bare_select() {
        return bench::step_rows(
            *manager,
            "SELECT * FROM server_wipe_schedules WHERE enabled = 1 ORDER BY next_run_at ASC, id ASC");
    }
    Status pass() { return block_on(service->process_scheduled_wipes()); }
};

// Both in each round, one after the other, so that both see the same cache and load.
void BM_WipePassOverSelect(benchmark::State& state) {
    static BenchWipeScheduler b;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double select_s = bench::seconds_of([&] { benchmark::DoNotOptimize(b.bare_select()); });
        const double pass_s = bench::seconds_of([&] { benchmark::DoNotOptimize(b.pass()); });
        if (select_s > 0) ratios.push_back(pass_s / select_s);
    }
    if (!ratios.empty()) state.counters["ratio"] = bench::median(std::move(ratios));
}
BENCHMARK(BM_WipePassOverSelect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
