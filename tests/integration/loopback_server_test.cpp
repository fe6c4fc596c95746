#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "../support/eventually.hpp"
#include "../support/thread_id.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "main/command_table.hpp"
#include "shell/app_plugins.hpp"
#include "shell/loopback_context.hpp"
#include "shell/loopback_server.hpp"
#include "shell/page_origin.hpp"

namespace vam::test {
namespace {

using namespace std::chrono_literals;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

Result<std::string> echo_name(std::string name) {
    if (name == "fail") return err("Echo failed: asked to");
    return name;
}

Result<std::string> sync_echo(std::string name) {
    return name;
}

// Larger than a loopback socket takes at once: the answer cannot go out whole where it is made.
Result<std::string> loopback_large_reply() {
    return std::string(24 * 1024 * 1024, 'x');
}

std::atomic<int> count_runs{0};
Result<int> count_run() {
    return ++count_runs;
}

// A plain blocking HTTP/1.1 client on one connection.
struct Client {
    asio::io_context io;
    beast::tcp_stream stream{io};
    beast::flat_buffer buffer;
    explicit Client(std::uint16_t port) {
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    http::response<http::string_body> send(http::request<http::string_body> req) {
        req.prepare_payload();
        http::write(stream, req);
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        return res;
    }
};

class LoopbackServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto* e : command_table().all()) table.add(*e);
        table.add(ipc::make_entry<&echo_name>("commands::test", "echo_name", ipc::Kind::Async, {"name"}));
        table.add(ipc::make_entry<&sync_echo>("commands::test", "sync_echo", ipc::Kind::Sync, {"name"}));
        table.add(ipc::make_entry<&loopback_large_reply>("commands::test", "loopback_large_reply",
                                                         ipc::Kind::Async, {}));
        server = std::make_unique<shell::LoopbackServer>(app, table);
        shell::add_app_operations(server->plugins(), shell::application_context());
        auto port = server->start(0);
        ASSERT_TRUE(port.ok()) << port.error();
        ASSERT_NE(*port, 0);
        host = "127.0.0.1:" + std::to_string(*port);
    }
    void TearDown() override { server->stop(); }

    http::request<http::string_body> ipc(std::string command, std::string body = "{}",
                                         const char* content_type = "application/json") {
        http::request<http::string_body> req{http::verb::post, "/ipc/" + command, 11};
        req.set(http::field::host, host);
        req.set(http::field::authorization, "Bearer " + server->token());
        if (content_type) req.set(http::field::content_type, content_type);
        req.body() = std::move(body);
        return req;
    }

    ipc::CommandTable table;
    ipc::AppHandle app = ipc::make_app_handle(std::make_shared<AppState>());
    std::unique_ptr<shell::LoopbackServer> server;
    std::string host;
};

