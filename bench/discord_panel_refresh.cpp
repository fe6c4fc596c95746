// The player counts of one control panel build: 20 online servers on loopback, each answering
// "ListPlayers" 50 ms after it is asked, over real RCON connections. The build's wall time against
// the sum of the 20 exchanges made one after another; "ratio" (median of rounds) has the target 0.2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "runtime/asio.hpp"
#include "runtime/runtime.hpp"
#include "services/discord/panel.hpp"
#include "services/rcon_client.hpp"
#include "services/rcon_pool.hpp"

namespace {

using namespace vam;
using Clock = std::chrono::steady_clock;

// Times one joint read of all the player counts against the same reads made in turn. A single
// background thread runs the fake servers as coroutines on one io_context, while the benchmark
// creates a new client for each read. A server's port travels as text in its profile's
// install_path, which the read callback turns back into a number. Each round does the serial pass
// first, clears the counts, then does the joint pass.
constexpr int kServers = 20;
// The waits alone bring the serial pass to 20 * 50 = 1000 ms, so a ratio of 0.2 leaves the joint
// build about 200 ms.
constexpr auto kAnswerDelay = std::chrono::milliseconds(50);

// Servers that accept any password and answer every command after the delay.
class SlowRconServers {
  public:
    SlowRconServers() {
        for (int i = 0; i < kServers; ++i) {
            // Port 0 lets the system pick a free port, which is read back for ports_. The acceptor
            // listens once constructed, so clients can connect before the thread runs.
            acceptors_.emplace_back(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
            ports_.push_back(acceptors_.back().local_endpoint().port());
            asio::co_spawn(io_, accept(acceptors_.back()), asio::detached);
        }
        // Started last: the accept loops already spawned give run() work, without which it would
        // return at once.
        thread_ = std::thread([this] { io_.run(); });
    }
    ~SlowRconServers() {
        // The accept loops never finish by themselves, so run() returns only once stopped, and the
        // join would otherwise hang.
        io_.stop();
        thread_.join();
    }
    const std::vector<std::uint16_t>& ports() const { return ports_; }

  private:
    [[nodiscard]] awaitable<void> accept(asio::ip::tcp::acceptor& acceptor) {
        for (;;) {
            auto socket = co_await acceptor.async_accept(use_awaitable);
            asio::co_spawn(io_, session(std::move(socket)), asio::detached);
        }
    }
    // Reads a 4-byte length, then that many bytes, with the id at offset 0 and the type at 4. The
    // reply carries the request's id back. A closed connection makes the read throw, which is how
    // a session normally ends.
    [[nodiscard]] awaitable<void> session(asio::ip::tcp::socket socket) {
        try {
            for (;;) {
                std::int32_t size = 0;
                co_await asio::async_read(socket, asio::buffer(&size, 4), use_awaitable);
                std::vector<char> packet(static_cast<std::size_t>(size));
                co_await asio::async_read(socket, asio::buffer(packet), use_awaitable);
                std::int32_t id = 0, type = 0;
                std::memcpy(&id, packet.data(), 4);
                std::memcpy(&type, packet.data() + 4, 4);
                std::string reply;
                if (type == kRconAuth) {
                    reply = encode_rcon_packet(id, kRconAuthResponse, "");
                } else {
                    // Suspends this session only, so the delays of different servers overlap on
                    // the one thread. A blocking sleep here would put them in a row and spoil the
                    // comparison.
                    asio::steady_timer timer(io_, kAnswerDelay);
                    co_await timer.async_wait(use_awaitable);
                    reply = encode_rcon_packet(id, kRconResponseValue, "No Players Connected");
                }
                co_await asio::async_write(socket, asio::buffer(reply), use_awaitable);
            }
        } catch (...) {
        }
    }

    // Declared before the acceptors, so that it outlives them on destruction.
    asio::io_context io_;
    // A deque, since each accept loop holds its acceptor by reference from the first one on.
    std::deque<asio::ip::tcp::acceptor> acceptors_;
    std::vector<std::uint16_t> ports_;
    std::thread thread_;
};

void BM_PanelPlayerCounts(benchmark::State& state) {
    SlowRconServers servers;
    auto read = [&](const Profile& p) -> std::optional<std::uint32_t> {
        RconConfig config;
        config.password = "x";
        config.port = static_cast<std::uint16_t>(std::stoi(p.install_path));
        auto client = create_rcon_client(config, std::chrono::milliseconds(5000));
        if (!client.ok()) return std::nullopt;
        auto reply = (*client)->execute("ListPlayers");
        if (!reply.ok()) return std::nullopt;
        auto count = parse_player_count(*reply);
        return count.ok() ? std::optional<std::uint32_t>(*count) : std::nullopt;
    };
    std::vector<discord::PanelServer> panel(kServers);
    for (int i = 0; i < kServers; ++i) panel[i].profile.install_path = std::to_string(servers.ports()[i]);

    std::vector<double> ratios;
    for (auto _ : state) {
        auto serial_start = Clock::now();
        for (const auto& s : panel) benchmark::DoNotOptimize(read(s.profile));
        const double serial = std::chrono::duration<double>(Clock::now() - serial_start).count();

        std::vector<discord::PanelServer*> online;
        for (auto& s : panel) {
            // Cleared so that the check after the build can't pass on a count left from the round
            // before.
            s.players.reset();
            online.push_back(&s);
        }
        auto build_start = Clock::now();
        block_on(discord::read_player_counts(online, read, discord::kPlayerCountLimit));
        const double together = std::chrono::duration<double>(Clock::now() - build_start).count();
        for (const auto& s : panel)
            if (!s.players) state.SkipWithError("a player count was not read");
        ratios.push_back(together / serial);
        // These two are overwritten each round and end up showing the last one, unlike the ratio,
        // which is taken over all rounds.
        state.counters["serial_ms"] = 1000 * serial;
        state.counters["build_ms"] = 1000 * together;
    }
    std::sort(ratios.begin(), ratios.end());
    // With five rounds this is index 2, the third smallest.
    if (!ratios.empty()) state.counters["ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_PanelPlayerCounts)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
