#pragma once
// The floor of the Discord benchmarks: a minimal bot that does the same exchange with the same
// loopback Discord and nothing else. It reads the gateway's frames and answers each
// INTERACTION_CREATE with an ephemeral callback over one kept-alive connection, on one thread,
// with no state, no checks and no database.
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/fakes/discord/fake_discord.hpp"
#include "model/json.hpp"
#include "rounds.hpp"
#include "runtime/asio.hpp"

namespace vam::bench {

class DiscordEcho {
  public:
    explicit DiscordEcho(const test::FakeDiscord& fake) {
        const std::string base = fake.api_base();  // http://127.0.0.1:<port>/api/v10
        const auto colon = base.rfind(':');
        port_ = base.substr(colon + 1, base.find('/', colon) - colon - 1);
        thread_ = std::thread([this] { run(); });
    }
    ~DiscordEcho() {
        // Wakes the thread from its read; it then closes everything itself.
        ::shutdown(gateway_fd_.load(), SHUT_RDWR);
        thread_.join();
    }
    DiscordEcho(const DiscordEcho&) = delete;
    DiscordEcho& operator=(const DiscordEcho&) = delete;

  private:
    void run() {
        namespace http = beast::http;
        try {
            asio::ip::tcp::resolver resolver(io_);
            const auto at = resolver.resolve("127.0.0.1", port_);
            beast::get_lowest_layer(ws_).connect(at);
            ws_.handshake("127.0.0.1:" + port_, "/gateway");
            http_.connect(at);
            gateway_fd_ = beast::get_lowest_layer(ws_).socket().native_handle();
            beast::flat_buffer frame;
            beast::flat_buffer answer;
            for (;;) {
                frame.clear();
                ws_.read(frame);
                const Json f = Json::parse(beast::buffers_to_string(frame.data()), nullptr, false);
                if (!f.is_object() || f.value("t", Json()) != "INTERACTION_CREATE") continue;
                const Json& d = f["d"];
                http::request<http::string_body> req{http::verb::post,
                                                     "/api/v10/interactions/" + d["id"].get<std::string>() +
                                                         "/" + d["token"].get<std::string>() + "/callback",
                                                     11};
                req.set(http::field::host, "127.0.0.1");
                req.set(http::field::authorization, "Bot echo");
                req.set(http::field::content_type, "application/json");
                req.body() =
                    R"({"type":4,"data":{"content":"No offline servers to verify/update.","flags":64}})";
                req.keep_alive(true);
                req.prepare_payload();
                http::write(http_, req);
                http::response<http::string_body> res;
                http::read(http_, answer, res);
            }
        } catch (const std::exception&) {
            // Closed: the benchmark is over.
        }
    }

    std::string port_;
    asio::io_context io_;
    std::atomic<int> gateway_fd_{-1};
    beast::websocket::stream<beast::tcp_stream> ws_{io_};
    beast::tcp_stream http_{io_};
    std::thread thread_;
};

// A bot's rounds against the echo's: a lone click's median time and a burst's 99th percentile of
// each round, reported as the medians of the rounds, the ratios too.
struct VersusEcho {
    std::vector<double> lone, p99, echo_lone, echo_p99, lone_ratios, p99_ratios;

    void add(double bot_lone, double bot_p99, double echoed_lone, double echoed_p99) {
        lone.push_back(bot_lone);
        p99.push_back(bot_p99);
        echo_lone.push_back(echoed_lone);
        echo_p99.push_back(echoed_p99);
        lone_ratios.push_back(bot_lone / echoed_lone);
        p99_ratios.push_back(bot_p99 / echoed_p99);
    }
    void report(benchmark::State& state) const {
        if (lone.empty()) return;
        state.counters["lone_ms"] = 1000 * median(lone);
        state.counters["burst_p99_ms"] = 1000 * median(p99);
        state.counters["echo_lone_ms"] = 1000 * median(echo_lone);
        state.counters["echo_p99_ms"] = 1000 * median(echo_p99);
        state.counters["lone_vs_echo"] = median(lone_ratios);
        state.counters["p99_vs_echo"] = median(p99_ratios);
    }
};

}  // namespace vam::bench