TEST_F(LoopbackServerTest, TokenAndUrl) {
    // 32 bytes in URL-safe Base64 without padding.
    EXPECT_EQ(server->token().size(), 43u);
    EXPECT_EQ(
        server->token().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    EXPECT_EQ(server->ui_url(), "http://" + host + "/?token=" + server->token());
    shell::LoopbackServer other(app, table);
    ASSERT_TRUE(other.start(0).ok());
    EXPECT_NE(other.token(), server->token());
}

TEST_F(LoopbackServerTest, CommandsOverOneKeptAliveConnection) {
    Client c(server->port());
    struct Case {
        std::string command;
        std::string body;
        const char* content_type;
        unsigned status;
        std::string reply;
    } cases[] = {
        {"is_elevated_instance", "{}", "application/json", 200, "false"},
        {"check_elevation_requirement", "", nullptr, 200, "true"},
        {"echo_name", R"({"name":"é"})", "application/json; charset=utf-8", 200, R"("é")"},
        {"sync_echo", R"({"name":"s"})", "application/json", 200, R"("s")"},
        {"echo_name", R"({"name":"fail"})", "application/json", 400, R"("Echo failed: asked to")"},
        {"echo_name", R"({"name":1})", "application/json", 400,
         R"("invalid args `name` for command `echo_name`: invalid type: integer `1`, expected a string")"},
        {"echo_name", R"({"name":"x"})", "text/plain", 400,
         R"("invalid args `name` for command `echo_name`: command echo_name expected a value for key name but the IPC call used a bytes payload")"},
        {"Is_elevated_instance", "{}", "application/json", 404,
         R"("Command Is_elevated_instance not found")"},
        {"is_elevated_instance%20", "{}", "application/json", 404,
         R"("Command is_elevated_instance  not found")"},
        {"plugin:window|close", "{}", "application/json", 404, R"("Command plugin:window|close not found")"},
        {"plugin%3Aapp%7Cversion", "{}", "application/json", 200, R"("0.4.30")"},
        {"plugin:process|exit", "{}", "application/json", 400,
         R"("Command plugin:process|exit not allowed for window \"main\" by its permission set")"},
        {"echo_name", "{\"name\":", "application/json", 400, ""},
    };
    for (const auto& k : cases) {
        auto res = c.send(ipc(k.command, k.body, k.content_type));
        EXPECT_EQ(res.result_int(), k.status) << k.command << " " << k.body;
        if (!k.reply.empty()) EXPECT_EQ(res.body(), k.reply) << k.command << " " << k.body;
        EXPECT_EQ(res[http::field::content_type], "application/json");
        EXPECT_TRUE(res.keep_alive());
    }
}

// An answer is made as text where its command completes: the very bytes Beast writes for the same
// response, for either HTTP version, kept alive or not.
TEST(LoopbackAnswerText, IsWhatBeastWritesForTheSameResponse) {
    for (unsigned version : {10u, 11u})
        for (bool keep_alive : {true, false})
            for (auto status : {http::status::ok, http::status::bad_request, http::status::not_found})
                for (std::string body : {std::string(), std::string(R"([{"id":1,"key":"k","value":"v"}])")}) {
                    http::response<http::string_body> res{status, version};
                    res.set(http::field::content_type, "application/json");
                    res.set(http::field::cache_control, "no-store");
                    res.keep_alive(keep_alive);
                    res.body() = body;
                    res.prepare_payload();
                    std::ostringstream written;
                    written << res;
                    EXPECT_EQ(shell::loopback::json_answer_text(version, keep_alive, status, body),
                              written.str())
                        << version << " " << keep_alive << " " << static_cast<unsigned>(status) << " "
                        << body;
                }
}

TEST_F(LoopbackServerTest, AnAnswerKeepsTheRequestsVersionAndConnection) {
    struct Case {
        const char* version;
        const char* asked;     // the request's Connection field
        const char* answered;  // the answer's
    } cases[] = {
        {"1.1", "", ""},
        {"1.1", "Connection: close\r\n", "Connection: close\r\n"},
        {"1.0", "", ""},
        {"1.0", "Connection: keep-alive\r\n", "Connection: keep-alive\r\n"},
    };
    for (const auto& k : cases) {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->port()));
        const std::string body = R"({"name":"s"})";
        const std::string req = std::string("POST /ipc/sync_echo HTTP/") + k.version + "\r\nHost: " + host +
                                "\r\nAuthorization: Bearer " + server->token() +
                                "\r\nContent-Type: application/json\r\n" + k.asked +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        asio::write(socket, asio::buffer(req));
        socket.shutdown(tcp::socket::shutdown_send);
        std::string got;
        beast::error_code ec;
        asio::read(socket, asio::dynamic_buffer(got), ec);
        EXPECT_EQ(ec, asio::error::eof);
        EXPECT_EQ(got, std::string("HTTP/") + k.version +
                           " 200 OK\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n" +
                           k.answered + "Content-Length: 3\r\n\r\n\"s\"")
            << k.version << " " << k.asked;
    }
}

