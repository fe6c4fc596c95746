// One pass of the automated backups (the switch, the exclusions and the profiles read, a backup
// queued for each profile not excluded) over 10, 100 and 1,000 profiles in a real database file,
// a tenth of them excluded, against a bare SELECT stepping through the same profile rows. The
// target is a pass of at most 3 times the SELECT, reported as the median "ratio" of the rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_database.hpp"
#include "checks.hpp"
#include "database/backup_settings.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "runtime/channel.hpp"
#include "services/automated_backup_service/pass.hpp"

namespace {

using namespace vam;

struct BackupPassFixture {
    bench::DatabaseFolder folder{"vam-backup-pass-bench"};
    std::shared_ptr<database::DatabaseManager> manager;
    int profiles;
    std::size_t queued = 0;  // what a pass must queue: every profile but the excluded tenth

    explicit BackupPassFixture(int count) : profiles(count) {
        {
            auto conn = folder.create();
            bench::run_or_throw(conn, "BEGIN");
            bench::insert_profiles(conn, profiles);
            // As every profile has one since its first read: the pass refuses a row without it.
            bench::run_or_throw(conn, "UPDATE profiles SET tracking_id = 't-' || uuid");
            std::vector<std::string> excluded;
            for (int i = 0; i < profiles; i += 10) excluded.push_back(bench::profile_uuid(i));
            queued = static_cast<std::size_t>(profiles) - excluded.size();
            bench::value_or_throw(database::write_excluded_profile_uuids(conn, excluded));
            bench::run_or_throw(conn, "UPDATE backup_settings SET automated_backups_enabled = 1");
            bench::run_or_throw(conn, "COMMIT");
            bench::expect_rows(conn, "profiles", profiles);
        }
        manager = std::move(database::DatabaseManager::create(folder.path)).value();
    }

    Result<int> bare_select() {
        return bench::step_rows(*manager,
                                "SELECT uuid, name, install_path, tracking_id, cpu_affinity_cores, "
                                "process_priority FROM profiles ORDER BY name");
    }
    // The pass as the scheduler runs it, into a queue drained afterwards.
    Result<std::size_t> pass() {
        auto [tx, rx] = make_channel<BackupQueueItem>();
        auto read = manager->read_blocking(read_automated_backup_pass);
        if (!read) return err(read.error());
        if (!read->enabled) return err("the automated backups read as disabled");
        return read->items.size() - queue_automated_backups(tx, read->items);
    }

    // Each checked; false once the benchmark is stopped.
    bool selected(benchmark::State& state) {
        const auto n = bare_select();
        return !bench::stopped(state, n, "the SELECT") &&
               !bench::stopped_unless(state, *n, profiles, "rows selected");
    }
    bool passed(benchmark::State& state) {
        const auto n = pass();
        return !bench::stopped(state, n, "the pass") &&
               !bench::stopped_unless(state, static_cast<long long>(*n), static_cast<long long>(queued),
                                      "backups queued");
    }
};

void BM_BareSelect(benchmark::State& state) {
    auto& f = bench::fixture_of<BackupPassFixture>(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!f.selected(state)) break;
}
BENCHMARK(BM_BareSelect)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_BackupPass(benchmark::State& state) {
    auto& f = bench::fixture_of<BackupPassFixture>(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!f.passed(state)) break;
}
BENCHMARK(BM_BackupPass)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Both in each round, in A B B A order, so that both see the same cache and load.
void BM_PassOverSelect(benchmark::State& state) {
    auto& f = bench::fixture_of<BackupPassFixture>(static_cast<int>(state.range(0)));
    bool ok = true;
    const auto timed = [&](auto&& fn) {
        const auto t0 = std::chrono::steady_clock::now();
        ok = ok && fn();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        double select_s = timed([&] { return f.selected(state); });
        double pass_s = timed([&] { return f.passed(state); });
        pass_s += timed([&] { return f.passed(state); });
        select_s += timed([&] { return f.selected(state); });
        if (!ok) break;
        if (select_s > 0) ratios.push_back(pass_s / select_s);
    }
    if (ratios.empty()) return;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_PassOverSelect)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
