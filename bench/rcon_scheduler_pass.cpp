// One pass of the RCON scheduler over 1,000 active timed scheduled commands in a real database file
// (none due, so the pass only reads and compares) against listing the same active rows alone; the
// target is a pass of at most 1.2 times the listing, which the ratio benchmark reports as "ratio".
// Apart, a pass that finds 100 rows due, each targeting no server ("[]"): every run is recorded
// through the write queue, which is what such a pass spends its time on. Each benchmark stops with
// the reason when a pass fails, the listing misses rows or a due pass records fewer runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_database.hpp"
#include "checks.hpp"
#include "commands/rcon_manager_commands.hpp"
#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "database/rcon_manager.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "runtime/app_state.hpp"
#include "utils/time.hpp"

namespace {

using namespace vam;

constexpr int kIdleRows = 1000;
constexpr int kDueRows = 100;

// The standard streams sent to nowhere while it lives: a due pass prints a few lines per row.
class QuietStreams {
  public:
    QuietStreams() {
        std::fflush(stdout);
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY);
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            saved_[fd - 1] = ::dup(fd);
            ::dup2(null, fd);
        }
        ::close(null);
    }
    ~QuietStreams() {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            ::dup2(saved_[fd - 1], fd);
            ::close(saved_[fd - 1]);
        }
    }

  private:
    int saved_[2] = {-1, -1};
};

// A database of `rows` active timed rows, each type alike; due rows have their next run in the past.
struct BenchScheduler {
    std::filesystem::path dir;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<database::DatabaseManager> manager;
    std::shared_ptr<RconSchedulerService> service;
    std::int64_t now = unix_seconds_now();

    std::size_t rows_;

    BenchScheduler(int rows, bool due) : rows_(static_cast<std::size_t>(rows)) {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("vam-rcon-sched-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        const auto path = (dir / database::kDatabaseFileName).string();
        {
            auto conn = std::move(database::init_database(path)).value();
            bench::run_or_throw(conn, "BEGIN");
            static const char* kSchedules[][2] = {
                {"interval", R"({"interval":6,"unit":"hours"})"},
                {"daily", R"({"time":"04:00"})"},
                {"cron", R"({"expression":"0 4 * * 1-5"})"},
                {"one_time", R"({"datetime":"2099-01-01T04:00"})"},
            };
            for (int i = 0; i < rows; ++i) {
                const auto& s = due ? kSchedules[0] : kSchedules[i % 4];
                const std::int64_t next = due ? now - 1 : now + 86'400 + i;
                bench::value_or_throw(conn.execute(
                    "INSERT INTO rcon_scheduled_commands (profile_uuids, command, schedule_type, "
                    "schedule_value, created_at, next_run_at) VALUES ('[]', ?1, ?2, ?3, ?4, ?5)",
                    "Broadcast " + std::to_string(i), std::string(s[0]), std::string(s[1]), now, next));
            }
            bench::run_or_throw(conn, "COMMIT");
            bench::expect_rows(conn, "rcon_scheduled_commands", rows);
            state->manage<DbConn>(std::make_shared<DbConn>(std::move(conn)));
        }
        manager = std::move(database::DatabaseManager::create(path)).value();
        manager->start_write_queue();
        state->manage<database::DatabaseManager>(manager);
        service =
            commands::make_rcon_scheduler_service(ipc::make_app_handle(state), manager, MarkerManager{});
        service->clock = vam::Clock::seconds([n = now] { return n; });
    }
    ~BenchScheduler() {
        service.reset();
        state->clear();
        manager.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    auto list() {
        return manager->read_blocking(
            [](database::Connection& c) { return database::get_scheduled_commands(c, std::nullopt, true); });
    }
    Status pass() { return block_on(service->process_scheduled_commands()); }
    // Every row due again and never run, so that the next pass's recorded runs can be counted.
    Status make_due() {
        return manager->execute_write_blocking([n = now](database::Connection& c) -> Status {
            auto r =
                c.execute("UPDATE rcon_scheduled_commands SET next_run_at = ?1, last_run_at = NULL", n - 1);
            if (!r.ok()) return err(r.error());
            return {};
        });
    }
    // The rows whose run the last pass recorded (their last run at the pass's fixed now).
    Result<std::int64_t> recorded_runs() {
        return bench::count_rows(*manager,
                                 "rcon_scheduled_commands WHERE last_run_at = " + std::to_string(now));
    }
    // One listing and one pass, each checked; false once the benchmark is stopped.
    bool listed(benchmark::State& state) {
        return !bench::stopped_unless(state, list(), rows_, "the listing");
    }
    bool passed(benchmark::State& state) { return !bench::stopped(state, pass(), "the pass"); }
};

BenchScheduler& idle() {
    static BenchScheduler b(kIdleRows, false);
    return b;
}

void BM_ListActiveRows(benchmark::State& state) {
    auto& b = idle();
    for (auto _ : state)
        if (!b.listed(state)) break;
}
BENCHMARK(BM_ListActiveRows)->Unit(benchmark::kMillisecond);

void BM_PassNoneDue(benchmark::State& state) {
    auto& b = idle();
    for (auto _ : state)
        if (!b.passed(state)) break;
}
BENCHMARK(BM_PassNoneDue)->Unit(benchmark::kMillisecond);

// Both in one run, alternated so that both see the same cache and load: the pass over the listing.
void BM_PassOverListing(benchmark::State& state) {
    auto& b = idle();
    double list_s = 0, pass_s = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!b.listed(state)) break;
        const auto t1 = std::chrono::steady_clock::now();
        if (!b.passed(state)) break;
        const auto t2 = std::chrono::steady_clock::now();
        list_s += std::chrono::duration<double>(t1 - t0).count();
        pass_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = list_s > 0 ? pass_s / list_s : 0;
}
BENCHMARK(BM_PassOverListing)->Unit(benchmark::kMillisecond);

void BM_PassHundredDue(benchmark::State& state) {
    static BenchScheduler b(kDueRows, true);
    QuietStreams quiet;
    for (auto _ : state) {
        state.PauseTiming();
        if (bench::stopped(state, b.make_due(), "making the rows due")) break;
        state.ResumeTiming();
        if (!b.passed(state)) break;
        state.PauseTiming();
        const auto runs = b.recorded_runs();
        if (bench::stopped(state, runs, "counting the recorded runs") ||
            bench::stopped_unless(state, *runs, kDueRows, "runs recorded by the pass"))
            break;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PassHundredDue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