// A connection's idle limit: never due while paused (a command runs), due once a renewal's limit
// has passed, and never after it was stopped.
TEST(LoopbackIdleWatch, EndsAConnectionOnlyOnceARenewalsLimitPassed) {
    using Clock = shell::loopback::IdleWatch::Clock;
    constexpr auto limit = 30ms;
    asio::io_context io;
    std::optional<Clock::time_point> ended;
    shell::loopback::IdleWatch watch(io.get_executor(), limit, [&] { ended = Clock::now(); });
    watch.pause();
    io.run_for(limit * 4);
    EXPECT_FALSE(ended);
    const auto renewed = Clock::now();
    watch.renew();
    for (int i = 0; i < 1000 && !ended; ++i) io.run_for(limit);
    ASSERT_TRUE(ended);
    EXPECT_GE(*ended - renewed, limit);

    std::optional<Clock::time_point> after_stop;
    shell::loopback::IdleWatch stopped(io.get_executor(), limit, [&] { after_stop = Clock::now(); });
    stopped.renew();
    stopped.stop();
    io.restart();
    io.run_for(limit * 3);
    EXPECT_FALSE(after_stop);
}

// An answer is sent from where its command completes; what the socket cannot take then is written
// by the server, before the connection's next call is read.
TEST_F(LoopbackServerTest, AnAnswerTooLargeForTheSocketArrivesWholeBeforeTheNext) {
    Client c(server->port());
    c.buffer = beast::flat_buffer(64 * 1024 * 1024);
    for (int round = 0; round < 2; ++round) {
        http::request<http::string_body> large = ipc("loopback_large_reply");
        large.prepare_payload();
        http::write(c.stream, large);
        // Not read yet: the answer fills the socket while the next call is already on its way.
        http::request<http::string_body> next = ipc("echo_name", R"({"name":"after"})");
        next.prepare_payload();
        http::write(c.stream, next);
        http::response_parser<http::string_body> first;
        first.body_limit(64 * 1024 * 1024);
        http::read(c.stream, c.buffer, first);
        EXPECT_EQ(first.get().result_int(), 200);
        EXPECT_EQ(first.get().body().size(), 24u * 1024 * 1024 + 2);
        EXPECT_EQ(first.get().body().find_first_not_of('x', 1), first.get().body().size() - 1);
        http::response<http::string_body> second;
        http::read(c.stream, c.buffer, second);
        EXPECT_EQ(second.body(), R"("after")");
        EXPECT_TRUE(second.keep_alive());
    }
}

TEST_F(LoopbackServerTest, RequestsWithoutTheTokenOrFromElsewhereAreRefused) {
    struct Case {
        const char* what;
        std::function<void(http::request<http::string_body>&)> change;
        unsigned status;
    } cases[] = {
        {"no token", [](auto& r) { r.erase(http::field::authorization); }, 401},
        {"wrong token", [](auto& r) { r.set(http::field::authorization, "Bearer abc"); }, 401},
        {"token with more after it",
         [this](auto& r) { r.set(http::field::authorization, "Bearer " + server->token() + "x"); }, 401},
        {"foreign host", [](auto& r) { r.set(http::field::host, "attacker.example"); }, 403},
        {"foreign host with our port",
         [this](auto& r) { r.set(http::field::host, "attacker.example:" + std::to_string(server->port())); },
         403},
        {"other port", [](auto& r) { r.set(http::field::host, "127.0.0.1:1"); }, 403},
        {"our port and more digits",
         [this](auto& r) { r.set(http::field::host, "127.0.0.1:" + std::to_string(server->port()) + "0"); },
         403},
        {"no port", [](auto& r) { r.set(http::field::host, "127.0.0.1"); }, 403},
        {"our address twice",
         [this](auto& r) {
             r.set(http::field::host, "127.0.0.1:127.0.0.1:" + std::to_string(server->port()));
         },
         403},
        {"foreign origin", [](auto& r) { r.set(http::field::origin, "http://evil.example"); }, 403},
        {"foreign origin without token",
         [](auto& r) {
             r.set(http::field::origin, "http://evil.example");
             r.erase(http::field::authorization);
         },
         403},
        {"own origin", [this](auto& r) { r.set(http::field::origin, "http://" + host); }, 200},
        {"localhost",
         [this](auto& r) {
             auto p = std::to_string(server->port());
             r.set(http::field::host, "LocalHost:" + p);
             r.set(http::field::origin, "http://localhost:" + p);
         },
         200},
    };
    for (const auto& k : cases) {
        Client c(server->port());
        auto req = ipc("is_elevated_instance");
        k.change(req);
        auto res = c.send(req);
        EXPECT_EQ(res.result_int(), k.status) << k.what;
        if (k.status == 200) EXPECT_EQ(res.body(), "false") << k.what;
    }

    Client c(server->port());
    http::request<http::string_body> page{http::verb::get, "/?token=" + server->token(), 11};
    page.set(http::field::host, host);
    auto res = c.send(page);
    EXPECT_EQ(res.result_int(), 200u);
    EXPECT_EQ(res[http::field::content_type], "text/html; charset=utf-8");
    EXPECT_EQ(res["Referrer-Policy"], "no-referrer");
    http::request<http::string_body> get_ipc{http::verb::get, "/ipc/is_elevated_instance", 11};
    get_ipc.set(http::field::host, host);
    EXPECT_EQ(c.send(get_ipc).result_int(), 405u);
}

