// One pass of the ban service (queue, kicks, expiry) over 10 running fake game servers that list
// 70 players each, none of them banned, with 10,000 active bans of other players in a real
// database file, against the 10 "ListPlayers" exchanges alone as the pass makes them (each one
// connects, logs in, asks, and records the exchange in the server's game log). The counter
// `pass_vs_lists` is the ratio of the two. The service's lines go to /dev/null; the results go to
// standard error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <thread>

#include "commands/rcon_commands/support.hpp"
#include "database/ban_management.hpp"
#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "runtime/app_state.hpp"
#include "runtime/asio.hpp"
#include "services/ban_service.hpp"
#include "services/config_cache.hpp"
#include "services/rcon_pool.hpp"
#include "services/server_control.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vam;

// The console the commands give the service, on the benchmark's own connection.
class BenchConsole : public ServerConsole {
  public:
    BenchConsole(ipc::AppHandle app, std::shared_ptr<DbConn> db) : app_(std::move(app)), db_(std::move(db)) {}
    Result<ipc::RconCommandResponse> send_for_profile(const std::string& uuid,
                                                      const std::string& command) override {
        return commands::execute_rcon_for_profile(app_, *db_, uuid, command);
    }
    Result<ipc::RconCommandResponse> send_logged(const std::string& uuid,
                                                 const std::string& command) override {
        // The same call, with the same last argument, as the lists timed alone, so the ratio
        // compares like with like.
        return commands::execute_rcon_command_logged(app_, *db_, uuid, command, true);
    }

  private:
    ipc::AppHandle app_;
    std::shared_ptr<DbConn> db_;
};

constexpr int kServers = 10;
constexpr int kPlayers = 70;
constexpr int kBans = 10'000;

// Looked up beside the benchmark's own executable, so the working directory does not matter.
fs::path fake_path() {
    auto exe = platform::current_exe_path();
    if (!exe.ok()) throw std::runtime_error(exe.error());
    return exe->parent_path() / "fakes" / "ark_server";
}

int free_port() {
    asio::io_context io;
    // Port 0 lets the system choose an unused port. The acceptor closes on return, which frees the
    // number for the fake server to bind.
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// Tries a real connection, and closes it again on return; a refusal is reported through ec and
// means not yet listening.
bool listening(int port) {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    boost::system::error_code ec;
    s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
              ec);
    return !ec;
}

std::string hex_id(int i) {
    // 32 hexadecimal digits and the terminating zero. Player 1, 0x100001, becomes 26 zeros
    // followed by 100001. Players count from 0x100000, bans from 0x200000 and servers from
    // 0xba0000, so with the counts above the ranges never meet and no listed player is banned.
    char buf[33];
    std::snprintf(buf, sizeof buf, "%032x", i);
    return buf;
}

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // Binary mode keeps the "\r\n" line ends of the settings exactly as given.
    std::ofstream(p, std::ios::binary) << text;
}

