// Settings writes through the serialised write queue and settings reads on the read connection, on a
// real database file with the production connection settings (WAL, full sync). Each run does 10,000
// operations; the reported items_per_second is operations per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "checks.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "database/settings.hpp"

namespace {

using namespace vam::database;

// Three benchmarks time batches of settings calls, each on a BenchDb of its own, so none sees rows
// written by another. The fixture creates a new database under the temp directory and starts the
// write queue; the timed loops then go through its manager alone. Creating and removing the
// database falls outside the timed loop, and a failed call ends the run early.
constexpr int kOperations = 10000;

struct BenchDb {
    std::filesystem::path dir;
    Connection conn;
    std::shared_ptr<DatabaseManager> manager;

    BenchDb() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("vam-db-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        const std::string path = (dir / kDatabaseFileName).string();
        conn = std::move(init_database(path)).value();
        manager = std::move(DatabaseManager::create(path)).value();
        manager->start_write_queue();
    }
    ~BenchDb() {
        // Both handles go before the directory does. As a member, conn would otherwise be
        // destroyed only after this body, with its file already removed.
        manager.reset();
        conn = Connection();
        // The error_code overload reports a failed removal instead of throwing, which in a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_QueuedSettingsWrites(benchmark::State& state) {
    BenchDb db;
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            // Keys repeat every 100 operations: i = 250 stores "250" under bench_key_50. From i =
            // 100 on, each write meets a key that already exists.
            auto r = db.manager->execute_write_blocking([i](Connection& c) -> vam::Status {
                VAM_TRY_VOID(update_setting(c, "bench_key_" + std::to_string(i % 100), std::to_string(i)));
                return {};
            });
            if (!r.ok()) {
                state.SkipWithError(r.error().c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
// Real time, because the calling thread's CPU time would leave out its waits.
BENCHMARK(BM_QueuedSettingsWrites)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SettingsReads(benchmark::State& state) {
    BenchDb db;
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            auto r =
                db.manager->read_blocking([](Connection& c) { return read_server_shutdown_settings(c); });
            if (!r.ok()) {
                state.SkipWithError(r.error().c_str());
                return;
            }
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_SettingsReads)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SingleKeyReads(benchmark::State& state) {
    BenchDb db;
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            auto r = db.manager->read_blocking(
                [](Connection& c) { return read_setting(c, "shutdown_timer_minutes"); });
            if (vam::bench::stopped(state, r, "the read")) return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_SingleKeyReads)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