TEST_F(LoopbackServerTest, APortInUseIsAnError) {
    shell::LoopbackServer second(app, table);
    auto r = second.start(server->port());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Failed to bind 127.0.0.1:" + std::to_string(server->port()) + ": ", 0), 0u)
        << r.error();
}

// A page listening on /events.
struct EventClient {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;

    beast::error_code connect(std::uint16_t port, const std::string& target, const std::string& origin = "") {
        beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        if (!origin.empty())
            ws.set_option(websocket::stream_base::decorator(
                [origin](websocket::request_type& r) { r.set(http::field::origin, origin); }));
        beast::error_code ec;
        ws.handshake("127.0.0.1:" + std::to_string(port), target, ec);
        return ec;
    }

    void send(const std::string& text) { ws.write(asio::buffer(text)); }

    // The next frame, or nothing after a while.
    std::optional<std::string> next(std::chrono::milliseconds wait = 5s) {
        std::optional<std::string> out;
        beast::get_lowest_layer(ws).expires_after(wait);
        ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
            if (!ec) out = beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
        });
        io.restart();
        io.run();
        return out;
    }
};

bool wait_for_pages(const ipc::EventHub& hub, std::size_t n) {
    return testing::eventually([&] { return hub.page_count() == n; }, 5s);
}

TEST_F(LoopbackServerTest, EveryPageReceivesEventsAndOneLeavingStopsNoOther) {
    const std::string target = "/events?token=" + server->token();
    EventClient a, b;
    ASSERT_FALSE(a.connect(server->port(), target));
    ASSERT_FALSE(b.connect(server->port(), target, "http://" + host));
    ASSERT_TRUE(wait_for_pages(*app.events, 2));

    ASSERT_TRUE(ipc::emit::shutdown_complete(app, "s-1").ok());
    const std::string first = R"({"event":"shutdown_complete","payload":"s-1"})";
    EXPECT_EQ(a.next(), first);
    EXPECT_EQ(b.next(), first);

    // One page goes away without a word, mid-stream.
    ASSERT_TRUE(ipc::emit::bulk_start_started(app, {2}).ok());
    beast::get_lowest_layer(a.ws).socket().close();
    for (std::uint64_t i = 0; i < 50; ++i) (void)ipc::emit::bulk_start_started(app, {i});
    EXPECT_EQ(b.next(), R"({"event":"bulk_start_started","payload":{"total":2}})");
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(b.next(),
                  R"({"event":"bulk_start_started","payload":{"total":)" + std::to_string(i) + "}}");
    EXPECT_TRUE(wait_for_pages(*app.events, 1));
    ASSERT_TRUE(ipc::emit::wipe_confirmed(app, "p").ok());
    EXPECT_EQ(b.next(), R"({"event":"wipe_confirmed","payload":"p"})");
}

