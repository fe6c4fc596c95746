// Cost of one trivial command: in-process dispatch (sync and async), and the whole round trip from a
// page over a kept-alive loopback HTTP connection.
#include <benchmark/benchmark.h>

#include <future>

#include "ipc/events.hpp"
#include "ipc/router.hpp"
#include "shell/loopback_server.hpp"

namespace {

namespace http = vam::beast::http;
using tcp = vam::asio::ip::tcp;

vam::Result<bool> trivial() {
    return true;
}

// Most async commands are tasks; a short one answers before it first waits.
vam::awaitable<vam::Result<bool>> trivial_task() {
    co_return true;
}

vam::ipc::CommandTable& bench_table() {
    static vam::ipc::CommandTable table = [] {
        vam::ipc::CommandTable t;
        t.add(vam::ipc::make_entry<&trivial>("commands::bench", "trivial_sync", vam::ipc::Kind::Sync, {}));
        t.add(vam::ipc::make_entry<&trivial>("commands::bench", "trivial_async", vam::ipc::Kind::Async, {}));
        t.add(vam::ipc::make_entry<&trivial_task>("commands::bench", "trivial_task", vam::ipc::Kind::Async,
                                                  {}));
        return t;
    }();
    return table;
}

void BM_DispatchSync(benchmark::State& state) {
    auto app = vam::ipc::AppHandle{std::make_shared<vam::AppState>(), nullptr};
    for (auto _ : state) {
        std::string body;
        vam::ipc::dispatch_command(
            vam::ipc::Invocation{"trivial_sync", vam::Json::object(), app},
            [&](vam::ipc::Reply r) { body = std::move(r.body); }, bench_table());
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_DispatchSync);

void dispatch_async(benchmark::State& state, const char* command) {
    auto app = vam::ipc::AppHandle{std::make_shared<vam::AppState>(), nullptr};
    for (auto _ : state) {
        std::promise<vam::ipc::Reply> p;
        vam::ipc::dispatch_command(
            vam::ipc::Invocation{command, vam::Json::object(), app},
            [&](vam::ipc::Reply r) { p.set_value(std::move(r)); }, bench_table());
        benchmark::DoNotOptimize(p.get_future().get());
    }
}

// A plain handler of an async command: on a runtime worker.
void BM_DispatchAsync(benchmark::State& state) {
    dispatch_async(state, "trivial_async");
}
BENCHMARK(BM_DispatchAsync)->UseRealTime();

// A task handler: its first steps on the caller's thread.
void BM_DispatchAsyncTask(benchmark::State& state) {
    dispatch_async(state, "trivial_task");
}
BENCHMARK(BM_DispatchAsyncTask)->UseRealTime();

void http_round_trip(benchmark::State& state, const char* command) {
    auto app = vam::ipc::make_app_handle(std::make_shared<vam::AppState>());
    vam::shell::LoopbackServer server(app, bench_table());
    auto port = server.start(0);
    if (!port.ok()) {
        state.SkipWithError(port.error().c_str());
        return;
    }
    vam::asio::io_context io;
    vam::beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(vam::asio::ip::make_address("127.0.0.1"), *port));
    stream.socket().set_option(tcp::no_delay(true));
    http::request<http::string_body> req{http::verb::post, std::string("/ipc/") + command, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(*port));
    req.set(http::field::authorization, "Bearer " + server.token());
    req.set(http::field::content_type, "application/json");
    req.body() = "{}";
    req.prepare_payload();
    vam::beast::flat_buffer buffer;
    for (auto _ : state) {
        http::write(stream, req);
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        if (res.result() != http::status::ok) state.SkipWithError("unexpected status");
        benchmark::DoNotOptimize(res);
    }
    server.stop();
}

void BM_HttpRoundTripAsync(benchmark::State& state) {
    http_round_trip(state, "trivial_async");
}
BENCHMARK(BM_HttpRoundTripAsync)->UseRealTime();

void BM_HttpRoundTripAsyncTask(benchmark::State& state) {
    http_round_trip(state, "trivial_task");
}
BENCHMARK(BM_HttpRoundTripAsyncTask)->UseRealTime();

void BM_HttpRoundTripSync(benchmark::State& state) {
    http_round_trip(state, "trivial_sync");
}
BENCHMARK(BM_HttpRoundTripSync)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
