#include "shell/loopback_server.hpp"

#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <map>

#include "ipc/events.hpp"
#include "ipc/router.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "runtime/runtime.hpp"
#include "runtime/thread.hpp"
#include "shell/embedded_pages.hpp"
#include "shell/loopback_context.hpp"
#include "shell/session_token.hpp"
#include "shell/static_files.hpp"

namespace vam::shell {

using namespace loopback;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// %XX sequences become their byte; a malformed one stays as it is.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]);
            int lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto amp = query.find('&');
        auto part = query.substr(0, amp);
        auto eq = part.find('=');
        if (part.substr(0, eq) == name)
            return percent_decode(eq == std::string_view::npos ? "" : part.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

Response make_response(const Request& req, http::status status, std::string_view content_type,
                       std::string body) {
    Response res{status, req.version()};
    res.set(http::field::content_type, bsv(content_type));
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

// A page: the stored Brotli stream when the client takes it, 304 when it already holds this very
// representation, and for HEAD the same headers with the length of the body left out.
Response page_response(const Request& req, std::string_view path) {
    auto accept = req.find(http::field::accept_encoding);
    auto page = serve_embedded_page(path, accept != req.end() && accepts_brotli(sv(accept->value())));
    auto if_none_match = req.find(http::field::if_none_match);
    const bool unchanged = page.status == 200 && if_none_match != req.end() &&
                           etag_matches(sv(if_none_match->value()), page.etag);
    const std::size_t length = page.body.size();
    const bool no_body = unchanged || req.method() == http::verb::head;
    Response res =
        make_response(req, unchanged ? http::status::not_modified : static_cast<http::status>(page.status),
                      page.content_type, no_body ? std::string{} : std::move(page.body));
    for (auto& [name, value] : page.headers) res.set(name, value);
    if (page.status == 200) {
        res.set(http::field::vary, "Accept-Encoding");
        res.set(http::field::etag, page.etag);
        if (!page.content_encoding.empty()) res.set(http::field::content_encoding, page.content_encoding);
    }
    if (unchanged) {
        res.erase(http::field::content_length);
        res.erase(http::field::content_type);
    } else if (no_body) {
        res.content_length(length);
    }
    // The page's address carries the token: never hand it on to another site.
    res.set("Referrer-Policy", "no-referrer");
    return res;
}

Response json_response(const Request& req, http::status status, std::string json) {
    return make_response(req, status, "application/json", std::move(json));
}

Response json_error(const Request& req, http::status status, std::string_view text) {
    return json_response(req, status, ipc::reply_error(text).body);
}

// Host, then Origin: a request that fails either is refused before its token is looked at.
std::optional<Response> refuse_foreign(const Context& ctx, const Request& req) {
    auto host = req.find(http::field::host);
    if (host == req.end() || !ctx.host_allowed(trim(sv(host->value()))))
        return json_error(req, http::status::forbidden, "Forbidden: unknown host");
    auto origin = req.find(http::field::origin);
    if (origin != req.end() && !ctx.origin_allowed(trim(sv(origin->value()))))
        return json_error(req, http::status::forbidden, "Forbidden: foreign origin");
    return std::nullopt;
}

bool is_json_body(const Request& req) {
    auto it = req.find(http::field::content_type);
    if (it == req.end()) return false;
    std::string_view v = sv(it->value());
    return iequals(trim(v.substr(0, v.find(';'))), "application/json");
}

// Hands the call to the router (or the shell's plugins) and waits, without holding the server's
// thread, for its one reply. `found` is false when nothing knows the name.
struct Outcome {
    bool found = true;
    ipc::Reply reply;
};

awaitable<Outcome> call_command(std::shared_ptr<Context> ctx, ipc::Invocation inv) {
    auto io = ctx->io.lock();
    if (!io) co_return Outcome{true, ipc::reply_error("the window shell is stopping")};
    co_return co_await asio::async_initiate<decltype(use_awaitable), void(Outcome)>(
        [&](auto handler) {
            using Handler = decltype(handler);
            struct Pending {
                std::atomic<bool> done{false};
                Handler handler;
                std::shared_ptr<asio::io_context> io;
                explicit Pending(Handler h, std::shared_ptr<asio::io_context> i)
                    : handler(std::move(h)), io(std::move(i)) {}
            };
            auto pending = std::make_shared<Pending>(std::move(handler), io);
            // Exactly one outcome resumes the session, on the server's thread.
            auto finish = [pending](Outcome o) {
                if (pending->done.exchange(true)) return;
                auto target = pending->io;
                asio::post(*target,
                           [pending, o = std::move(o)]() mutable { pending->handler(std::move(o)); });
            };
            std::string name = inv.command;
            try {
                ipc::ReplyHandle reply = [finish](ipc::Reply r) { finish(Outcome{true, std::move(r)}); };
                bool found = is_plugin_command(name)
                                 ? ctx->plugins.handle(std::move(inv), reply)
                                 : ipc::dispatch_command(std::move(inv), reply, *ctx->table);
                if (!found) finish(Outcome{false, ipc::reply_error(ipc::command_not_found(name))});
            } catch (const std::exception& e) {
                std::string text = "Command " + name + " failed: " + e.what();
                VAM_LOG_ERROR(kModule, "{}", text);
                finish(Outcome{true, ipc::reply_error(text)});
            }
        },
        use_awaitable);
}

awaitable<Response> handle_ipc(std::shared_ptr<Context> ctx, Request& req, std::string_view path) {
    if (req.method() != http::verb::post) {
        auto res = json_error(req, http::status::method_not_allowed, "Method not allowed");
        res.set(http::field::allow, "POST");
        co_return res;
    }
    auto auth = req.find(http::field::authorization);
    if (auth == req.end() || !ctx->bearer_ok(sv(auth->value())))
        co_return json_error(req, http::status::unauthorized, "Unauthorized");

    std::string name = percent_decode(path);
    ipc::Payload payload;
    if (is_json_body(req)) {
        auto parsed = json_parse_value(req.body());
        if (!parsed.ok())
            co_return json_error(req, http::status::bad_request,
                                 "Failed to read the arguments of command " + name + ": " + parsed.error());
        payload = std::move(parsed).value();
    } else {
        const auto& b = req.body();
        payload = ipc::RawBytes{std::vector<std::uint8_t>(b.begin(), b.end())};
    }
    auto out = co_await call_command(ctx, ipc::Invocation{name, std::move(payload), ctx->app});
    auto status = !out.found     ? http::status::not_found
                  : out.reply.ok ? http::status::ok
                                 : http::status::bad_request;
    co_return json_response(req, status, std::move(out.reply.body));
}

awaitable<void> serve_connection(std::shared_ptr<Context> ctx, tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    auto closer_id = ctx->next_closer++;
    ctx->closers[closer_id] = [&stream] {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream.socket().close(ec);
    };
    CloserGuard guard{*ctx, closer_id};
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(kMaxBody);
        stream.expires_after(kIdleTimeout);
        beast::error_code ec;
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
        if (ec) {
            if (ec == http::error::body_limit) {
                Request head;
                head.version(parser.get().version());
                auto res = json_error(head, http::status::payload_too_large, "Request body too large");
                res.keep_alive(false);
                co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
            }
            co_return;
        }
        Request req = parser.release();
        std::string_view target = sv(req.target());
        auto qpos = target.find('?');
        std::string_view path = target.substr(0, qpos);
        std::string_view query =
            qpos == std::string_view::npos ? std::string_view{} : target.substr(qpos + 1);

        Response res;
        if (auto refused = refuse_foreign(*ctx, req)) {
            res = std::move(*refused);
        } else if (path == "/events") {
            // The token comes in the address, in the Authorization header, or as the stream's first
            // message (for clients that can set neither); one given in the request that is wrong is
            // refused before the upgrade.
            auto token = query_param(query, "token");
            auto auth = req.find(http::field::authorization);
            const bool given = token.has_value() || auth != req.end();
            const bool authorized = (token && token_equals(*token, ctx->token)) ||
                                    (auth != req.end() && ctx->bearer_ok(sv(auth->value())));
            if (given && !authorized) {
                res = json_error(req, http::status::unauthorized, "Unauthorized");
            } else if (!websocket::is_upgrade(req)) {
                res = json_error(req, authorized ? http::status::bad_request : http::status::unauthorized,
                                 authorized ? "Expected a WebSocket upgrade" : "Unauthorized");
            } else {
                co_await serve_events(ctx, std::move(stream), std::move(req), authorized);
                co_return;
            }
        } else if (path.substr(0, 5) == "/ipc/") {
            try {
                res = co_await handle_ipc(ctx, req, path.substr(5));
            } catch (const std::exception& e) {
                VAM_LOG_ERROR(kModule, "An IPC request failed: {}", e.what());
                res = json_error(req, http::status::internal_server_error, e.what());
            }
        } else if (req.method() == http::verb::get || req.method() == http::verb::head) {
            res = page_response(req, path);
        } else {
            res = json_error(req, http::status::method_not_allowed, "Method not allowed");
            res.set(http::field::allow, "GET, HEAD");
        }
        stream.expires_after(kIdleTimeout);
        co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
        if (ec || !res.keep_alive()) break;
    }
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

awaitable<void> accept_loop(std::shared_ptr<Context> ctx, tcp::acceptor acceptor) {
    auto closer_id = ctx->next_closer++;
    ctx->closers[closer_id] = [&acceptor] {
        beast::error_code ec;
        acceptor.close(ec);
    };
    CloserGuard guard{*ctx, closer_id};
    for (;;) {
        beast::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
        if (ctx->stopping || !acceptor.is_open()) co_return;
        if (ec) {
            VAM_LOG_WARN(kModule, "Failed to accept a connection: {}", ec.message());
            continue;
        }
        // Replies are small and awaited one by one: send them at once.
        socket.set_option(tcp::no_delay(true), ec);
        asio::co_spawn(acceptor.get_executor(), serve_connection(ctx, std::move(socket)),
                       [](std::exception_ptr e) {
                           if (e) report_task_exception(e, "shell connection");
                       });
    }
}

}  // namespace

struct LoopbackServer::Impl {
    std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>(1);
    std::shared_ptr<Context> ctx = std::make_shared<Context>();
    OwnedThread thread;
    bool running = false;
};

LoopbackServer::LoopbackServer(ipc::AppHandle app, const ipc::CommandTable& table) : impl_(new Impl) {
    impl_->ctx->app = std::move(app);
    impl_->ctx->table = &table;
    impl_->ctx->io = impl_->io;
}

LoopbackServer::~LoopbackServer() {
    stop();
}

Result<std::uint16_t> LoopbackServer::start(std::uint16_t port) {
    if (impl_->running) return err("The window shell's server is already running");
    VAM_TRY(impl_->ctx->token, make_session_token());
    tcp::endpoint endpoint(asio::ip::make_address_v4(kLoopback), port);
    tcp::acceptor acceptor(*impl_->io);
    beast::error_code ec;
    auto fail = [&](const char* step) {
        return err(std::string("Failed to ") + step + " 127.0.0.1:" + std::to_string(port) + ": " +
                   platform::os_error_text(ec));
    };
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return fail("open a socket for");
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    acceptor.bind(endpoint, ec);
    if (ec) return fail("bind");
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail("listen on");
    impl_->ctx->port = acceptor.local_endpoint().port();

    asio::co_spawn(*impl_->io, accept_loop(impl_->ctx, std::move(acceptor)), [](std::exception_ptr e) {
        if (e) report_task_exception(e, "shell listener");
    });
    impl_->thread = OwnedThread([io = impl_->io] { io->run(); });
    impl_->running = true;
    VAM_LOG_INFO(kModule, "Window shell listening on 127.0.0.1:{}", impl_->ctx->port);
    return impl_->ctx->port;
}

void LoopbackServer::stop() {
    if (!impl_->running) return;
    impl_->running = false;
    auto ctx = impl_->ctx;
    auto close_all = [ctx] {
        ctx->stopping = true;
        // A closer may end its session at once; take them out first.
        auto closers = std::move(ctx->closers);
        ctx->closers.clear();
        for (auto& [id, close] : closers) close();
    };
    if (impl_->thread.is_current()) {
        close_all();
        impl_->io->stop();
        impl_->thread.detach();
        return;
    }
    std::promise<void> closed;
    asio::post(*impl_->io, [&] {
        close_all();
        closed.set_value();
    });
    closed.get_future().wait();
    impl_->io->stop();
    impl_->thread.join();
}

std::uint16_t LoopbackServer::port() const {
    return impl_->ctx->port;
}

const std::string& LoopbackServer::token() const {
    return impl_->ctx->token;
}

std::string LoopbackServer::ui_url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->ctx->port) + "/?token=" + impl_->ctx->token;
}

void LoopbackServer::announce() const {
    std::string line = "UI: " + ui_url() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

ShellPlugins& LoopbackServer::plugins() {
    return impl_->ctx->plugins;
}

}  // namespace vam::shell
