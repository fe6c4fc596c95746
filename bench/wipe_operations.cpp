// The two heavy steps of a wipe against the system's own tools on the same data, rounds interleaved:
// - the copy aside and the emptying of a tree of 20,000 files and 2 GiB (VAM_BENCH_WIPE_MIB sets
//   another size) against `cp -a` and `rm -rf` of it; `copy_vs_cp` has the target 1.3;
// - the dump of a table of a million rows against `mariadb-dump --skip-extended-insert` of it, on a
//   MariaDB server of the benchmark's own; `dump_vs_tool` has the target 2, and `dump_peak_mib`
//   (the resident memory the dump adds at its peak) the bound 64.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/mariadb_server.hpp"
#include "rounds.hpp"
#include "services/database_wipe/mysql_wipe.hpp"
#include "services/server_wipe_scheduler_service/folders.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vam;

constexpr int kFiles = 20'000;
constexpr int kRows = 1'000'000;
constexpr int kRounds = 3;

std::uint64_t tree_mib() {
    const char* v = std::getenv("VAM_BENCH_WIPE_MIB");
    return v ? std::strtoull(v, nullptr, 10) : 2048;
}

// 20,000 files in 200 folders, of equal size.
void make_tree(const fs::path& root, std::uint64_t total_bytes) {
    const std::uint64_t each = total_bytes / kFiles;
    std::string block(each, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 7));
    for (int i = 0; i < kFiles; ++i) {
        const fs::path dir = root / ("d" + std::to_string(i % 200));
        if (i < 200) fs::create_directories(dir);
        std::ofstream(dir / ("f" + std::to_string(i) + ".arkprofile"), std::ios::binary) << block;
    }
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

void BM_CopyAsideAndEmpty(benchmark::State& state) {
    testing::TempDir dir{"wipe-bench"};
    const fs::path source = dir.path() / "source";
    make_tree(source, tree_mib() << 20);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            const fs::path a = dir.path() / "ours", b = dir.path() / "theirs";
            auto mine = [&] {
                if (!wipe_operations::copy_directory_recursive(source, a).ok() ||
                    !wipe_operations::delete_directory_contents(a).ok())
                    state.SkipWithError("the copy or the emptying failed");
            };
            auto tools = [&] {
                if (run("cp -a " + quoted(source) + " " + quoted(b) + " && rm -rf " + quoted(b)) != 0)
                    state.SkipWithError("cp or rm failed");
            };
            // A B, then B A: each side sees the other's state of the page cache as often.
            if (r % 2 == 0) {
                ours.push_back(bench::seconds_of(mine));
                theirs.push_back(bench::seconds_of(tools));
            } else {
                theirs.push_back(bench::seconds_of(tools));
                ours.push_back(bench::seconds_of(mine));
            }
        }
    }
    state.counters["ours_s"] = bench::median(ours);
    state.counters["cp_rm_s"] = bench::median(theirs);
    state.counters["copy_vs_cp"] = bench::median(ours) / bench::median(theirs);
}
BENCHMARK(BM_CopyAsideAndEmpty)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

std::uint64_t status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}

void BM_DumpAgainstTheTool(benchmark::State& state) {
    testing::MariaDbServer server;
    if (!server.available()) return state.SkipWithError(server.why().c_str());
    auto made = server.sql({"CREATE DATABASE bench",
                            "CREATE TABLE bench.players (id INT PRIMARY KEY, name VARCHAR(64), score DOUBLE, "
                            "note TEXT)",
                            "INSERT INTO bench.players SELECT seq, CONCAT('player-', seq), seq * 1.5, "
                            "REPEAT('x', 24) FROM seq_1_to_" +
                                std::to_string(kRows)});
    if (!made.ok()) return state.SkipWithError(made.error().c_str());
    testing::TempDir dir{"dump-bench"};
    std::vector<double> ours, theirs;
    std::uint64_t peak_kib = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            auto mine = [&] {
                auto conn = mysql::Connection::open(server.root("bench"));
                if (!conn.ok()) return state.SkipWithError(conn.error().c_str());
                // Resets the peak resident size, so the peak read after is the dump's.
                std::ofstream("/proc/self/clear_refs") << "5";
                const auto before = status_kib("VmRSS:");
                auto done = database_wipe::backup_mysql_database(*conn, "bench", dir.path() / "ours", r);
                if (!done.ok()) return state.SkipWithError(done.error().c_str());
                const auto peak = status_kib("VmHWM:");
                peak_kib = std::max(peak_kib, peak > before ? peak - before : 0);
            };
            auto tool = [&] {
                const std::string command = "mariadb-dump --skip-extended-insert -h127.0.0.1 -P" +
                                            std::to_string(server.port()) + " -uroot bench > " +
                                            quoted(dir.path() / "tool.sql");
                if (run(command) != 0) state.SkipWithError("mariadb-dump failed");
            };
            if (r % 2 == 0) {
                ours.push_back(bench::seconds_of(mine));
                theirs.push_back(bench::seconds_of(tool));
            } else {
                theirs.push_back(bench::seconds_of(tool));
                ours.push_back(bench::seconds_of(mine));
            }
        }
    }
    state.counters["ours_s"] = bench::median(ours);
    state.counters["tool_s"] = bench::median(theirs);
    state.counters["dump_vs_tool"] = bench::median(ours) / bench::median(theirs);
    state.counters["dump_peak_mib"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_DumpAgainstTheTool)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
