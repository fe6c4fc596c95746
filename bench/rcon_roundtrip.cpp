// Console command round trips against the fake game server on loopback: one authenticated
// connection reused, and the pool's full exchange (connect, authenticate, command, close).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <random>

#include "platform/child_process.hpp"
#include "platform/process.hpp"
#include "runtime/asio.hpp"
#include "services/rcon_pool.hpp"

namespace {

// The fake is built beside the benchmark, in the build folder's fakes/.
std::filesystem::path fake_path() {
    auto exe = vam::platform::current_exe_path();
    if (!exe.ok()) throw std::runtime_error(exe.error());
    return exe->parent_path() / "fakes" / "ark_server";
}

// The constructor returns only once a client has connected and authenticated, and throws
// otherwise, so a finished Server is ready for commands and its `child` is set.
struct Server {
    Server() {
        dir = std::filesystem::temp_directory_path() /
              ("vam-rcon-bench-" + std::to_string(std::random_device{}()));
        auto bin = dir / "ShooterGame" / "Binaries" / "Win64";
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(dir / "ShooterGame" / "Saved" / "Config" / "WindowsServer");
        std::filesystem::copy_file(fake_path(), bin / "ArkAscendedServer.exe",
                                   std::filesystem::copy_options::overwrite_existing);
        // Binding to port 0 lets the system pick a free port, which is read back for the ini file
        // and the client config. The acceptor has to be closed before the child starts, or the
        // port would still be taken.
        vam::asio::io_context io;
        vam::asio::ip::tcp::acceptor a(io, {vam::asio::ip::make_address("127.0.0.1"), 0});
        port = a.local_endpoint().port();
        a.close();
        // The stream is a temporary, closed at the end of this statement, so the settings are on
        // disk before the child is launched.
        std::ofstream(dir / "ShooterGame/Saved/Config/WindowsServer/GameUserSettings.ini")
            << "[ServerSettings]\nRCONEnabled=True\nRCONPort=" << port << "\nServerAdminPassword=pw\n";
        vam::platform::ChildCommand cmd;
        cmd.program = (bin / "ArkAscendedServer.exe").string();
        cmd.args = {"TheIsland_WP?listen"};
        auto c = vam::platform::ChildProcess::start(cmd);
        if (!c.ok()) throw std::runtime_error(c.error());
        child.emplace(std::move(c).value());
        config.port = static_cast<std::uint16_t>(port);
        config.password = "pw";
        // Each try opens a client and drops it again; the first success ends the constructor. 500
        // tries with 10 ms between them allow about 5 s, plus the time the tries take.
        for (int i = 0; i < 500; ++i) {
            if (vam::create_rcon_client(config).ok()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("the fake game server did not start");
    }
    // The process is ended and waited for, at most 5 s, before the folder it runs from is removed.
    ~Server() {
        (void)child->terminate();
        (void)child->wait(std::chrono::seconds(5));
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    int port = 0;
    vam::RconConfig config;
    std::optional<vam::platform::ChildProcess> child;
};

// Started on the first call and shared by both benchmarks; the static's destructor stops it at
// program exit.
Server& server() {
    static Server s;
    return s;
}

void BM_CommandOnOpenConnection(benchmark::State& state) {
    // Starting the server and opening the client happen before the loop, so neither is timed.
    auto client = vam::create_rcon_client(server().config);
    if (!client.ok()) return state.SkipWithError(client.error().c_str());
    for (auto _ : state) {
        auto r = (*client)->execute("SaveWorld");
        if (!r.ok()) return state.SkipWithError(r.error().c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
// The thread mostly waits on the socket, which CPU time would leave out; the items per second also
// follow the wall clock this way.
BENCHMARK(BM_CommandOnOpenConnection)->UseRealTime();

void BM_PoolExchange(benchmark::State& state) {
    vam::RconPool pool;
    // Taking the copy here starts the server, if need be, outside the timed loop.
    auto cfg = server().config;
    for (auto _ : state) {
        auto r = pool.execute(cfg.key(), cfg, "SaveWorld");
        if (!r.ok()) return state.SkipWithError(r.error().c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolExchange)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
