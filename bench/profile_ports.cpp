// The port listing of 200 profiles on a real database file, each with its launch options and both
// settings files, against `cat` of the same 200 JSON and 400 INI files.
//
// BM_ListingAgainstCat: rounds A B B A (cat, `get_all_profiles_ports`), the median of each; "ratio"
// (listing / cat) has the target 3 at most. Rounds: VAM_BENCH_ROUNDS (default 7).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_database.hpp"
#include "checks.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "commands/port_conflict_commands.hpp"
#include "database/schema.hpp"
#include "rounds.hpp"
#include "utils/install_paths.hpp"

namespace {

using namespace vam;
namespace fs = std::filesystem;
using bench::median;
using bench::seconds_of;

constexpr int kProfiles = 200;

void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

struct PortBench {
    fs::path dir;
    std::shared_ptr<DbConn> db;
    std::string cat_command = "cat";

    PortBench() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vam-ports-bench-" + std::to_string(rd()));
        fs::create_directories(dir);
        auto conn = std::move(database::init_database((dir / database::kDatabaseFileName).string())).value();
        (void)conn.execute_batch("BEGIN");
        for (int i = 0; i < kProfiles; ++i) {
            const fs::path install = dir / ("server" + std::to_string(i));
            const std::string settings =
                "[ServerSettings]\r\nSessionName=Server " + std::to_string(i) +
                "\r\nRCONEnabled=True\r\nRCONPort=" + std::to_string(27020 + i) +
                "\r\nServerAdminPassword=secret\r\n[SessionSettings]\r\nPort=7777\r\n";
            const auto json_path = commands::cmdline_config_path(install.string());
            write_text(
                json_path,
                R"({"map_argument":"TheIsland_WP","arguments":{"listen":true,"Port":")" +
                    std::to_string(7777 + 2 * i) +
                    R"(","WinLiveMaxPlayers":"70"},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})");
            const auto active = utils::active_ini_path(install, false);
            const auto staged = utils::staging_configs_dir(install) / "GameUserSettings.ini";
            write_text(active, settings);
            write_text(staged, settings);
            for (const auto& p : {json_path, active, staged}) cat_command += " '" + p.string() + "'";
            (void)conn.execute(
                "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?2, ?3, ?4)",
                "u" + std::to_string(i), "Server " + std::to_string(i), install.string(),
                "t" + std::to_string(i));
        }
        (void)conn.execute_batch("COMMIT");
        bench::expect_rows(conn, "profiles", kProfiles);
        cat_command += " > /dev/null";
        db = std::make_shared<DbConn>(std::move(conn));
    }
    ~PortBench() {
        db.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_ListingAgainstCat(benchmark::State& state) {
    PortBench bench;
    const char* env = std::getenv("VAM_BENCH_ROUNDS");
    const int rounds = env ? std::max(1, std::atoi(env)) : 7;
    auto cat = [&] { vam::bench::command_failed(state, std::system(bench.cat_command.c_str()), "cat"); };
    auto listing = [&] {
        // Without the program's state, where the listing keeps what the files gave: each listing
        // reads every file, as the first after a start does.
        auto ports = block_on(commands::port_conflict_commands::get_all_profiles_ports({bench.db}, {}));
        // Each profile's own file values, so that a listing that fell back to the defaults fails.
        bool read = ports.ok() && ports->size() == kProfiles;
        for (int i = 0; read && i < kProfiles; ++i) {
            const auto& p = (*ports)[static_cast<std::size_t>(i)];
            read = p.port == 7777 + 2 * i && p.rcon_port == 27020 + i && p.staging_rcon_port == 27020 + i;
        }
        if (!read) state.SkipWithError("the listing failed");
        benchmark::DoNotOptimize(ports);
    };
    for (auto _ : state) {
        std::vector<double> cat_s, listing_s;
        for (int r = 0; r < rounds; ++r) {
            cat_s.push_back(seconds_of(cat));
            listing_s.push_back(seconds_of(listing));
            listing_s.push_back(seconds_of(listing));
            cat_s.push_back(seconds_of(cat));
        }
        state.counters["cat_ms"] = median(cat_s) * 1e3;
        state.counters["listing_ms"] = median(listing_s) * 1e3;
        state.counters["ratio"] = median(listing_s) / median(cat_s);
    }
}
BENCHMARK(BM_ListingAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
