// One scheduled pass of the wipe scheduler over 10, 100 and 1,000 enabled wipe schedules in a real
// database file, none due, against a bare SELECT stepping through the same rows; the target is a
// pass of at most 2 times the SELECT at 1,000 rows, reported as the median "ratio" of the rounds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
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

constexpr int kProfiles = 20;

struct BenchWipeScheduler {
    bench::DatabaseFolder folder{"vam-wipe-sched-bench"};
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<database::DatabaseManager> manager;
    std::shared_ptr<ServerWipeSchedulerService> service;
    std::int64_t now = unix_seconds_now();

    explicit BenchWipeScheduler(int rows) {
        {
            auto conn = folder.create();
            database::WipeScheduleSettings settings;
            settings.schedule_type = "interval";
            settings.schedule_value = R"({"interval":6,"unit":"hours"})";
            settings.wipe_options.wipe_logs = true;
            bench::run_or_throw(conn, "BEGIN");
            bench::insert_profiles(conn, kProfiles);
            for (int i = 0; i < rows; ++i)
                bench::value_or_throw(database::insert_wipe_schedule(conn, bench::profile_uuid(i % kProfiles),
                                                                     settings, now + 86'400 + i, now));
            bench::run_or_throw(conn, "COMMIT");
            bench::expect_rows(conn, "server_wipe_schedules WHERE enabled = 1", rows);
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
    // From this thread through a runtime worker and back: two hand-offs the loop does not make.
    Status pass_block_on() { return block_on(service->process_scheduled_wipes()); }
    // Started here as the runtime starts a command: the read's hand-off to the blocking pool is
    // the one thread switch, and the pass ends where the read's result is.
    Status pass() { return bench::run_here(service->process_scheduled_wipes()); }
};

// Both in each round, one after the other, so that both see the same cache and load.
void BM_WipePassOverSelect(benchmark::State& state) {
    auto& b = bench::fixture_of<BenchWipeScheduler>(static_cast<int>(state.range(0)));
    std::vector<double> ratios, ratios_block_on, selects, passes, passes_block_on;
    for (auto _ : state) {
        Result<int> selected = 0;
        Status passed, passed_block_on;
        const double select_s = bench::seconds_of([&] { selected = b.bare_select(); });
        const double pass_s = bench::seconds_of([&] { passed = b.pass(); });
        const double block_on_s = bench::seconds_of([&] { passed_block_on = b.pass_block_on(); });
        if (!selected.ok() || *selected != state.range(0))
            return state.SkipWithError("the select missed rows");
        if (!passed.ok()) return state.SkipWithError(passed.error().c_str());
        if (!passed_block_on.ok()) return state.SkipWithError(passed_block_on.error().c_str());
        selects.push_back(select_s * 1e6);
        passes.push_back(pass_s * 1e6);
        passes_block_on.push_back(block_on_s * 1e6);
        if (select_s > 0) {
            ratios.push_back(pass_s / select_s);
            ratios_block_on.push_back(block_on_s / select_s);
        }
    }
    if (ratios.empty()) return;
    state.counters["select_us"] = bench::median(std::move(selects));
    state.counters["pass_us"] = bench::median(std::move(passes));
    state.counters["block_on_us"] = bench::median(std::move(passes_block_on));
    state.counters["ratio_block_on"] = bench::median(std::move(ratios_block_on));
    state.counters["ratio"] = bench::median(std::move(ratios));
}
BENCHMARK(BM_WipePassOverSelect)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
