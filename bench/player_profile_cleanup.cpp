// The hourly player profile backup clean-up on 20,000 rows of 200 players with nothing due,
// against one grouped count of the same table on the same file: it should cost at most twice as
// much. A second run deletes 1,000 backups (rows and archive files) and reports the cost of each.
// Each stops with the reason when the seeding fails or a run leaves other rows than it should.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "bench_database.hpp"
#include "checks.hpp"
#include "database/backup_settings.hpp"
#include "database/schema.hpp"
#include "services/player_profile_cleanup_service.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kNow = 1'800'000'000;

struct Store {
    fs::path root;
    std::string db_path;
    std::shared_ptr<vam::PlayerProfileCleanupService> service;
    vam::database::Connection reader;

    Store() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("vam-player-cleanup-bench-" + std::to_string(rd()));
        fs::create_directories(root);
        db_path = (root / "bench.db").string();
        auto conn = vam::database::init_database(db_path);
        if (!conn.ok()) throw std::runtime_error(conn.error());
        vam::bench::run_or_throw(
            *conn, "INSERT INTO profiles (uuid, name, install_path) VALUES ('u1', 'One', '/a')");
        vam::bench::value_or_throw(
            vam::database::write_backup_settings_column(*conn, "player_profile_max_backups_per_player", 200));
        add(*conn, 20000, 200, kNow - 86400, "keep");
        service = std::make_shared<vam::PlayerProfileCleanupService>(
            std::make_shared<vam::DbConn>(std::move(*conn)));
        service->clock = vam::Clock::seconds([] { return kNow; });
        reader = std::move(*vam::database::init_database(db_path));
    }
    ~Store() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // `n` backups spread over `players`, created at `at` onwards; with archive files when deleted later.
    void add(vam::database::Connection& c, int n, int players, std::int64_t at, const std::string& tag) {
        vam::bench::run_or_throw(c, "BEGIN");
        for (int i = 0; i < n; ++i) {
            const std::string eosid = "e" + std::to_string(i % players);
            std::string path = (root / (tag + std::to_string(i) + ".zip")).string();
            if (tag != "keep") std::ofstream(path) << "zip";
            vam::bench::value_or_throw(c.execute(
                "INSERT INTO player_profile_backups (profile_uuid, player_eosid, player_name, backup_type, "
                "arkprofile_filename, backup_path, backup_size_bytes, created_at) VALUES "
                "('u1', ?1, ?1, 'periodic', 'f', ?2, 3, ?3)",
                eosid, path, at + i));
        }
        vam::bench::run_or_throw(c, "COMMIT");
    }
    // Whether the table holds the 20,000 kept rows alone; else the benchmark is stopped.
    bool only_kept_rows(benchmark::State& state) {
        auto st = vam::bench::value_or_throw(reader.prepare("SELECT COUNT(*) FROM player_profile_backups"));
        const bool row = vam::bench::value_or_throw(st.step());
        return row && !vam::bench::stopped_unless(state, vam::bench::value_or_throw(st.get_i64(0)), 20000,
                                                  "rows after the clean-up");
    }
};

Store& store() {
    static Store s;
    return s;
}

double seconds_of(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_HourlyRunNothingDueVsGroupedCount(benchmark::State& state) {
    auto& s = store();
    double ours = 0, count = 0;
    for (auto _ : state) {
        ours += seconds_of([&] { s.service->perform_cleanup(); });
        count += seconds_of([&] {
            auto st = s.reader.prepare(
                "SELECT player_eosid, COUNT(*) FROM player_profile_backups GROUP BY player_eosid");
            while (st.ok() && st->step().value_or(false)) {
            }
        });
        if (!s.only_kept_rows(state)) break;
    }
    state.counters["ratio_to_count"] = ours / count;
    state.counters["ours_ms"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["count_ms"] = 1000 * count / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HourlyRunNothingDueVsGroupedCount)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RunDeletingAThousand(benchmark::State& state) {
    auto& s = store();
    double total = 0;
    for (auto _ : state) {
        s.add(s.reader, 1000, 200, kNow - 40 * 86400, "old");
        total += seconds_of([&] { s.service->perform_cleanup(); });
        if (!s.only_kept_rows(state)) break;
    }
    state.counters["us_per_deleted_backup"] =
        1e6 * total / (1000.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RunDeletingAThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
