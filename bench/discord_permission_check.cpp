// 10,000 permission checks of a control whose row names nobody, so each one falls back to the
// global role list (two single-row reads), against 10,000 single-row reads on the same read
// connection. Rounds of the two are interleaved so that both see the same load; the counter
// `checks_vs_reads` is the ratio of their medians, with the target 3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "database/db_manager.hpp"
#include "database/discord.hpp"
#include "database/schema.hpp"
#include "runtime/app_state.hpp"
#include "services/discord/handler.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vam;
using Clock = std::chrono::steady_clock;

// Both loops run this many times and add one for each success, so a round passes only when its
// total is exactly 10,000.
constexpr int kCalls = 10'000;

struct PermissionSetup {
    PermissionSetup() {
        root = fs::temp_directory_path() / ("vam-discord-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        const auto path = (root / database::kDatabaseFileName).string();
        {
            // This connection closes at the end of the block, before the manager opens the same
            // file.
            auto conn = database::init_database(path);
            if (!conn.ok()) throw std::runtime_error(conn.error());
        }
        auto m = database::DatabaseManager::create(path);
        if (!m.ok()) throw std::runtime_error(m.error());
        manager = *m;
        // The state and the setup share one manager, so the checks, which get only the app handle,
        // and the direct reads use the same database.
        state->manage<database::DatabaseManager>(manager);
        press.type = discord::kComponentInteraction;
        press.user_id = 222;
        // The member's permission bits hold 0x8, Discord's administrator flag, so a refusal means
        // that the check did not do its work.
        press.member = discord::Interaction::Member{{555}, 0x8};
    }
    ~PermissionSetup() {
        // With an error code, a folder that can't be removed does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<database::DatabaseManager> manager;
    discord::Interaction press;
};

// The parameters are taken by value, so the coroutine's frame keeps them alive across each wait.
// Each check is awaited before the next starts, so the round measures calls in sequence, not
// overlapping ones.
[[nodiscard]] awaitable<int> run_checks(ipc::AppHandle app, discord::Interaction press) {
    int allowed = 0;
    for (int i = 0; i < kCalls; ++i)
        allowed += (co_await discord::check_button_permission(app, "bulk_kill", press)).allowed ? 1 : 0;
    co_return allowed;
}

[[nodiscard]] awaitable<int> run_reads(std::shared_ptr<database::DatabaseManager> manager) {
    int found = 0;
    for (int i = 0; i < kCalls; ++i) {
        auto row = co_await manager->read(
            [](database::Connection& c) { return database::find_discord_button_permission(c, "bulk_kill"); });
        // This parses as (row.ok() && *row) ? 1 : 0, so a failed read and an absent row both add
        // nothing, and the result is looked into only when the read succeeded.
        found += row.ok() && *row ? 1 : 0;
    }
    co_return found;
}

// Sorts its own copy, so the caller's order stays. It needs at least one value; of five it takes
// index 2, the middle one.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PermissionCheckFallBack(benchmark::State& state) {
    PermissionSetup s;
    const ipc::AppHandle app{s.state, nullptr};
    std::vector<double> checks, reads;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (block_on(run_checks(app, s.press)) != kCalls)
            state.SkipWithError("a check refused the administrator");
        checks.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        t0 = Clock::now();
        if (block_on(run_reads(s.manager)) != kCalls) state.SkipWithError("a read found no row");
        reads.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // The figure is for a whole round, not one call: 250 ms would be 25 microseconds a check.
    state.counters["checks_ms"] = 1000 * median(checks);
    state.counters["reads_ms"] = 1000 * median(reads);
    state.counters["checks_vs_reads"] = median(checks) / median(reads);
}
BENCHMARK(BM_PermissionCheckFallBack)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