TEST_F(LoopbackServerTest, EventStreamsNeedTheTokenAndOurOrigin) {
    struct Case {
        std::string target;
        std::string origin;
        unsigned status;
    } cases[] = {
        {"/events?token=nope", "", 401},
        {"/events?token=", "", 401},
        {"/events?token=" + server->token(), "http://evil.example", 403},
    };
    for (const auto& k : cases) {
        EventClient c;
        EXPECT_TRUE(c.connect(server->port(), k.target, k.origin)) << k.target;
        // The WebSocket client of this Boost does not keep a refused answer: ask in plain HTTP.
        Client plain(server->port());
        http::request<http::string_body> req{http::verb::get, k.target, 11};
        req.set(http::field::host, host);
        req.set(http::field::upgrade, "websocket");
        req.set(http::field::connection, "Upgrade");
        req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        req.set(http::field::sec_websocket_version, "13");
        if (!k.origin.empty()) req.set(http::field::origin, k.origin);
        EXPECT_EQ(plain.send(req).result_int(), k.status) << k.target << " " << k.origin;
    }

    // Without a token in the address the stream opens, but only its first message can be the
    // token: anything else closes it before a single event is sent.
    EventClient wrong;
    ASSERT_FALSE(wrong.connect(server->port(), "/events"));
    wrong.send("nope");
    EXPECT_EQ(wrong.next(2s), std::nullopt);
    EXPECT_EQ(wrong.ws.reason().code, websocket::close_code::policy_error);
    EXPECT_EQ(app.events->page_count(), 0u);
    ASSERT_TRUE(ipc::emit::wipe_confirmed(app, "p").ok());

    EventClient right;
    ASSERT_FALSE(right.connect(server->port(), "/events"));
    right.send(server->token());
    ASSERT_TRUE(wait_for_pages(*app.events, 1));
    ASSERT_TRUE(ipc::emit::wipe_confirmed(app, "q").ok());
    EXPECT_EQ(right.next(), R"({"event":"wipe_confirmed","payload":"q"})");
}

TEST_F(LoopbackServerTest, StopClosesOpenConnections) {
    Client c(server->port());
    EXPECT_EQ(c.send(ipc("is_elevated_instance")).result_int(), 200u);
    EventClient page;
    ASSERT_FALSE(page.connect(server->port(), "/events?token=" + server->token()));
    ASSERT_TRUE(wait_for_pages(*app.events, 1));
    server->stop();
    EXPECT_EQ(app.events->page_count(), 0u);
    EXPECT_EQ(page.next(2s), std::nullopt);
    EXPECT_THROW(c.send(ipc("is_elevated_instance")), boost::system::system_error);
}

// A request too large to be read is answered, not reset: the answer names the limit, and the
// server goes on taking requests. A body right at the limit is read and handled whole.
TEST_F(LoopbackServerTest, OversizedRequestsAreAnsweredWithTheLimit) {
    constexpr std::size_t kLimit = 16 * 1024 * 1024;
    struct Case {
        const char* what;
        std::function<void(http::request<http::string_body>&)> change;
        unsigned status;
        std::string text;
    } cases[] = {
        {"headers past 8 KiB", [](auto& r) { r.set("X-Filler", std::string(9000, 'a')); }, 431,
         R"x("Request header fields too large: the limit is 8 KiB (8192 bytes)")x"},
        {"a body past 16 MiB", [](auto& r) { r.body() = std::string(kLimit + 1, ' '); }, 413,
         R"x("Request body too large: the limit is 16 MiB (16777216 bytes)")x"},
    };
    for (const auto& k : cases) {
        Client c(server->port());
        auto req = ipc("echo_name", R"({"name":"x"})");
        k.change(req);
        auto res = c.send(req);
        EXPECT_EQ(res.result_int(), k.status) << k.what;
        EXPECT_EQ(res.body(), k.text) << k.what;
        EXPECT_FALSE(res.keep_alive()) << k.what;
    }
    const std::string name(kLimit - 32, 'n');
    const std::string body = R"({"name":")" + name + R"("})";
    ASSERT_LE(body.size(), kLimit);
    Client c(server->port());
    auto res = c.send(ipc("echo_name", body));
    EXPECT_EQ(res.result_int(), 200u);
    EXPECT_EQ(res.body().size(), name.size() + 2);
    EXPECT_EQ(c.send(ipc("sync_echo", R"({"name":"after"})")).body(), R"("after")");
}

