// One console command broadcast to fifty fake game servers that each take 100 ms to answer,
// against the same command sent to each of them in a run of its own. The broadcast contacts a few
// servers at once, so its wall time is a fraction of the fifty single runs ("ratio").
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "commands/rcon_manager_commands/support.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "runtime/app_state.hpp"
#include "runtime/asio.hpp"
#include "services/rcon_pool.hpp"

namespace {

// Starts fifty fake server processes on the loopback address, each with its own folder, settings
// file and profile row, and waits for each to accept an RCON client before starting the next. Each
// iteration then sends ListPlayers to all of them in one call and afterwards to each uuid in a
// call of its own, adding up the two wall times. Fleet owns the processes, the database, the
// application state and the folder while the benchmark runs.
constexpr int kServers = 50;

// Looks beside the benchmark's own executable, so the working directory does not matter.
std::filesystem::path fake_path() {
    auto exe = vam::platform::current_exe_path();
    if (!exe.ok()) throw std::runtime_error(exe.error());
    return exe->parent_path() / "fakes" / "ark_server";
}

// Binding to port 0 lets the system choose an unused port. The acceptor closes on return, which
// leaves the number free for the fake to bind.
int free_port() {
    vam::asio::io_context io;
    vam::asio::ip::tcp::acceptor a(io, {vam::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

struct Fleet {
    Fleet() {
        root = std::filesystem::temp_directory_path() /
               ("vam-rcon-manager-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        auto conn = vam::database::init_database((root / "bench.db").string());
        if (!conn.ok()) throw std::runtime_error(conn.error());
        for (int i = 0; i < kServers; ++i) {
            // One copy of the fake serves every installation: each run is told its folder.
            auto dir = root / ("server" + std::to_string(i));
            auto cfg = dir / "ShooterGame" / "Saved" / "Config" / "WindowsServer";
            std::filesystem::create_directories(cfg);
            const int port = free_port();
            // The port reaches the fake through this file alone, as neither its arguments nor its
            // environment carry it. The temporary stream closes with the statement, so the file is
            // complete before the process starts.
            std::ofstream(cfg / "GameUserSettings.ini")
                << "[ServerSettings]\nRCONEnabled=True\nRCONPort=" << port << "\nServerAdminPassword=pw\n";
            vam::platform::ChildCommand cmd;
            cmd.program = fake_path().string();
            cmd.args = {"TheIsland_WP?listen"};
            cmd.env = {{"FAKE_ARK_INSTALL", dir.string()},
                       {"FAKE_ARK_CONTROL", (dir / "fake_ark_server.json").string()},
                       {"FAKE_ARK_TRANSCRIPT", (dir / "transcript.jsonl").string()},
                       {"FAKE_ARK_RCON_REPLY_DELAY_MS", "100"}};
            auto c = vam::platform::ChildProcess::start(cmd);
            if (!c.ok()) throw std::runtime_error(c.error());
            // The handle is kept so that the destructor can stop the process.
            children.push_back(std::move(c).value());
            const std::string uuid = "uuid-" + std::to_string(i);
            uuids.push_back(uuid);
            // The uuid serves as the tracking id too, so both differ from row to row.
            auto added = conn->execute(
                "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?2, ?3, ?4)", uuid,
                "Server " + std::to_string(i), dir.string(), uuid);
            if (!added.ok()) throw std::runtime_error(added.error());
            vam::RconConfig config;
            config.port = static_cast<std::uint16_t>(port);
            config.password = "pw";
            bool up = false;
            // Tries to connect up to 500 times with 10 ms pauses, which is about 5 s of waiting
            // plus the attempts themselves. Because the fake is up before the next turn, its port
            // is already taken when free_port is asked again.
            for (int t = 0; t < 500 && !up; ++t) {
                up = vam::create_rcon_client(config).ok();
                if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!up) throw std::runtime_error("a fake game server did not start");
        }
        // The connection is handed over only after the last row is inserted, since the loop above
        // still uses it.
        db = std::make_shared<vam::DbConn>(std::move(conn).value());
        state = std::make_shared<vam::AppState>();
        app = vam::ipc::make_app_handle(state);
    }
    ~Fleet() {
        // The processes are stopped before the folder is removed, because their control and
        // transcript files lie inside it. Each gets up to 5 s to end.
        for (auto& c : children) {
            (void)c.terminate();
            (void)c.wait(std::chrono::seconds(5));
        }
        state->clear();
        std::filesystem::remove_all(root);
    }

    // Wall seconds of one run to `targets` (none: every server).
    double run(std::optional<std::vector<std::string>> targets) {
        const auto start = std::chrono::steady_clock::now();
        auto r = vam::block_on(vam::commands::execute_rcon_command_on_servers(
            app, "ListPlayers", std::move(targets), std::nullopt, false, db));
        // A failed run throws instead of returning a time, so a quick failure cannot lower either
        // sum.
        if (!r.ok() || !r->success) throw std::runtime_error(r.ok() ? "no server answered" : r.error());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::filesystem::path root;
    std::vector<vam::platform::ChildProcess> children;
    std::vector<std::string> uuids;
    std::shared_ptr<vam::DbConn> db;
    std::shared_ptr<vam::AppState> state;
    // Declared last and so destroyed first, ahead of the state it was made from and the database.
    vam::ipc::AppHandle app;
};

void BM_BroadcastToFiftySlowServers(benchmark::State& state) {
    // Built ahead of the loop, so starting fifty processes is not part of the measured time.
    Fleet fleet;
    double broadcast = 0, singles = 0;
    for (auto _ : state) {
        broadcast += fleet.run(std::nullopt);
        // The single runs follow one another, so with 100 ms per answer they need at least 50 x
        // 0.1 = 5 s per iteration.
        for (const auto& uuid : fleet.uuids) singles += fleet.run(std::vector<std::string>{uuid});
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["broadcast_s"] = broadcast / n;
    state.counters["fifty_single_runs_s"] = singles / n;
    // Taken from the totals, so the iteration count cancels: 1.5 s of broadcasts against 15 s of
    // single runs would give 0.1.
    state.counters["ratio"] = broadcast / singles;
}
// Real time is used because this thread mostly waits for replies, which CPU time would miss. The
// time reported per iteration covers the broadcast and the fifty single runs together; the
// counters separate them.
BENCHMARK(BM_BroadcastToFiftySlowServers)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
