// One tick of the restart scheduler against a bare read of the rows it works on: 10, 100 and 1,000
// enabled restart schedules in a real database file (none due, so the tick starts nothing) and 100
// entries waiting in the restart queue behind restarts in progress. Each round times the bare read
// (a SELECT stepped through every row), the tick (the due check and the queue processing) on the
// unchanged table, and, after one row's reason was changed outside the timing, the tick that reads
// the table again. The counter "ratio" is the median of the rounds' tick / read, with the target of
// at most 2 at 1,000 rows, and "tick_us" stays flat as the rows grow, none being due;
// "changed_ratio" is the tick after a change over the read. BM_TickAlone times the ticks alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_database.hpp"
#include "commands/automated_restarts_commands/scheduling.hpp"
#include "database/automated_restarts.hpp"
#include "database/db_manager.hpp"
#include "ipc/events.hpp"
#include "rounds.hpp"
#include "utils/time.hpp"

namespace {

using namespace vam;
namespace arc = commands::automated_restarts_commands;

constexpr int kQueued = 100;

struct BenchApp {
    bench::DatabaseFolder folder{"vam-tick-bench"};
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    ipc::AppHandle app;
    std::shared_ptr<database::DatabaseManager> manager;
    std::shared_ptr<arc::AutomatedSchedulerState> scheduler;
    std::int64_t now = unix_seconds_now();
    const int rows;

    explicit BenchApp(int row_count) : rows(row_count) {
        {
            auto conn = folder.create();
            bench::run_or_throw(conn, "BEGIN");
            bench::insert_profiles(conn, rows);
            for (int i = 0; i < rows; ++i) {
                CreateAutomatedRestartRequest r;
                r.profile_uuid = bench::profile_uuid(i);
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
                bench::value_or_throw(database::automated_restarts_table().insert(conn, r));
            }
            bench::run_or_throw(conn, "COMMIT");
            bench::expect_rows(conn, "automated_restarts WHERE enabled = 1", rows);
        }
        manager = std::move(database::DatabaseManager::create(folder.path)).value();
        state->manage<database::DatabaseManager>(manager);
        scheduler = std::make_shared<arc::AutomatedSchedulerState>();
        state->manage<arc::AutomatedSchedulerState>(scheduler);
        app = ipc::make_app_handle(state);
        (void)scheduler->restart_queue.with([&](auto& q) {
            for (int i = 0; i < kQueued; ++i) q.push_back({bench::profile_uuid(i), now, i % 2 == 0});
        });
        (void)scheduler->restarts_in_progress.with([&](auto& s) {
            for (int i = 0; i < kQueued; ++i) s.insert(bench::profile_uuid(i));
        });
    }
    ~BenchApp() {
        state->clear();
        manager.reset();
    }

    // How many rows the ticks know, and the reason they know of the first row.
    std::size_t known_rows() {
        return scheduler->restart_tick_rows.with([](auto& r) { return r.entries.size(); }).value_or(0);
    }
    std::string known_reason() {
        return scheduler->restart_tick_rows
            .with([](auto& r) {
                auto first = r.entries.find(1);
                return first == r.entries.end() ? std::string() : first->second.row.reason.value_or("");
            })
            .value_or("");
    }
    // A change outside the row's timing, as an edit of its reason is: the ticks read the table again.
    Status change_a_reason(int round) {
        return manager->execute_write_blocking([round](database::Connection& c) -> Status {
            VAM_TRY(int changed, c.execute("UPDATE automated_restarts SET reason = ?1 WHERE id = 1",
                                           "round " + std::to_string(round)));
            if (changed != 1) return err("the row to change is missing");
            return {};
        });
    }

    Result<int> bare_read() {
        return bench::step_rows(*manager, "SELECT * FROM automated_restarts WHERE enabled = 1");
    }
    // Started here as the runtime starts a command: the read's hand-off to the blocking pool is the
    // one thread switch.
    Status tick() { return bench::run_here(tick_task(app, manager, now)); }
    // The first tick, which reads and judges every row: the measured ticks are the ones after it.
    Status primed() {
        VAM_TRY_VOID(tick());
        if (known_rows() != static_cast<std::size_t>(rows))
            return err("the first tick did not judge every row");
        return {};
    }
    [[nodiscard]] static awaitable<Status> tick_task(ipc::AppHandle app,
                                                     std::shared_ptr<database::DatabaseManager> manager,
                                                     std::int64_t now) {
        VAM_CO_TRY_VOID(co_await arc::check_due_restarts(app, manager, now));
        co_return arc::process_restart_queue(app);
    }
};

// Both in each round, one after the other, so that both see the same cache and load.
void BM_TickOverRead(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto& b = bench::fixture_of<BenchApp>(rows);
    if (auto primed = b.primed(); !primed.ok()) return state.SkipWithError(primed.error().c_str());
    std::vector<double> reads, ticks, changed_ticks, ratios, changed_ratios;
    int round = 0;
    for (auto _ : state) {
        Result<int> read = 0;
        Status tick, changed;
        const double read_s = bench::seconds_of([&] { read = b.bare_read(); });
        const double tick_s = bench::seconds_of([&] { tick = b.tick(); });
        state.PauseTiming();
        const Status touched = b.change_a_reason(++round);
        state.ResumeTiming();
        const double changed_s = bench::seconds_of([&] { changed = b.tick(); });
        if (!read.ok() || *read != rows) return state.SkipWithError("the bare read missed rows");
        if (!touched.ok()) return state.SkipWithError(touched.error().c_str());
        if (!tick.ok()) return state.SkipWithError(tick.error().c_str());
        if (!changed.ok()) return state.SkipWithError(changed.error().c_str());
        if (b.known_reason() != "round " + std::to_string(round))
            return state.SkipWithError("the tick after a change did not read the rows again");
        reads.push_back(read_s * 1e6);
        ticks.push_back(tick_s * 1e6);
        changed_ticks.push_back(changed_s * 1e6);
        if (read_s > 0) {
            ratios.push_back(tick_s / read_s);
            changed_ratios.push_back(changed_s / read_s);
        }
    }
    if (ratios.empty()) return;
    state.counters["read_us"] = bench::median(std::move(reads));
    state.counters["tick_us"] = bench::median(std::move(ticks));
    state.counters["changed_tick_us"] = bench::median(std::move(changed_ticks));
    state.counters["ratio"] = bench::median(std::move(ratios));
    state.counters["changed_ratio"] = bench::median(std::move(changed_ratios));
}
BENCHMARK(BM_TickOverRead)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The ticks alone, one after another on the unchanged table, none due: what a running scheduler
// pays every 30 s, without the reads beside it that take the caches.
void BM_TickAlone(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto& b = bench::fixture_of<BenchApp>(rows);
    if (auto primed = b.primed(); !primed.ok()) return state.SkipWithError(primed.error().c_str());
    for (auto _ : state)
        if (auto tick = b.tick(); !tick.ok()) return state.SkipWithError(tick.error().c_str());
}
BENCHMARK(BM_TickAlone)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
