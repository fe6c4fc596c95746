// One pass of the config scheduler over 1,000 active scheduled changes in a real database file,
// none due (so the pass only reads and compares), against a bare SELECT stepping through the same
// rows; the target is a pass of at most 2 times the SELECT, reported as the median "ratio" of the
// rounds. Each benchmark stops with the reason when a pass fails or the SELECT misses rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_database.hpp"
#include "checks.hpp"
#include "database/config_scheduler.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "runtime/app_state.hpp"
#include "services/config_scheduler_service.hpp"
#include "utils/time.hpp"

namespace {

using namespace vam;

constexpr int kChanges = 1000;

struct BenchConfigScheduler {
    bench::DatabaseFolder folder{"vam-config-sched-bench"};
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<database::DatabaseManager> manager;
    std::shared_ptr<ConfigSchedulerService> service;
    std::int64_t now = unix_seconds_now();

    BenchConfigScheduler() {
        {
            auto conn = folder.create();
            bench::run_or_throw(conn, "BEGIN");
            for (int i = 0; i < kChanges; ++i)
                bench::value_or_throw(conn.execute(
                    "INSERT INTO config_scheduled_changes (name, profile_uuids, config_type, section, key, "
                    "value, "
                    "schedule_type, schedule_value, config_entries, created_at, updated_at, next_apply_at) "
                    "VALUES "
                    "(?1, '[\"a\",\"b\"]', 'game_user_settings', 'ServerSettings', 'XPMultiplier', '2', "
                    "'interval', '{\"interval\":30}', "
                    "'[{\"section\":\"S\",\"key\":\"K\",\"value\":\"1\",\"is_multikey\":false}]', ?2, ?2, "
                    "?3)",
                    "Change " + std::to_string(i), now, now + 86'400 + i));
            bench::run_or_throw(conn, "COMMIT");
            bench::expect_rows(conn, "config_scheduled_changes", kChanges);
        }
        manager = std::move(database::DatabaseManager::create(folder.path)).value();
        manager->start_write_queue();
        service =
            std::make_shared<ConfigSchedulerService>(ipc::make_app_handle(state), manager, MarkerManager{});
        service->clock = [n = now] { return std::chrono::system_clock::time_point(std::chrono::seconds(n)); };
    }
    ~BenchConfigScheduler() {
        service.reset();
        state->clear();
        manager.reset();
    }

    // The same rows, stepped through without reading them into changes.
    Result<int> bare_select() {
        return bench::step_rows(
            *manager, std::string("SELECT ") + database::kConfigChangeColumns +
                          " FROM config_scheduled_changes WHERE is_active = 1 ORDER BY created_at DESC");
    }
    Status pass() { return block_on(service->process_scheduled_changes()); }

    // One of each, checked; false once the benchmark is stopped.
    bool selected(benchmark::State& state) {
        const auto n = bare_select();
        return !bench::stopped(state, n, "the SELECT") &&
               !bench::stopped_unless(state, *n, kChanges, "rows selected");
    }
    bool passed(benchmark::State& state) { return !bench::stopped(state, pass(), "the pass"); }
};

BenchConfigScheduler& bench_scheduler() {
    static BenchConfigScheduler b;
    return b;
}

void BM_BareSelect(benchmark::State& state) {
    auto& b = bench_scheduler();
    for (auto _ : state)
        if (!b.selected(state)) break;
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond);

void BM_PassNoneDue(benchmark::State& state) {
    auto& b = bench_scheduler();
    for (auto _ : state)
        if (!b.passed(state)) break;
}
BENCHMARK(BM_PassNoneDue)->Unit(benchmark::kMillisecond);

// Both in each round, one after the other, so that both see the same cache and load.
void BM_PassOverSelect(benchmark::State& state) {
    auto& b = bench_scheduler();
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!b.selected(state)) break;
        const auto t1 = std::chrono::steady_clock::now();
        if (!b.passed(state)) break;
        const auto t2 = std::chrono::steady_clock::now();
        const double select_s = std::chrono::duration<double>(t1 - t0).count();
        if (select_s > 0) ratios.push_back(std::chrono::duration<double>(t2 - t1).count() / select_s);
    }
    if (ratios.empty()) return;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_PassOverSelect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
