// The admin-list file server against the page server, on the same clients: requests per second for
// a 20-ID list file by both routes (50 concurrent keep-alive clients) next to the page server's
// smallest embedded file, and the heap each idle keep-alive connection holds (1,000 of them), with
// the heap once the file server's keep-alive has closed them. Targets: the rate at least the page
// server's ("ratio_*" at least 1.0), the heap per connection at most the page server's, and back
// within 1 MiB after the close ("after_close_bytes").
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "ipc/events.hpp"
#include "ipc/router.hpp"
#include "services/whitelist_server.hpp"
#include "shell/embedded_pages.hpp"
#include "shell/loopback_server.hpp"

namespace {

using namespace vam;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr int kClients = 50;
constexpr int kIdleConnections = 1000;

struct Target {
    std::uint16_t port;
    std::string path;
};

// The fixture: a temporary working directory with one installation and one group, the file server
// and the page server.
struct Servers {
    fs::path dir;
    fs::path before = fs::current_path();
    std::shared_ptr<WhitelistHttpServer> files;
    ipc::CommandTable table;
    std::unique_ptr<shell::LoopbackServer> pages;
    std::string page_path;

    Servers() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vam-admin-list-bench-" + std::to_string(rd()));
        fs::create_directories(dir / "inst/ShooterGame/Saved");
        fs::create_directories(dir / "file_hosting_global/g");
        std::string ids;
        for (int i = 0; i < 20; ++i) ids += std::string(28, 'a') + std::to_string(1000 + i) + "\n";
        for (const fs::path& p : {dir / "inst/ShooterGame/Saved/AllowedCheaterAccountIDs.txt",
                                  dir / "file_hosting_global/g/AllowedCheaterAccountIDs.txt"})
            std::ofstream(p, std::ios::binary) << ids;
        fs::current_path(dir);
        auto registry = std::make_shared<ServerRegistry>();
        registry->folders["U"] = (dir / "inst").string();
        files = std::move(
                    WhitelistHttpServer::start(0, {registry, std::make_shared<DatabasePathSlot>()}, nullptr))
                    .value();
        pages = std::make_unique<shell::LoopbackServer>(ipc::make_app_handle(std::make_shared<AppState>()),
                                                        table);
        (void)pages->start(0);
        const shell::EmbeddedFile* smallest = nullptr;
        for (const auto& f : shell::embedded_pages().files())
            if (!smallest || f.original_size < smallest->original_size) smallest = &f;
        page_path = smallest ? std::string(smallest->path) : "/";
    }
    ~Servers() {
        files->stop();
        pages->stop();
        fs::current_path(before);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Target server_route() const { return {files->port(), "/server/U/AllowedCheaterAccountIDs.txt"}; }
    Target global_route() const { return {files->port(), "/global/g/AllowedCheaterAccountIDs.txt"}; }
    Target page() const { return {pages->port(), page_path}; }
};

Servers& servers() {
    static Servers s;
    return s;
}

http::request<http::empty_body> request_for(const Target& t) {
    http::request<http::empty_body> req{http::verb::get, t.path, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(t.port));
    req.keep_alive(true);
    return req;
}

// Requests answered per second by `kClients` clients, each on one kept-alive connection.
double requests_per_second(const Target& t, std::chrono::milliseconds span) {
    asio::io_context io;
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> failed{false};
    const auto until = std::chrono::steady_clock::now() + span;
    for (int i = 0; i < kClients; ++i)
        asio::co_spawn(
            io,
            [&]() -> awaitable<void> {
                beast::tcp_stream stream(co_await asio::this_coro::executor);
                co_await stream.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), t.port),
                                              use_awaitable);
                stream.socket().set_option(tcp::no_delay(true));
                beast::flat_buffer buffer;
                const auto req = request_for(t);
                while (std::chrono::steady_clock::now() < until) {
                    co_await http::async_write(stream, req, use_awaitable);
                    http::response<http::string_body> res;
                    co_await http::async_read(stream, buffer, res, use_awaitable);
                    if (res.result() != http::status::ok) failed = true;
                    ++done;
                }
            },
            [&](std::exception_ptr e) {
                if (e) failed = true;
            });
    const auto start = std::chrono::steady_clock::now();
    std::thread helper([&] { io.run(); });
    io.run();
    helper.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failed ? 0.0 : static_cast<double>(done) / seconds;
}

void BM_RequestsPerSecond(benchmark::State& state) {
    auto& s = servers();
    double server_rps = 0, global_rps = 0, page_rps = 0;
    for (auto _ : state) {
        page_rps = requests_per_second(s.page(), 2000ms);
        server_rps = requests_per_second(s.server_route(), 2000ms);
        global_rps = requests_per_second(s.global_route(), 2000ms);
    }
    state.counters["page_rps"] = page_rps;
    state.counters["server_route_rps"] = server_rps;
    state.counters["global_route_rps"] = global_rps;
    state.counters["ratio_server_route"] = page_rps > 0 ? server_rps / page_rps : 0;
    state.counters["ratio_global_route"] = page_rps > 0 ? global_rps / page_rps : 0;
}
BENCHMARK(BM_RequestsPerSecond)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

std::int64_t heap_in_use() {
    malloc_trim(0);
    return static_cast<std::int64_t>(mallinfo2().uordblks);
}

// Opens the connections, each answered once and then left idle; the heap they add, per connection.
// With `wait_for_close`, also waits until the server has closed them all and reports the heap then.
std::pair<double, std::int64_t> idle_connection_heap(const Target& t, bool wait_for_close) {
    const std::int64_t before = heap_in_use();
    asio::io_context io;
    std::vector<std::unique_ptr<beast::tcp_stream>> streams;
    beast::flat_buffer buffer;
    const auto req = request_for(t);
    for (int i = 0; i < kIdleConnections; ++i) {
        auto s = std::make_unique<beast::tcp_stream>(io);
        s->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), t.port));
        http::write(*s, req);
        http::response<http::string_body> res;
        http::read(*s, buffer, res);
        streams.push_back(std::move(s));
    }
    const std::int64_t open = heap_in_use();
    std::int64_t after_close = 0;
    if (wait_for_close) {
        for (auto& s : streams) {
            char byte;
            boost::system::error_code ec;
            s->socket().read_some(asio::buffer(&byte, 1), ec);  // returns at the server's close
        }
        streams.clear();
        std::this_thread::sleep_for(1500ms);  // the server's own wait for our side to close
        after_close = heap_in_use() - before;
    }
    return {static_cast<double>(open - before) / kIdleConnections, after_close};
}

void BM_IdleConnectionHeap(benchmark::State& state) {
    auto& s = servers();
    double page = 0, files = 0;
    std::int64_t after = 0;
    for (auto _ : state) {
        page = idle_connection_heap(s.page(), false).first;
        std::tie(files, after) = idle_connection_heap(s.server_route(), true);
    }
    state.counters["page_bytes_per_conn"] = page;
    state.counters["file_server_bytes_per_conn"] = files;
    state.counters["ratio_heap"] = page > 0 ? files / page : 0;
    state.counters["after_close_bytes"] = static_cast<double>(after);
}
BENCHMARK(BM_IdleConnectionHeap)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
