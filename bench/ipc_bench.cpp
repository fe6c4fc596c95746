// Cost of one trivial command: in-process dispatch (sync and async), and the whole round trip from a
// page over a kept-alive loopback HTTP connection. The round trips of two real async commands, one
// answering from memory (`is_restart_scheduler_running`) and one reading the database
// (`get_all_app_settings`), run in A B B A rounds beside a keep-alive HTTP echo written in plain C
// on the same client; the counter `ratio` is the median of the rounds' ours / echo (target: at most
// 3 for both). Every reply of ours must hold what the command answers. The settings read is also
// timed by its stages in process (the read alone, with the reply, the kept list of the command),
// and its rows read and written through the value model each time, as before the list was kept and
// replies were written straight to text. Three plain list reads (the restart configs, the
// scheduled events and the profiles' ports) run the same way against the echo at 1 row (as the
// target of at most 3 was set) and at 10, 100 and 500 rows; the events' list also as every read was
// made before (on the blocking pool and back); and a read of 10,000 rows shows how long a read that
// moves to the blocking pool holds the calling thread first (`held_us`). The round trips run with
// the program's log written as the program writes it, so a command that logs on every call pays for
// its lines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <string_view>
#include <thread>

#include "checks.hpp"
#include "commands/automated_restarts_commands.hpp"
#include "commands/event_scheduler_commands.hpp"
#include "commands/port_conflict_commands.hpp"
#include "commands/profile_commands.hpp"
#include "commands/settings_commands.hpp"
#include "database/automated_restarts.hpp"
#include "database/change_stamps.hpp"
#include "database/db_conn.hpp"
#include "database/event_scheduler.hpp"
#include "database/profiles.hpp"
#include "database/schema.hpp"
#include "database/settings.hpp"
#include "database/settings_memo.hpp"
#include "ipc/events.hpp"
#include "ipc/router.hpp"
#include "logging/logging.hpp"
#include "rounds.hpp"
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

// ---- Real commands against a C echo.

// One connection at a time: reads a request's head and its Content-Length body, answers with a
// fixed keep-alive reply, until the peer closes.
class CEcho {
  public:
    CEcho() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CEcho() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

  private:
    void serve() {
        for (;;) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            answer(fd);
            ::close(fd);
        }
    }
    static void answer(int fd) {
        static const char reply[] =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4\r\n\r\ntrue";
        char buf[8192];
        std::size_t have = 0;
        for (;;) {
            const char* end = static_cast<const char*>(memmem(buf, have, "\r\n\r\n", 4));
            if (end) {
                std::size_t head = static_cast<std::size_t>(end - buf) + 4;
                std::size_t body = 0;
                if (const char* cl = static_cast<const char*>(memmem(buf, head, "Content-Length: ", 16)))
                    body = std::strtoul(cl + 16, nullptr, 10);
                if (have >= head + body) {
                    if (::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL) < 0) return;
                    std::memmove(buf, buf + head + body, have - head - body);
                    have -= head + body;
                    continue;
                }
            }
            ssize_t n = ::recv(fd, buf + have, sizeof buf - have, 0);
            if (n <= 0) return;
            have += static_cast<std::size_t>(n);
        }
    }
    int listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The settings list read each time with its reply built as a value and then written, as replies
// were before they were written straight to text and kept: the "before" of those changes, in the
// same run.
vam::awaitable<vam::Result<vam::Json>> all_app_settings_as_value(vam::commands::settings_commands::Db db) {
    co_return co_await vam::with_db(
        db.ptr,
        [](vam::database::Connection& c) -> vam::Result<vam::Json> {
            VAM_TRY(auto rows, vam::database::list_settings(c));
            return vam::to_json(rows);
        },
        [](const std::string&) {});
}