// Streams opened without a token are each held for the token's time limit, so only so many may wait
// at once; a place is free again once one of them has sent its token.
TEST_F(LoopbackServerTest, EventStreamsWaitingForTheirTokenAreCapped) {
    std::vector<std::unique_ptr<EventClient>> waiting;
    for (int i = 0; i < 64; ++i) {
        waiting.push_back(std::make_unique<EventClient>());
        ASSERT_FALSE(waiting.back()->connect(server->port(), "/events")) << i;
    }
    EventClient refused;
    EXPECT_TRUE(refused.connect(server->port(), "/events"));
    Client plain(server->port());
    http::request<http::string_body> req{http::verb::get, "/events", 11};
    req.set(http::field::host, host);
    req.set(http::field::upgrade, "websocket");
    req.set(http::field::connection, "Upgrade");
    req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    req.set(http::field::sec_websocket_version, "13");
    auto res = plain.send(req);
    EXPECT_EQ(res.result_int(), 503u);
    EXPECT_EQ(res.body(), R"("Too many event streams are waiting for their token")");
    // With the token in the address a page is never held back.
    EventClient page;
    EXPECT_FALSE(page.connect(server->port(), "/events?token=" + server->token()));

    waiting.front()->send(server->token());
    ASSERT_TRUE(wait_for_pages(*app.events, 2));
    EventClient next;
    EXPECT_FALSE(next.connect(server->port(), "/events"));
}

// Whether the server has closed its side of the connection: reading finds its end.
bool closed_by_server(tcp::socket& socket) {
    return testing::eventually([&] {
        beast::error_code ec;
        socket.non_blocking(true, ec);
        char c = 0;
        socket.read_some(asio::buffer(&c, 1), ec);
        return ec == asio::error::eof;
    });
}

// Calls that come before the application is set up wait for it; from the start of the exit on,
// nothing new is accepted and every call is answered 503.
TEST(LoopbackServerExit, CallsWaitForTheSetUpAndEndWithTheExit) {
    auto& runs = count_runs;
    runs = 0;
    ipc::CommandTable table;
    table.add(ipc::make_entry<&count_run>("commands::test", "count_run", ipc::Kind::Sync, {}));
    auto app = ipc::make_app_handle(std::make_shared<AppState>());
    shell::LoopbackServer server(app, table);
    server.hold_commands();
    auto port = server.start(0);
    ASSERT_TRUE(port.ok()) << port.error();
    const std::string host = "127.0.0.1:" + std::to_string(*port);
    auto call = [&](const std::string& command) {
        http::request<http::string_body> req{http::verb::post, "/ipc/" + command, 11};
        req.set(http::field::host, host);
        req.set(http::field::authorization, "Bearer " + server.token());
        req.set(http::field::content_type, "application/json");
        req.body() = "{}";
        return req;
    };

    // A page request is never held: once it is answered, the connection is the server's.
    auto accepted = [&](Client& c, const std::string& with_host) {
        http::request<http::string_body> page{http::verb::get, "/", 11};
        page.set(http::field::host, with_host);
        return c.send(page).result_int() == 200;
    };
    Client early(*port), late(*port);
    ASSERT_TRUE(accepted(early, host));
    auto held = std::async(std::launch::async, [&] { return early.send(call("count_run")); });
    EXPECT_EQ(held.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(runs.load(), 0);
    ::testing::internal::CaptureStdout();
    server.announce();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "UI: " + server.ui_url() + "\n");
    auto first = held.get();
    EXPECT_EQ(first.result_int(), 200u);
    EXPECT_EQ(first.body(), "1");
    EXPECT_EQ(late.send(call("count_run")).body(), "2");

    // A connection between two calls is closed, so its client makes the next one elsewhere.
    server.begin_exit();
    EXPECT_TRUE(closed_by_server(late.stream.socket()));
    EXPECT_TRUE(testing::eventually([&] {
        asio::io_context io;
        tcp::socket s(io);
        beast::error_code ec;
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), *port), ec);
        return ec == asio::error::connection_refused;
    }));
    EXPECT_EQ(runs.load(), 2);
    server.stop();

    // A call still held when the exit begins is answered the same way.
    shell::LoopbackServer unready(app, table);
    unready.hold_commands();
    auto second_port = unready.start(0);
    ASSERT_TRUE(second_port.ok());
    Client waiting(*second_port);
    ASSERT_TRUE(accepted(waiting, "127.0.0.1:" + std::to_string(*second_port)));
    auto req = call("count_run");
    req.set(http::field::host, "127.0.0.1:" + std::to_string(*second_port));
    req.set(http::field::authorization, "Bearer " + unready.token());
    auto pending = std::async(std::launch::async, [&] { return waiting.send(req); });
    EXPECT_EQ(pending.wait_for(300ms), std::future_status::timeout);
    unready.begin_exit();
    EXPECT_EQ(pending.get().result_int(), 503u);
    EXPECT_EQ(runs.load(), 2);
    unready.stop();
}

