// The cache pass of the batch mod command: 1,000 ids, every one cached, in a real database file,
// against 1,000 primary-key reads of the same rows on the same connection. The counter
// `command_vs_reads` is the ratio of the medians of the rounds (the command should stay within twice
// the reads). No request leaves: every id is cached.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_database.hpp"
#include "commands/curseforge_commands.hpp"
#include "database/mods.hpp"
#include "database/schema.hpp"
#include "rounds.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vam;

constexpr int kMods = 1000;
constexpr int kRounds = 15;

// Fills a temporary database, then alternates one timed batch command with one timed set of single
// reads, so that a slow spell of the machine tends to hit both sides. The results are published as
// counters.
void BM_ModCacheBatch(benchmark::State& state) {
    std::random_device rd;
    // The random suffix keeps runs from sharing a directory and finding each other's rows.
    const fs::path dir = fs::temp_directory_path() / ("vam-mod-cache-bench-" + std::to_string(rd()));
    fs::create_directories(dir);
    {
        auto conn = database::init_database((dir / database::kDatabaseFileName).string());
        if (!conn.ok()) {
            state.SkipWithError(conn.error().c_str());
            return;
        }
        auto db = std::make_shared<DbConn>(std::move(conn).value());
        std::vector<std::string> ids;
        {
            // One guard covers the whole fill and ends with this block, before the read rounds
            // lock the same connection again.
            auto g = db->lock();
            for (int i = 0; i < kMods; ++i) {
                CachedModData m;
                // Ids run from 100000 to 100999, and the same list drives both the command and the
                // reads.
                m.mod_id = std::to_string(100000 + i);
                m.name = "Mod " + m.mod_id;
                m.date_released = m.last_updated = "2024-01-01T00:00:00Z";
                m.description = "A mod";
                m.download_count = i;
                bench::value_or_throw(database::store_mod_data(**g, m));
                ids.push_back(m.mod_id);
            }
            bench::expect_rows(**g, "mod_storage", kMods);
        }
        auto http = std::make_shared<HttpClient>();
        auto client = std::make_shared<commands::curseforge_commands::CurseForgeClient>();
        namespace cf = commands::curseforge_commands;
        for (auto _ : state) {
            std::vector<double> command_times, read_times;
            for (int r = 0; r < kRounds; ++r) {
                command_times.push_back(bench::seconds_of([&] {
                    auto got = block_on(cf::fetch_mods_batch_cached(ids, {db}, {http}, {client}));
                    // A result with fewer entries than ids counts as a failure, since skipped work
                    // would make the command look faster than it is.
                    if (!got.ok() || got->size() != ids.size()) state.SkipWithError("the batch failed");
                    benchmark::DoNotOptimize(got);
                }));
                read_times.push_back(bench::seconds_of([&] {
                    // The lock is taken once per round, inside the timed part, and held for all
                    // 1,000 reads.
                    auto g = db->lock();
                    for (const auto& id : ids) benchmark::DoNotOptimize(database::get_cached_mod(**g, id));
                }));
            }
            state.counters["command_ms"] = bench::median(command_times) * 1000;
            state.counters["reads_ms"] = bench::median(read_times) * 1000;
            // Medians keep a few slow rounds from moving the ratio: 3 ms for the command against 2
            // ms for the reads gives 1.5.
            state.counters["command_vs_reads"] = bench::median(command_times) / bench::median(read_times);
        }
    }
    std::error_code ec;
    // The local database handles went out of scope with the block above, which matters where open
    // files cannot be deleted. With an error code passed in, a failed removal is not thrown.
    fs::remove_all(dir, ec);
}
// One iteration is enough because the rounds do the repeating; further iterations would overwrite
// the counters. The reported time spans all the rounds of both sides, so the counters are the
// figures to compare.
BENCHMARK(BM_ModCacheBatch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