vam::ipc::CommandTable& real_table() {
    namespace restarts = vam::commands::automated_restarts_commands;
    namespace settings = vam::commands::settings_commands;
    static vam::ipc::CommandTable table = [] {
        vam::ipc::CommandTable t;
        t.add(vam::ipc::make_entry<&restarts::is_restart_scheduler_running>(
            "commands::automated_restarts_commands", "is_restart_scheduler_running", vam::ipc::Kind::Async,
            {}));
        t.add(vam::ipc::make_entry<&settings::get_all_app_settings>(
            "commands::settings_commands", "get_all_app_settings", vam::ipc::Kind::Async, {}));
        t.add(vam::ipc::make_entry<&all_app_settings_as_value>(
            "commands::bench", "get_all_app_settings_as_value", vam::ipc::Kind::Async, {}));
        return t;
    }();
    return table;
}

// A kept-alive client that sends one POST and reads its answer at a time.
class Client {
  public:
    Client(std::uint16_t port, const std::string& command, const std::string& token) : stream_(io_) {
        stream_.connect(tcp::endpoint(vam::asio::ip::make_address("127.0.0.1"), port));
        stream_.socket().set_option(tcp::no_delay(true));
        req_ = {http::verb::post, "/ipc/" + command, 11};
        req_.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        req_.set(http::field::authorization, "Bearer " + token);
        req_.set(http::field::content_type, "application/json");
        req_.body() = "{}";
        req_.prepare_payload();
        // Room for a whole answer, so that a longer one is not read in small pieces.
        buffer_.reserve(64 * 1024);
    }
    // Seconds per call over `n` calls; false when an answer was no 200 or lacked `expected`.
    bool run(int n, double& per_call, std::string_view expected = {}) {
        bool ok = true;
        per_call = vam::bench::seconds_of([&] {
                       for (int i = 0; i < n; ++i) {
                           http::write(stream_, req_);
                           http::response<http::string_body> res;
                           http::read(stream_, buffer_, res);
                           ok = ok && res.result() == http::status::ok &&
                                res.body().find(expected) != std::string::npos;
                       }
                   }) /
                   n;
        return ok;
    }

  private:
    vam::asio::io_context io_;
    vam::beast::tcp_stream stream_;
    http::request<http::string_body> req_;
    vam::beast::flat_buffer buffer_;
};

struct RealCommands {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vam-ipc-bench-" + std::to_string(std::random_device{}()));
    std::shared_ptr<vam::AppState> state = std::make_shared<vam::AppState>();
    vam::ipc::AppHandle app = vam::ipc::make_app_handle(state);
    std::unique_ptr<vam::shell::LoopbackServer> server;
    std::uint16_t port = 0;