std::thread::id sync_thread;
Result<bool> note_sync_thread() {
    sync_thread = testing::current_thread_id();
    return true;
}

std::thread::id task_first_thread, task_later_thread;
// Not std::this_thread::get_id: an optimised coroutine may keep its first reading across the wait.
[[nodiscard]] awaitable<Result<bool>> note_task_threads() {
    task_first_thread = testing::current_thread_id();
    co_await sleep_for(1ms);
    task_later_thread = testing::current_thread_id();
    co_return true;
}

std::atomic<int> held_started{0}, held_finished{0};
std::atomic<bool> held_release{false};
// Its first timer is made on the server's thread; it keeps waiting until released.
[[nodiscard]] awaitable<Result<bool>> held_task() {
    ++held_started;
    while (!held_release) co_await sleep_for(5ms);
    ++held_finished;
    co_return true;
}

http::request<http::string_body> ipc_call(const shell::LoopbackServer& server, const std::string& command) {
    http::request<http::string_body> req{http::verb::post, "/ipc/" + command, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(server.port()));
    req.set(http::field::authorization, "Bearer " + server.token());
    req.set(http::field::content_type, "application/json");
    req.body() = "{}";
    return req;
}

// A task command answers from the server's thread up to its first wait, and from the runtime after
// it; one still waiting when the server stops is answered with the end's failure, goes on and ends
// on the runtime, its own answer dropped.
TEST(LoopbackServerExit, TaskCommandsStartOnTheServerThreadAndOutliveItsStop) {
    ipc::CommandTable table;
    table.add(ipc::make_entry<&note_sync_thread>("commands::test", "note_sync_thread", ipc::Kind::Sync, {}));
    table.add(
        ipc::make_entry<&note_task_threads>("commands::test", "note_task_threads", ipc::Kind::Async, {}));
    table.add(ipc::make_entry<&held_task>("commands::test", "held_task", ipc::Kind::Async, {}));
    auto app = ipc::make_app_handle(std::make_shared<AppState>());
    {
        shell::LoopbackServer server(app, table);
        ASSERT_TRUE(server.start(0).ok());
        Client c(server.port());
        EXPECT_EQ(c.send(ipc_call(server, "note_sync_thread")).body(), "true");
        EXPECT_EQ(c.send(ipc_call(server, "note_task_threads")).body(), "true");
        EXPECT_EQ(task_first_thread, sync_thread);
        EXPECT_NE(task_later_thread, sync_thread);

        // Stopped while a call waits, as the exit stops it.
        Client waiting(server.port());
        auto pending =
            std::async(std::launch::async, [&] { return waiting.send(ipc_call(server, "held_task")); });
        ASSERT_TRUE(testing::eventually([] { return held_started == 1; }));
        server.stop();
        const auto ended = pending.get();
        EXPECT_EQ(ended.result_int(), 500u);
        EXPECT_EQ(ended.body(), R"("The application ended before the command held_task finished")");
        EXPECT_EQ(held_finished.load(), 0);
    }
    // The server is gone; the task's timers still fire on the runtime, and it ends there.
    held_release = true;
    EXPECT_TRUE(testing::eventually([] { return held_finished == 1; }));
    // Its answer is dropped with the stopped server's queue, and with it the last of the server.
    EXPECT_TRUE(testing::eventually([&] { return app.state.use_count() == 1; }));
}

