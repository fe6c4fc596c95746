// One server's player table sync against plain inserts, on a real database file with the
// production connection settings (WAL, full sync): the refresh of 70 players writes both player
// tables (a lookup and an update per row once the players are known) in one transaction, compared
// with one transaction of 140 plain INSERTs and with writing the same sync statement by statement
// (one commit, and so one disk sync, per row). The standard output of the sync is sent to
// /dev/null; the results go to standard error.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "database/player_management.hpp"
#include "database/schema.hpp"
#include "services/player_management_service/server_players.hpp"

namespace {

using namespace vam;
using namespace vam::database;

constexpr int kPlayers = 70;

struct BenchDb {
    std::filesystem::path dir;
    Connection conn;
    std::vector<PlayerEntry> players;

    BenchDb() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("vam-player-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        conn = std::move(init_database((dir / kDatabaseFileName).string())).value();
        (void)conn.execute_batch(
            "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '/srv', "
            "'t1');"
            "CREATE TABLE plain_rows (eosid TEXT NOT NULL, server_uuid TEXT, name TEXT, level INTEGER, "
            "seen INTEGER NOT NULL)");
        for (int i = 0; i < kPlayers; ++i) {
            PlayerEntry e;
            e.eosid = "eos" + std::to_string(i);
            e.name = "Player " + std::to_string(i);
            e.account_name = "account" + std::to_string(i);
            e.player_data_id = 1000 + i;
            e.tribe_owner_data_id = 1000;
            e.tribe_id = 7;
            e.tribe_name = "Tribe";
            e.level = 50;
            e.index = i;
            players.push_back(e);
        }
        // The players are known from an earlier pass, as on every pass but a server's first.
        (void)sync_server_tables(conn, "p1", "Island", players, 1);
    }
    ~BenchDb() {
        conn = Connection();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BenchDb& db() {
    static BenchDb d;
    return d;
}

void BM_ServerTableSync(benchmark::State& state) {
    auto& d = db();
    std::uint64_t t = 2;
    for (auto _ : state) {
        auto out = sync_server_tables(d.conn, "p1", "Island", d.players, t++);
        if (!out.players.ok() || !out.committed.ok()) state.SkipWithError("sync failed");
    }
}
BENCHMARK(BM_ServerTableSync)->Unit(benchmark::kMillisecond);

void BM_PlainInsertTransaction(benchmark::State& state) {
    auto& d = db();
    std::int64_t t = 0;
    for (auto _ : state) {
        auto tx = std::move(Transaction::begin(d.conn)).value();
        for (int i = 0; i < 2 * kPlayers; ++i)
            (void)d.conn.execute(
                "INSERT INTO plain_rows (eosid, server_uuid, name, level, seen) VALUES (?1, ?2, ?3, "
                "?4, ?5)",
                "eos" + std::to_string(i), "p1", "Player", 50, ++t);
        (void)tx.commit();
    }
}
BENCHMARK(BM_PlainInsertTransaction)->Unit(benchmark::kMillisecond);

// The same rows written without the shared transaction: every write commits on its own.
void BM_ServerTableSyncStatementByStatement(benchmark::State& state) {
    auto& d = db();
    std::uint64_t t = 1'000'000;
    for (auto _ : state) {
        for (const auto& p : d.players) {
            std::vector<PlayerEntry> one{p};
            (void)sync_players_to_storage(
                d.conn, {{p.name, p.account_name, p.eosid, "p1", "Island", static_cast<std::int64_t>(t)}});
            (void)sync_player_server_data(d.conn, server_data_records(one, "p1", "Island", t));
        }
        ++t;
    }
}
BENCHMARK(BM_ServerTableSyncStatementByStatement)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The sync prints a line per call for a watching operator; keep it out of the results.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