    RealCommands() {
        std::filesystem::create_directories(dir);
        auto conn = vam::database::init_database((dir / vam::database::kDatabaseFileName).string());
        if (!conn.ok()) throw std::runtime_error(conn.error());
        // A settings page's worth of rows.
        for (int i = 0; i < 12; ++i)
            (void)vam::database::insert_setting(*conn, "bench_key_" + std::to_string(i),
                                                "value " + std::to_string(i));
        state->manage<vam::DbConn>(std::make_shared<vam::DbConn>(std::move(conn).value()));
        server = std::make_unique<vam::shell::LoopbackServer>(app, real_table());
        auto p = server->start(0);
        if (!p.ok()) throw std::runtime_error(p.error());
        port = *p;
    }
    ~RealCommands() {
        server->stop();
        state->clear();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// The program's log, written as the program writes it (the daily file, in a folder of the
// benchmark's own, its working folder from here on): a command that logs on every call pays for its
// lines here as it does there.
void log_as_the_program() {
    static const struct Log {
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("vam-ipc-bench-log-" + std::to_string(std::random_device{}()));
        Log() {
            std::filesystem::create_directories(dir);
            std::filesystem::current_path(dir);
            if (auto s = vam::logging::init_logging(); !s.ok()) throw std::runtime_error(s.error());
        }
        ~Log() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } log;
}

// `expected` is a part of every reply of ours: a call whose work did not happen fails the run.
void versus_echo(benchmark::State& state, std::uint16_t port, const std::string& token, const char* command,
                 std::string_view expected, int calls = 2000) {
    log_as_the_program();
    const int kCalls = calls;
    CEcho echo;
    Client ours(port, command, token);
    Client theirs(echo.port(), command, "none");
    double warm = 0;
    if (!ours.run(200, warm, expected) || !theirs.run(200, warm)) {
        state.SkipWithError("a call failed");
        return;
    }
    std::vector<double> ratios, ours_s, echo_s;
    for (auto _ : state) {
        double a1 = 0, b1 = 0, b2 = 0, a2 = 0;
        bool ok = theirs.run(kCalls, a1) && ours.run(kCalls, b1, expected) &&
                  ours.run(kCalls, b2, expected) && theirs.run(kCalls, a2);
        if (!ok) {
            state.SkipWithError("a call failed");
            return;
        }
        ratios.push_back((b1 + b2) / (a1 + a2));
        ours_s.push_back((b1 + b2) / 2);
        echo_s.push_back((a1 + a2) / 2);
    }
    state.counters["echo_us"] = 1e6 * vam::bench::median(echo_s);
    state.counters["ours_us"] = 1e6 * vam::bench::median(ours_s);
    state.counters["ratio"] = vam::bench::median(std::move(ratios));
}

void versus_echo(benchmark::State& state, const char* command, std::string_view expected) {
    static RealCommands real;
    versus_echo(state, real.port, real.server->token(), command, expected);
}

// ---- Plain reads of n rows: restart configs, scheduled events and the profiles' ports.

// The events' list as every read was made before: always on the blocking pool and back.
vam::awaitable<vam::Result<std::vector<vam::ScheduledEvent>>> all_scheduled_events_on_pool(
    vam::ipc::State<vam::DbConn> db) {
    co_return co_await vam::blocking([db = db.ptr]() -> vam::Result<std::vector<vam::ScheduledEvent>> {
        auto guard = db->lock_db();
        if (!guard.ok()) return vam::err(guard.take_error());
        return vam::database::list_scheduled_events(**guard, false);
    });
}

vam::ipc::CommandTable& plain_reads_table() {
    namespace restarts = vam::commands::automated_restarts_commands;
    namespace events = vam::commands::event_scheduler_commands;
    namespace ports = vam::commands::port_conflict_commands;
    static vam::ipc::CommandTable table = [] {
        vam::ipc::CommandTable t;
        t.add(vam::ipc::make_entry<&restarts::get_all_automated_restart_configs>(
            "commands::automated_restarts_commands", "get_all_automated_restart_configs",
            vam::ipc::Kind::Async, {}));
        t.add(vam::ipc::make_entry<&events::get_all_scheduled_events>(
            "commands::event_scheduler_commands", "get_all_scheduled_events", vam::ipc::Kind::Async,
            {"active_only?"}));
        t.add(vam::ipc::make_entry<&ports::get_all_profiles_ports>(
            "commands::port_conflict_commands", "get_all_profiles_ports", vam::ipc::Kind::Async, {}));
        t.add(vam::ipc::make_entry<&all_scheduled_events_on_pool>(
            "commands::bench", "get_all_scheduled_events_on_pool", vam::ipc::Kind::Async, {}));
        return t;
    }();
    return table;
}

// n profiles made as the profiles page makes them (`create_profile`: the row, the staged settings
// files, the launch options file and run.cmd), a weekly restart for each and n scheduled events.
// The listing is timed once the files are older than the seconds in which a file just written is
// read again: operators list profiles whose files were written long before.
struct PlainRows {
    std::filesystem::path dir;
    std::shared_ptr<vam::AppState> state = std::make_shared<vam::AppState>();
    vam::ipc::AppHandle app = vam::ipc::make_app_handle(state);
    std::unique_ptr<vam::shell::LoopbackServer> server;
    std::uint16_t port = 0;

    explicit PlainRows(int n)
        : dir(std::filesystem::temp_directory_path() /
              ("vam-ipc-bench-rows-" + std::to_string(n) + "-" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(dir);
        auto conn = vam::database::init_database((dir / vam::database::kDatabaseFileName).string());
        if (!conn.ok()) throw std::runtime_error(conn.error());
        // Without the seeded preset events, so that each list holds exactly n rows.
        if (auto s = conn->execute_batch("DELETE FROM event_scheduled_events"); !s.ok())
            throw std::runtime_error(s.error());
        state->manage<vam::DbConn>(std::make_shared<vam::DbConn>(std::move(conn).value()));
        {
            QuietStdout quiet;  // the creation's lines about the files it writes
            for (int i = 0; i < n; ++i) seed(i);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        server = std::make_unique<vam::shell::LoopbackServer>(app, plain_reads_table());
        auto p = server->start(0);
        if (!p.ok()) throw std::runtime_error(p.error());
        port = *p;
    }
    ~PlainRows() {
        server->stop();
        state->clear();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

  private:
    // Standard output sent nowhere for the scope's lifetime.
    struct QuietStdout {
        int saved = ::dup(STDOUT_FILENO);
        QuietStdout() {
            std::fflush(stdout);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
        ~QuietStdout() {
            std::fflush(stdout);
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        }
    };

    void seed(int i) const {
        const std::string n = std::to_string(i);
        char uuid[37];
        std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", i);
        vam::Profile profile;
        profile.uuid = uuid;
        profile.name = "Server " + n;
        profile.install_path = (dir / "servers" / n).string();
        profile.tracking_id = "tracking-" + n;
        const auto db = state->get<vam::DbConn>();
        if (auto made = vam::block_on(vam::commands::profile_commands::create_profile(profile, {db}, app));
            !made.ok())
            throw std::runtime_error(made.error());
        vam::CreateAutomatedRestartRequest restart;
        restart.profile_uuid = profile.uuid;
        restart.enabled = true;
        restart.monday = true;
        restart.restart_time = "04:00";
        vam::CreateScheduledEventRequest event;
        event.name = "Event " + n;
        event.mod_ids = {"100" + n};
        event.start_datetime = 2'000'000'000 + i;
        event.end_datetime = 2'000'100'000 + i;
        auto guard = db->lock_db();
        if (!guard.ok()) throw std::runtime_error(guard.error());
        auto& c = **guard;
        if (auto r = vam::database::automated_restarts_table().insert(c, restart); !r.ok())
            throw std::runtime_error(r.error());
        if (auto e = vam::database::insert_scheduled_event(c, event, 1'700'000'000); !e.ok())
            throw std::runtime_error(e.error());
    }
};

PlainRows& plain_rows(int n) {
    static std::map<int, std::unique_ptr<PlainRows>> made;
    auto& at = made[n];
    if (!at) at = std::make_unique<PlainRows>(n);
    return *at;
}

// Fewer calls for more rows, so that each case takes about as long.
void plain_read_versus_echo(benchmark::State& state, const char* command, const char* last_row_field) {
    const int n = static_cast<int>(state.range(0));
    auto& rows = plain_rows(n);
    const std::string expected = std::string(last_row_field) + std::to_string(n - 1) + "\"";
    versus_echo(state, rows.port, rows.server->token(), command, expected,
                n >= 500   ? 150
                : n >= 100 ? 500
                           : 2000);
}

void plain_read_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(10)->Arg(100)->Arg(500)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);
}

void BM_AllRestartConfigsVsEcho(benchmark::State& state) {
    plain_read_versus_echo(state, "get_all_automated_restart_configs", R"("profile_name":"Server )");
}
BENCHMARK(BM_AllRestartConfigsVsEcho)->Apply(plain_read_sizes);

void BM_AllScheduledEventsVsEcho(benchmark::State& state) {
    plain_read_versus_echo(state, "get_all_scheduled_events", R"("name":"Event )");
}
BENCHMARK(BM_AllScheduledEventsVsEcho)->Apply(plain_read_sizes);

void BM_AllScheduledEventsOnPoolVsEcho(benchmark::State& state) {
    plain_read_versus_echo(state, "get_all_scheduled_events_on_pool", R"("name":"Event )");
}
BENCHMARK(BM_AllScheduledEventsOnPoolVsEcho)->Apply(plain_read_sizes);

// Target: at most 3 times the echo at 1 profile, at most 20 us a profile at 100.
void BM_AllProfilesPortsVsEcho(benchmark::State& state) {
    plain_read_versus_echo(state, "get_all_profiles_ports", R"("name":"Server )");
    state.counters["us_per_profile"] = state.counters["ours_us"] / static_cast<double>(state.range(0));
}
BENCHMARK(BM_AllProfilesPortsVsEcho)->Apply(plain_read_sizes);

// The scheduled events' read and reply alone, on the calling thread: what the list costs without
// the round trip.
void BM_AllScheduledEventsInPlace(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto& rows = plain_rows(static_cast<int>(n));
    auto db = rows.state->try_get<vam::DbConn>();
    for (auto _ : state) {
        auto guard = db->lock_db();
        auto events = vam::database::list_scheduled_events(**guard, false);
        if (vam::bench::stopped_unless(state, events, n, "the events listed")) break;
        benchmark::DoNotOptimize(vam::ipc::make_reply(std::move(events)));
    }
}
BENCHMARK(BM_AllScheduledEventsInPlace)->Arg(10)->Arg(100)->Arg(500);

// The read and then `write` of its rows, on the calling thread.
template <class Write>
void settings_in_place(benchmark::State& state, Write write) {
    static RealCommands real;
    auto db = real.state->try_get<vam::DbConn>();
    for (auto _ : state) {
        auto guard = db->lock_db();
        auto rows = vam::database::list_settings(**guard);
        benchmark::DoNotOptimize(write(std::move(rows)));
    }
}

// The read and the reply's JSON alone.
void BM_AllAppSettingsInPlace(benchmark::State& state) {
    settings_in_place(state, [](auto rows) { return vam::ipc::make_reply(std::move(rows)); });
}
BENCHMARK(BM_AllAppSettingsInPlace);

// The read as the command makes it: the reply's text kept from the last read while no commit came
// to the file since (its WAL index's header unchanged), else while the table's change stamp stays.
void BM_AllAppSettingsMemoInPlace(benchmark::State& state) {
    static RealCommands real;
    auto db = real.state->try_get<vam::DbConn>();
    vam::database::SettingsListMemo memo;
    for (auto _ : state) {
        auto guard = db->lock_db();
        auto text = memo.list_text(**guard);
        if (!text.ok() || text->find(R"("key":"bench_key_9")") == std::string::npos) {
            state.SkipWithError("the kept list lacks its rows");
            return;
        }
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_AllAppSettingsMemoInPlace);

// The stamp's read alone: what a kept read costs once another commit came to the file.
void BM_SettingsStampInPlace(benchmark::State& state) {
    static RealCommands real;
    auto db = real.state->try_get<vam::DbConn>();
    for (auto _ : state) {
        auto guard = db->lock_db();
        auto stamp = vam::database::read_change_stamp(**guard, "settings");
        if (!stamp.ok() || !*stamp) {
            state.SkipWithError("no stamp");
            return;
        }
        benchmark::DoNotOptimize(stamp);
    }
}
BENCHMARK(BM_SettingsStampInPlace);

// The read alone, and the reply written through the value model, to show where the time goes.
void BM_AllAppSettingsReadOnly(benchmark::State& state) {
    settings_in_place(state, [](auto rows) { return rows.ok(); });
}
BENCHMARK(BM_AllAppSettingsReadOnly);

void BM_AllAppSettingsInPlaceAsValue(benchmark::State& state) {
    settings_in_place(state, [](auto rows) { return vam::json_write(vam::to_json(*rows)); });
}
BENCHMARK(BM_AllAppSettingsInPlaceAsValue);

// The same command in process, without HTTP: what the hand-offs alone cost.
void BM_DispatchAllAppSettings(benchmark::State& state) {
    static RealCommands real;
    for (auto _ : state) {
        std::promise<vam::ipc::Reply> p;
        vam::ipc::dispatch_command(
            vam::ipc::Invocation{"get_all_app_settings", vam::Json::object(), real.app},
            [&](vam::ipc::Reply r) { p.set_value(std::move(r)); }, real_table());
        benchmark::DoNotOptimize(p.get_future().get());
    }
}
BENCHMARK(BM_DispatchAllAppSettings)->UseRealTime();

void BM_RestartSchedulerRunningVsEcho(benchmark::State& state) {
    versus_echo(state, "is_restart_scheduler_running", "false");
}
BENCHMARK(BM_RestartSchedulerRunningVsEcho)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AllAppSettingsVsEcho(benchmark::State& state) {
    versus_echo(state, "get_all_app_settings", R"("key":"bench_key_9","value":"value 9")");
}
BENCHMARK(BM_AllAppSettingsVsEcho)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AllAppSettingsAsValueVsEcho(benchmark::State& state) {
    versus_echo(state, "get_all_app_settings_as_value", R"("key":"bench_key_9")");
}
BENCHMARK(BM_AllAppSettingsAsValueVsEcho)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- A long read: how long it holds the thread that asked for it before it moves to the pool.

struct TimedRun {
    std::thread::id thread;
    double seconds = 0;
};

// Reads every row of t, noting each run's thread and time.
struct TimedReadAll {
    std::shared_ptr<std::vector<TimedRun>> runs;
    vam::Result<std::size_t> operator()(vam::database::Connection& c) const {
        const auto start = std::chrono::steady_clock::now();
        auto note = [&] {
            runs->push_back(
                {std::this_thread::get_id(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()});
        };
        auto st = c.prepare("SELECT v FROM t");
        if (!st.ok()) return vam::err(st.take_error());
        std::size_t n = 0;
        for (;;) {
            auto row = st->step();
            if (!row.ok()) {
                note();
                return vam::err(row.take_error());
            }
            if (!*row) break;
            benchmark::DoNotOptimize(st->get_text(0));
            ++n;
        }
        note();
        return n;
    }
};

vam::awaitable<vam::Result<std::size_t>> timed_read_on_worker(std::shared_ptr<vam::DbConn> db,
                                                              TimedReadAll read, std::thread::id& caller) {
    caller = std::this_thread::get_id();
    co_return co_await vam::with_db(std::move(db), std::move(read));
}

// 10,000 rows of a kilobyte, read by a call site that was a short read until then: `held_us` is the
// time its run in place held the runtime worker before it was cut, `read_us` the whole read.
void BM_TenThousandRowReadMovesToThePool(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vam-ipc-bench-long-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto conn = vam::database::init_database((dir / vam::database::kDatabaseFileName).string());
    if (!conn.ok() ||
        !conn->execute_batch("CREATE TABLE t (v TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                             "SELECT i + 1 FROM n WHERE i < 10000) "
                             "INSERT INTO t SELECT printf('%01000d', i) FROM n")
             .ok()) {
        state.SkipWithError("no database");
        return;
    }
    auto db = std::make_shared<vam::DbConn>(std::move(conn).value());
    auto runs = std::make_shared<std::vector<TimedRun>>();
    std::vector<double> held, whole;
    for (auto _ : state) {
        vam::detail::db_route_of<TimedReadAll>.store(vam::detail::DbRoute::InPlace);
        runs->clear();
        std::thread::id caller;
        auto n = vam::block_on(timed_read_on_worker(db, TimedReadAll{runs}, caller));
        if (!n.ok() || *n != 10'000 || runs->size() != 2 || (*runs)[0].thread != caller ||
            (*runs)[1].thread == caller) {
            state.SkipWithError("the read was not cut in place and done whole on the pool");
            break;
        }
        held.push_back((*runs)[0].seconds);
        whole.push_back((*runs)[1].seconds);
    }
    if (!held.empty()) {
        state.counters["held_us"] = 1e6 * vam::bench::median(held);
        state.counters["read_us"] = 1e6 * vam::bench::median(whole);
    }
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_TenThousandRowReadMovesToThePool)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
