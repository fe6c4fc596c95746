// The admin-list file server against nginx and against the page server.
//
// BM_AgainstNginx: requests per second for the 660-byte list (20 IDs) of a registered server and of
// one known only to the database, 50 and 200 keep-alive clients of wrk, against nginx (Debian's
// nginx-light, started here on loopback in a folder of its own with as many workers as our server
// has threads) serving the same bytes at the same paths. Rounds A B B A (nginx, ours, ours, nginx),
// medians; "ratio" (ours / nginx, printed last) has the target 0.8. Skipped when nginx or wrk is
// missing. Rounds: VAM_BENCH_ROUNDS (default 3), seconds per run: VAM_BENCH_SECONDS (default 3).
//
// BM_RequestsPerSecond and BM_IdleConnectionHeap: against the page server on our own client, the
// rate for both routes next to the page server's smallest embedded file ("ratio_*" at least 1.0),
// the heap each idle keep-alive connection holds (1,000 of them) at most the page server's, and
// back within 1 MiB once the file server's keep-alive has closed them ("after_close_bytes").
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "bench_database.hpp"
#include "database/schema.hpp"
#include "database/sqlite.hpp"
#include "ipc/events.hpp"
#include "ipc/router.hpp"
#include "platform/child_process.hpp"
#include "platform/system_info.hpp"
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
        // nginx's copy: the same bytes at the same paths.
        fs::create_directories(dir / "www/server/U");
        fs::create_directories(dir / "www/server/D");
        fs::create_directories(dir / "www/global/g");
        std::string ids;
        for (int i = 0; i < 20; ++i) ids += std::string(28, 'a') + std::to_string(1000 + i) + "\n";
        for (const fs::path& p : {dir / "inst/ShooterGame/Saved/AllowedCheaterAccountIDs.txt",
                                  dir / "file_hosting_global/g/AllowedCheaterAccountIDs.txt",
                                  dir / "www/server/U/AllowedCheaterAccountIDs.txt",
                                  dir / "www/server/D/AllowedCheaterAccountIDs.txt",
                                  dir / "www/global/g/AllowedCheaterAccountIDs.txt"})
            std::ofstream(p, std::ios::binary) << ids;
        fs::current_path(dir);
        // "D" is known only to the database: the route of a server never registered.
        const std::string db_path = (dir / database::kDatabaseFileName).string();
        {
            auto conn = std::move(database::init_database(db_path)).value();
            (void)conn.execute_batch("INSERT INTO profiles (uuid, name, install_path) VALUES ('D', 'D', '" +
                                     (dir / "inst").string() + "')");
            bench::expect_rows(conn, "profiles", 1);
        }
        auto registry = std::make_shared<ServerRegistry>();
        registry->folders["U"] = (dir / "inst").string();
        auto slot = std::make_shared<DatabasePathSlot>();
        slot->path = db_path;
        files = std::move(WhitelistHttpServer::start(0, {registry, slot}, nullptr)).value();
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
    Target unregistered_route() const { return {files->port(), "/server/D/AllowedCheaterAccountIDs.txt"}; }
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

// ---- Against nginx.

std::uint16_t free_port() {
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

bool accepts(std::uint16_t port) {
    asio::io_context io;
    tcp::socket s(io);
    boost::system::error_code ec;
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    return !ec;
}

// nginx in the fixture's folder, with its own configuration, pid file and logs.
struct Nginx {
    std::optional<platform::ChildProcess> child;
    std::uint16_t port = 0;

    explicit Nginx(const fs::path& dir) {
        const fs::path prefix = dir / "nginx";
        fs::create_directories(prefix / "logs");
        port = free_port();
        std::ofstream(prefix / "nginx.conf")
            << "worker_processes " << platform::usable_processor_count() << ";\n"
            << "daemon off;\nmaster_process on;\npid " << (prefix / "nginx.pid").string() << ";\n"
            << "error_log " << (prefix / "logs/error.log").string() << " error;\n"
            << "events { worker_connections 4096; }\n"
            << "http { access_log off; server_tokens off; default_type text/plain;\n"
            << "  server { listen 127.0.0.1:" << port << "; root " << (dir / "www").string() << "; }\n}\n";
        platform::ChildCommand cmd("nginx",
                                   {"-p", prefix.string(), "-e", (prefix / "logs/error.log").string(), "-c",
                                    (prefix / "nginx.conf").string()});
        auto started = platform::ChildProcess::start(cmd);
        if (!started.ok()) return;
        child.emplace(std::move(started).value());
        for (int i = 0; i < 500 && !accepts(port); ++i) std::this_thread::sleep_for(10ms);
        if (!accepts(port)) child.reset();
    }
    ~Nginx() {
        if (child) (void)child->kill_group();
    }
    bool running() const { return child.has_value(); }
};

Nginx& nginx() {
    static Nginx n(servers().dir);
    return n;
}

int env_or(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// wrk's requests per second, 0 when it failed or saw errors in the answers.
double wrk_rate(std::uint16_t port, const std::string& path, int clients) {
    const int seconds = env_or("VAM_BENCH_SECONDS", 3);
    platform::ChildCommand cmd("wrk",
                               {"-t", "4", "-c", std::to_string(clients), "-d", std::to_string(seconds) + "s",
                                "http://127.0.0.1:" + std::to_string(port) + path});
    cmd.timeout = std::chrono::seconds(seconds + 30);
    auto out = platform::run_child(cmd);
    if (!out.ok() || !out->success()) return 0;
    if (out->stdout_text.find("Non-2xx") != std::string::npos) return 0;
    std::smatch m;
    if (!std::regex_search(out->stdout_text, m, std::regex("Requests/sec:\\s+([0-9.]+)"))) return 0;
    return std::stod(m[1]);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Args: clients, and 1 for the registered server's route, 0 for the unregistered one's.
void BM_AgainstNginx(benchmark::State& state) {
    auto& s = servers();
    auto& n = nginx();
    if (!n.running()) {
        state.SkipWithError("nginx (nginx-light) is not installed or did not start");
        return;
    }
    const int clients = static_cast<int>(state.range(0));
    const Target ours = state.range(1) ? s.server_route() : s.unregistered_route();
    const std::string path = ours.path;
    std::vector<double> theirs_rates, our_rates;
    for (auto _ : state) {
        for (int round = 0; round < env_or("VAM_BENCH_ROUNDS", 3); ++round) {
            theirs_rates.push_back(wrk_rate(n.port, path, clients));
            our_rates.push_back(wrk_rate(ours.port, path, clients));
            our_rates.push_back(wrk_rate(ours.port, path, clients));
            theirs_rates.push_back(wrk_rate(n.port, path, clients));
        }
    }
    const double theirs = median(theirs_rates), mine = median(our_rates);
    if (theirs == 0 || mine == 0) state.SkipWithError("wrk is missing or saw failed requests");
    state.counters["nginx_rps"] = theirs;
    state.counters["ours_rps"] = mine;
    state.counters["ratio"] = theirs > 0 ? mine / theirs : 0;
}
BENCHMARK(BM_AgainstNginx)
    ->ArgNames({"clients", "registered"})
    ->Args({50, 1})
    ->Args({200, 1})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