std::atomic<bool> exit_call_started{false};
std::atomic<bool> exit_call_released{false};
[[nodiscard]] awaitable<Result<int>> released_call() {
    exit_call_started = true;
    while (!exit_call_released) co_await sleep_for(5ms);
    co_return 7;
}

// Every call the server read before its exit began is answered before its connection closes, and
// the exit waits for that only while a call is in progress.
TEST(LoopbackServerExit, EveryCallReadBeforeTheExitIsAnsweredBeforeItsConnectionCloses) {
    ipc::CommandTable table;
    table.add(ipc::make_entry<&count_run>("commands::test", "count_run", ipc::Kind::Sync, {}));
    table.add(ipc::make_entry<&released_call>("commands::test", "released_call", ipc::Kind::Async, {}));
    auto app = ipc::make_app_handle(std::make_shared<AppState>());
    shell::LoopbackServer server(app, table);
    ASSERT_TRUE(server.start(0).ok());
    EXPECT_TRUE(server.wait_for_answers(0ms));
    Client idle(server.port()), busy(server.port());
    EXPECT_EQ(idle.send(ipc_call(server, "count_run")).result_int(), 200u);
    const int runs = count_runs;
    auto pending =
        std::async(std::launch::async, [&] { return busy.send(ipc_call(server, "released_call")); });
    // Running, not only sent: a connection whose first request is still on its way also holds the
    // exit back, and a request that arrives after the exit began is refused instead.
    ASSERT_TRUE(testing::eventually([] { return exit_call_started.load(); }));
    ASSERT_FALSE(server.wait_for_answers(0ms));

    server.begin_exit();
    EXPECT_TRUE(closed_by_server(idle.stream.socket()));
    EXPECT_FALSE(server.wait_for_answers(50ms));
    EXPECT_EQ(pending.wait_for(0ms), std::future_status::timeout);
    exit_call_released = true;
    EXPECT_TRUE(server.wait_for_answers(60s));
    const auto answer = pending.get();
    EXPECT_EQ(answer.result_int(), 200u);
    EXPECT_EQ(answer.body(), "7");
    // Answered, the connection is between two calls: closed too, and nothing else ran.
    EXPECT_TRUE(closed_by_server(busy.stream.socket()));
    EXPECT_EQ(count_runs.load(), runs);
    server.stop();
}

// The pages' stored settings belong to their origin, so the port stays put between launches.
TEST(PageOrigin, PagesKeepTheirPortUnlessItIsTakenOrAnotherIsAskedFor) {
    ipc::CommandTable table;
    auto app = ipc::make_app_handle(std::make_shared<AppState>());
    std::uint16_t preferred = 0;
    {
        asio::io_context io;
        tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        preferred = probe.local_endpoint().port();
    }
    shell::LoopbackServer first(app, table), second(app, table), third(app, table);
    auto p1 = shell::start_page_server(first, std::nullopt, preferred);
    ASSERT_TRUE(p1.ok()) << p1.error();
    EXPECT_EQ(*p1, preferred);
    EXPECT_EQ(first.ui_url().rfind("http://127.0.0.1:" + std::to_string(preferred) + "/?token=", 0), 0u);

    auto p2 = shell::start_page_server(second, std::nullopt, preferred);
    ASSERT_TRUE(p2.ok()) << p2.error();
    EXPECT_NE(*p2, preferred);
    // A port named on the command line is taken as it is, or start-up fails.
    auto p3 = shell::start_page_server(third, preferred, preferred);
    ASSERT_FALSE(p3.ok());
    EXPECT_NE(p3.error().find("Failed to bind 127.0.0.1:" + std::to_string(preferred)), std::string::npos)
        << p3.error();
    first.stop();
    second.stop();
}

}  // namespace
}  // namespace vam::test