struct Setup {
    Setup() {
        root = fs::temp_directory_path() / ("vam-ban-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        const fs::path master = root / "ArkAscendedServer.exe";
        // One copy inside the temporary folder, because the hard links made below need their
        // source on the same file system.
        fs::copy_file(fake_path(), master);
        auto conn = database::init_database((root / database::kDatabaseFileName).string());
        if (!conn.ok()) throw std::runtime_error(conn.error());
        nlohmann::json players = nlohmann::json::array();
        for (int p = 0; p < kPlayers; ++p)
            players.push_back({{"name", "Player " + std::to_string(p)}, {"id", hex_id(0x100000 + p)}});
        for (int i = 0; i < kServers; ++i) {
            const fs::path install = root / ("server" + std::to_string(i));
            const fs::path bin = install / "ShooterGame" / "Binaries" / "Win64";
            fs::create_directories(bin);
            // Gives each server an executable at its own install path without storing the program
            // ten times.
            fs::create_hard_link(master, bin / "ArkAscendedServer.exe");
            // The previous server is already listening when this runs, so its port cannot be
            // handed out a second time.
            const int port = free_port();
            write_file(install / "ShooterGame/Saved/Config/WindowsServer/GameUserSettings.ini",
                       "[ServerSettings]\r\nRCONEnabled=True\r\nRCONPort=" + std::to_string(port) +
                           "\r\nServerAdminPassword=benchpw\r\n");
            // Like the settings file, this has to be in place before the process starts.
            write_file(bin / "fake_ark_server.json", nlohmann::json{{"players", players}}.dump());
            platform::ChildCommand cmd;
            cmd.program = (bin / "ArkAscendedServer.exe").string();
            // The id after "-as" is the one stored as the profile's tracking_id below; the two
            // must stay equal for the process to match its profile.
            cmd.args = {"TheIsland_WP?listen", "-NoBattlEye", "-as" + hex_id(0xba0000 + i)};
            cmd.working_dir = bin;
            auto child = platform::ChildProcess::start(cmd);
            if (!child.ok()) throw std::runtime_error(child.error());
            children.push_back(std::move(child).value());
            const auto uuid = "bench-" + std::to_string(i);
            uuids.push_back(uuid);
            if (auto r = conn->execute(
                    "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?2, ?3, ?4)",
                    uuid, "Server " + std::to_string(i), install.string(), hex_id(0xba0000 + i));
                !r.ok())
                throw std::runtime_error(r.error());
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Waits for each server before going on to the next, asking every 20 ms; one that
            // stays closed for 30 seconds ends the setup with an error.
            while (!listening(port)) {
                if (std::chrono::steady_clock::now() > deadline)
                    throw std::runtime_error("a fake server did not open its RCON port");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // Active bans of players who are not online: a third on all servers, the rest on lists.
        {
            // One transaction for all 10,000 inserts, instead of a commit for each. The enclosing
            // block ends it before the connection is moved away below.
            auto tx = database::Transaction::begin(*conn);
            if (!tx.ok()) throw std::runtime_error(tx.error());
            const auto now = database::ban_clock_now();
            for (int b = 0; b < kBans; ++b) {
                // Ban 0 applies to "all", ban 1 to ["bench-1","bench-2"], and ban 19 wraps round
                // to ["bench-9","bench-0"].
                const std::string scope = b % 3 == 0 ? "all"
                                                     : R"([")" + uuids[b % kServers] + R"(",")" +
                                                           uuids[(b + 1) % kServers] + R"("])";
                // Odd bans end 86,400 after now and even ones have no end, so none has already run
                // out when the passes begin.
                auto r = database::create_ban(
                    *conn, "Banned " + std::to_string(b), hex_id(0x200000 + b), std::string("bench"),
                    b % 2 ? std::optional<std::int64_t>(now + 86400) : std::nullopt, b % 5 == 0, scope, now);
                if (!r.ok()) throw std::runtime_error(r.error());
            }
            if (auto r = tx->commit(); !r.ok()) throw std::runtime_error(r.error());
        }
        // From here on conn is empty; the console, the app state and the lists timed alone all
        // share this one connection.
        db = std::make_shared<DbConn>(std::move(conn).value());
        state = std::make_shared<AppState>();
        state->manage<DbConn>(db);
        app = ipc::make_app_handle(state);
        // Opens the same file again for the service, so it has to come after the schema and the
        // bans are written.
        auto manager = database::DatabaseManager::create((root / database::kDatabaseFileName).string());
        if (!manager.ok()) throw std::runtime_error(manager.error());
        db_manager = *manager;
        db_manager->start_write_queue();
        // Reports every server as online without looking at its process.
        auto online = [](const std::string&) -> std::optional<ServerStatus> { return ServerStatus::Online; };
        auto probe = database::init_database((root / database::kDatabaseFileName).string());
        if (!probe.ok()) throw std::runtime_error(probe.error());
        connectivity = std::make_shared<RconConnectivityService>(
            std::make_shared<DbConn>(std::move(probe).value()), online, markers, std::make_shared<RconPool>(),
            std::make_shared<ConfigCache>(), app);
        // Every server has to pass a check before the service is built, so a pass never starts
        // with one that could not be reached.
        for (const auto& uuid : uuids)
            if (auto r = connectivity->check_server(uuid); !r.ok()) throw std::runtime_error(r.error());
        service = std::make_shared<BanService>(app, db_manager, markers, online, connectivity,
                                               std::make_shared<BenchConsole>(app, db));
        // Empty sinks, so the cost of writing out the service's lines stays out of the pass.
        service->print_out = [](std::string_view) {};
        service->print_err = [](std::string_view) {};
    }
    ~Setup() {
        // The service goes first, as it holds the connectivity service and the database manager.
        // Clearing the state then drops its share of the connection before db gives up its own.
        service.reset();
        connectivity.reset();
        db_manager.reset();
        state->clear();
        db.reset();
        // All are told to stop before any is waited for, so they shut down side by side.
        for (auto& c : children) (void)c.terminate();
        for (auto& c : children) (void)c.wait(std::chrono::seconds(10));
        // The servers' last log lines can land while the folder is being removed: try again.
        for (int i = 0; i < 5 && fs::exists(root); ++i) {
            std::error_code ec;
            fs::remove_all(root, ec);
            if (ec) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    fs::path root;
    std::vector<platform::ChildProcess> children;
    std::vector<std::string> uuids;
    std::shared_ptr<DbConn> db;
    std::shared_ptr<AppState> state;
    ipc::AppHandle app;
    MarkerManager markers;
    std::shared_ptr<database::DatabaseManager> db_manager;
    std::shared_ptr<RconConnectivityService> connectivity;
    std::shared_ptr<BanService> service;
};

Setup& setup() {
    // The first caller starts the servers and fills the database; both benchmarks then use the
    // same ones, and they are stopped at program exit.
    static Setup s;
    return s;
}

// The floor: each server asked for its players once, as the pass asks.
void BM_ListPlayersExchanges(benchmark::State& state) {
    auto& s = setup();
    std::size_t listed = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the check after the loop sees the last one alone, which must
        // have listed 10 times 70 = 700 players.
        listed = 0;
        for (const auto& uuid : s.uuids) {
            auto r = commands::execute_rcon_command_logged(s.app, *s.db, uuid, "ListPlayers", true);
            if (!r.ok() || !r->success)
                state.SkipWithError("ListPlayers failed");
            else
                listed += parse_listed_players(r->response_body).size();
        }
    }
    if (listed != kServers * kPlayers) state.SkipWithError("not every player was listed");
    state.counters["players"] = static_cast<double>(listed);
}

// Passes and the lists alone taken in turn, so that both see the same load on the machine.
void BM_EnforcementPass(benchmark::State& state) {
    auto& s = setup();
    using clock = std::chrono::steady_clock;
    double pass_ms = 0, lists_ms = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        // Returns only when the pass has finished, so t1 marks its true end.
        block_on(s.service->run_pass());
        const auto t1 = clock::now();
        // The lists run outside the benchmark's own timing, so the time it reports is that of the
        // passes; the lists are measured by t1 and t2 instead.
        state.PauseTiming();
        for (const auto& uuid : s.uuids)
            (void)commands::execute_rcon_command_logged(s.app, *s.db, uuid, "ListPlayers", true);
        const auto t2 = clock::now();
        state.ResumeTiming();
        pass_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        lists_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["pass_ms"] = pass_ms / n;
    state.counters["lists_ms"] = lists_ms / n;
    // Both sums cover the same iterations, so this equals the ratio of the two means; 0 stands for
    // no measurement.
    state.counters["pass_vs_lists"] = lists_ms > 0 ? pass_ms / lists_ms : 0;
}

// Wall time, because this work waits on sockets and other processes, which the processor time of
// this thread would leave out.
BENCHMARK(BM_ListPlayersExchanges)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnforcementPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    // Sends anything printed to standard output away, which is why this program has its own main
    // and a reporter of its own.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    // The console reporter writes to standard output by default, where the results would now be
    // lost.
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
