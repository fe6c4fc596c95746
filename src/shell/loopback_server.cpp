#include "shell/loopback_server.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "ipc/events.hpp"
#include "ipc/router.hpp"
#include "logging/log.hpp"
#include "platform/memory.hpp"
#include "platform/os_error.hpp"
#include "runtime/runtime.hpp"
#include "runtime/thread.hpp"
#include "shell/embedded_pages.hpp"
#include "shell/loopback_context.hpp"
#include "shell/session_token.hpp"
#include "shell/static_files.hpp"
#include "utils/url_text.hpp"

namespace vam::shell::loopback {

namespace {

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto amp = query.find('&');
        auto part = query.substr(0, amp);
        auto eq = part.find('=');
        if (part.substr(0, eq) == name)
            return utils::percent_decode(eq == std::string_view::npos ? "" : part.substr(eq + 1));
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

// A page: the stored Brotli stream when the client takes it, else a gzip copy when it takes that, 304 when it
// already holds this very representation, and for HEAD the same headers with the length of the body left out.
Response page_response(const Request& req, std::string_view path) {
    auto accept = req.find(http::field::accept_encoding);
    auto page = serve_embedded_page(path, page_encoding_for(accept != req.end() ? sv(accept->value()) : ""));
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

}  // namespace

IdleWatch::IdleWatch(asio::any_io_executor ex, Clock::duration limit, std::function<void()> expire)
    : state_(std::make_shared<State>(
          State{asio::steady_timer(std::move(ex)), limit, Clock::time_point::max(), std::move(expire)})) {
    arm(state_, Clock::now() + limit);
}

IdleWatch::~IdleWatch() {
    stop();
}

void IdleWatch::stop() {
    state_->expire = nullptr;
    state_->timer.cancel();
}

void IdleWatch::arm(const std::shared_ptr<State>& state, Clock::time_point at) {
    state->timer.expires_at(at);
    state->timer.async_wait([state](beast::error_code ec) {
        if (ec || !state->expire) return;
        const auto now = Clock::now();
        if (now >= state->deadline) {
            auto expire = std::move(state->expire);
            state->expire = nullptr;
            expire();
            return;
        }
        // Renewed since, or paused: due again at the deadline, or a limit from now while paused, so
        // that a renewal after the pause is never due later than its deadline.
        arm(state, std::min(state->deadline, now + state->limit));
    });
}

std::string json_answer_text(unsigned version, bool keep_alive, http::status status, std::string_view body) {
    const auto reason = http::obsolete_reason(status);
    const auto length = std::to_string(body.size());
    std::string out;
    out.reserve(160 + body.size());
    out += "HTTP/";
    out += static_cast<char>('0' + version / 10);
    out += '.';
    out += static_cast<char>('0' + version % 10);
    out += ' ';
    out += std::to_string(static_cast<unsigned>(status));
    out += ' ';
    out.append(reason.data(), reason.size());
    out += "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n";
    // What Beast's keep_alive() leaves in the Connection field of a fresh response.
    if (version >= 11 && !keep_alive) out += "Connection: close\r\n";
    if (version < 11 && keep_alive) out += "Connection: keep-alive\r\n";
    out += "Content-Length: ";
    out += length;
    out += "\r\n\r\n";
    out += body;
    return out;
}

namespace {

Response json_response(const Request& req, http::status status, std::string json) {
    return make_response(req, status, "application/json", std::move(json));
}

Response json_error(const Request& req, http::status status, std::string_view text) {
    return json_response(req, status, ipc::reply_error(text).body);
}

// The answer to every call that comes in while the application exits.
Response shutting_down(const Request& req) {
    auto res = json_error(req, http::status::service_unavailable, "The application is shutting down");
    res.keep_alive(false);
    return res;
}

// How long, and how much of what the peer still sends, is read and dropped after a last answer.
constexpr auto kLingerLimit = std::chrono::seconds(2);
constexpr std::size_t kMaxDrained = 4 * kMaxBody;
// The most the HTTP reader asks of the socket at once.
constexpr std::size_t kBodyReadSize = 64 * 1024;

// A last answer on a connection whose request is not read to its end (too large): it is sent, then
// what the peer still sends is read and dropped for a moment before the close, since closing with
// unread data resets the connection and the peer may lose the answer with it.
[[nodiscard]] awaitable<void> answer_and_close(beast::tcp_stream& stream, Response res) {
    res.keep_alive(false);
    beast::error_code ec;
    stream.expires_after(kLingerLimit);
    co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    std::vector<char> sink(64 * 1024);
    for (std::size_t drained = 0; drained < kMaxDrained;) {
        const auto n =
            co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(use_awaitable, ec));
        if (ec) break;
        drained += n;
    }
}

Response refusal_of_read(beast::error_code ec, unsigned version) {
    Request head;
    head.version(version ? version : 11);
    if (ec == http::error::body_limit)
        return json_error(head, http::status::payload_too_large,
                          "Request body too large: the limit is " + std::to_string(kMaxBody / (1024 * 1024)) +
                              " MiB (" + std::to_string(kMaxBody) + " bytes)");
    return json_error(head, http::status::request_header_fields_too_large,
                      "Request header fields too large: the limit is " + std::to_string(kMaxHeader / 1024) +
                          " KiB (" + std::to_string(kMaxHeader) + " bytes)");
}

// A connection's read buffer keeps the size of its largest request; after a large one it starts
// small again, and the heaps give their free memory back.
void give_back_memory(beast::flat_buffer& buffer) {
    if (buffer.size() == 0)
        buffer = beast::flat_buffer();
    else
        buffer.shrink_to_fit();
    platform::release_free_memory();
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

// A connection's socket as seen from the thread where a command completes: the answer goes out from
// there at once instead of waiting for the server's thread to wake first. Sends never block, and
// the connection's closers mark it closed under the same lock, so no send reaches a descriptor that
// was closed (or reused) meanwhile.
class DirectSocket {
  public:
    explicit DirectSocket(int fd) : fd_(fd) {}
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    // How much of `data` went out; the rest is for the server's thread to write.
    std::size_t send(std::string_view data) {
        std::lock_guard lock(mutex_);
        std::size_t sent = 0;
        while (open_ && sent < data.size()) {
            const auto n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        return sent;
    }

  private:
    std::mutex mutex_;
    const int fd_;
    bool open_ = true;
};

// Marks the socket closed when the session ends, whichever way.
struct DirectSocketGuard {
    std::shared_ptr<DirectSocket> socket;
    ~DirectSocketGuard() { socket->close(); }
};

// What a call's command answered; `found` is false when nothing knows the name.
struct Outcome {
    bool found = true;
    ipc::Reply reply;
};

Outcome outcome_of(bool found, ipc::Reply reply) {
    return Outcome{found, std::move(reply)};
}

// What handles the answer to a call: its HTTP version and whether the connection stays open.
struct CallShape {
    unsigned version = 11;
    bool keep_alive = true;
};

// A call's whole answer on the wire, of which `sent` bytes are out already.
struct Wire {
    std::string text;
    std::size_t sent = 0;
};

std::string answer_of(const CallShape& shape, const Outcome& out) {
    auto status = !out.found     ? http::status::not_found
                  : out.reply.ok ? http::status::ok
                                 : http::status::bad_request;
    return json_answer_text(shape.version, shape.keep_alive, status, out.reply.body);
}

// Where a call's answer meets the session that waits for it. The answer may be made before the
// session waits, by a command that answered on the server's thread as it started; it is kept for the
// session then.
class CallMeeting {
  public:
    // True for the first answer alone.
    bool answer_once() { return !answered_.exchange(true); }
    // Resumes the waiting session with the answer, or keeps the answer while none waits yet.
    void deliver(Wire wire) {
        std::unique_ptr<Resume> resume;
        {
            std::lock_guard lock(mutex_);
            if (!resume_) {
                early_ = std::move(wire);
                return;
            }
            resume = std::move(resume_);
        }
        (*resume)(std::move(wire));
    }
    // The answer made before the session waits, if it is all out already: nothing is left for the
    // session to write, so it goes on at once, without a trip through the server's queue. One that
    // still has bytes to write is delivered through the queue, after the event frames queued there.
    std::optional<Wire> take_sent() {
        std::lock_guard lock(mutex_);
        if (!early_ || early_->sent < early_->text.size()) return std::nullopt;
        return std::exchange(early_, std::nullopt);
    }
    template <class Handler>
    void wait(Handler handler, std::shared_ptr<asio::io_context> io) {
        std::unique_ptr<Resume> resume =
            std::make_unique<ResumeOn<Handler>>(std::move(handler), std::move(io));
        std::unique_lock lock(mutex_);
        if (!early_) {
            resume_ = std::move(resume);
            return;
        }
        auto wire = std::exchange(early_, std::nullopt);
        lock.unlock();
        (*resume)(std::move(*wire));
    }

  private:
    struct Resume {
        virtual ~Resume() = default;
        virtual void operator()(Wire wire) = 0;
    };
    // The session resumes on the server's thread. Its handler moves into the server's queue, and the
    // call lets go of the queue: a reply that comes after the server stopped is dropped with that
    // queue instead of holding it for good.
    template <class Handler>
    struct ResumeOn final : Resume {
        ResumeOn(Handler h, std::shared_ptr<asio::io_context> i) : handler(std::move(h)), io(std::move(i)) {}
        void operator()(Wire wire) override {
            auto target = std::move(io);
            asio::post(*target, [h = std::move(handler), w = std::move(wire)]() mutable { h(std::move(w)); });
        }
        Handler handler;
        std::shared_ptr<asio::io_context> io;
    };
    std::atomic<bool> answered_{false};
    std::mutex mutex_;
    std::optional<Wire> early_;
    std::unique_ptr<Resume> resume_;
};

// Hands the call to the router (or the shell's plugins) and waits, without holding the server's
// thread, for its one reply, made into its answer where the reply comes in. With `direct`, and no
// event frame on its way to a page, the answer is also sent from there; otherwise all of it goes
// through the server's thread, after the events.
[[nodiscard]] awaitable<Wire> call_command(std::shared_ptr<Context> ctx, ipc::Invocation inv,
                                           std::shared_ptr<DirectSocket> direct, CallShape shape) {
    auto io = ctx->io.lock();
    if (!io)
        co_return Wire{answer_of(shape, outcome_of(true, ipc::reply_error("the window shell is stopping")))};
    auto meeting = std::make_shared<CallMeeting>();
    // A command the end outlasts is answered all the same: its connection never closes unanswered,
    // so no client has reason to send the call again.
    const auto call_id = ctx->next_closer++;
    ctx->unanswered[call_id] = [meeting, shape, name = inv.command] {
        if (!meeting->answer_once()) return;
        meeting->deliver(Wire{json_answer_text(
            shape.version, false, http::status::internal_server_error,
            ipc::reply_error("The application ended before the command " + name + " finished").body)});
    };
    struct Answered {
        Context& ctx;
        std::uint64_t id;
        ~Answered() { ctx.unanswered.erase(id); }
    } answered{*ctx, call_id};
    {
        auto finish = [meeting, direct, shape, frames = ctx->event_frames](Outcome o) {
            if (!meeting->answer_once()) return;
            Wire wire{answer_of(shape, o)};
            if (direct && frames->load() == 0) wire.sent = direct->send(wire.text);
            meeting->deliver(std::move(wire));
        };
        std::string name = inv.command;
        try {
            ipc::ReplyHandle reply = [finish](ipc::Reply r) { finish(outcome_of(true, std::move(r))); };
            bool found = is_plugin_command(name) ? ctx->plugins.handle(std::move(inv), reply)
                                                 : ipc::dispatch_command(std::move(inv), reply, *ctx->table);
            if (!found) finish(outcome_of(false, ipc::reply_error(ipc::command_not_found(name))));
        } catch (const std::exception& e) {
            std::string text = "Command " + name + " failed: " + e.what();
            VAM_LOG_ERROR(kLoopbackContextLog, "{}", text);
            finish(outcome_of(true, ipc::reply_error(text)));
        }
    }
    if (auto sent = meeting->take_sent()) co_return std::move(*sent);
    // The server's queue may end up holding this session's frame, so nothing the frame keeps may hold
    // the queue or the meeting that holds the frame's handler: both references move into the wait.
    co_return co_await asio::async_initiate<decltype(use_awaitable), void(Wire)>(
        [&](auto handler) {
            auto m = std::move(meeting);
            m->wait(std::move(handler), std::move(io));
        },
        use_awaitable);
}

// An IPC call's answer: a response for the session to write, or the command's answer made where
// it completed (and maybe sent from there in part or whole).
struct IpcAnswer {
    Response res;
    std::optional<Wire> wire;
};

IpcAnswer respond(Response res) {
    IpcAnswer a;
    a.res = std::move(res);
    return a;
}

[[nodiscard]] awaitable<IpcAnswer> handle_ipc(std::shared_ptr<Context> ctx, Request& req,
                                              std::string_view path, std::shared_ptr<DirectSocket> direct) {
    if (req.method() != http::verb::post) {
        auto res = json_error(req, http::status::method_not_allowed, "Method not allowed");
        res.set(http::field::allow, "POST");
        co_return respond(std::move(res));
    }
    auto auth = req.find(http::field::authorization);
    if (auth == req.end() || !ctx->bearer_ok(sv(auth->value())))
        co_return respond(json_error(req, http::status::unauthorized, "Unauthorized"));
    if (!ctx->commands_open && !ctx->exiting) {
        // Held until the application is set up (or exits).
        asio::steady_timer wait(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
        const auto id = ctx->next_closer++;
        ctx->held_calls[id] = [&wait] { wait.cancel(); };
        beast::error_code ec;
        co_await wait.async_wait(asio::redirect_error(use_awaitable, ec));
        ctx->held_calls.erase(id);
    }
    if (ctx->exiting || ctx->stopping) co_return respond(shutting_down(req));

    std::string name = utils::percent_decode(path);
    ipc::Payload payload;
    if (is_json_body(req)) {
        auto parsed = json_parse_value(req.body());
        if (!parsed.ok())
            co_return respond(
                json_error(req, http::status::bad_request,
                           "Failed to read the arguments of command " + name + ": " + parsed.error()));
        payload = std::move(parsed).value();
    } else {
        const auto& b = req.body();
        payload = ipc::RawBytes{std::vector<std::uint8_t>(b.begin(), b.end())};
    }
    const CallShape shape{req.version(), req.keep_alive()};
    IpcAnswer answer;
    answer.wire = co_await call_command(ctx, ipc::Invocation{name, std::move(payload), ctx->app},
                                        std::move(direct), shape);
    co_return answer;
}

// An event stream's request: refused with its answer, or served, with its token or waiting for it.
// The token comes in the address, in the Authorization header, or as the stream's first message
// (for clients that can set neither); one given in the request that is wrong is refused before the
// upgrade.
struct EventsDecision {
    std::optional<Response> refused;
    bool authorized = false;
};

EventsDecision decide_events(Context& ctx, const Request& req, std::string_view query) {
    auto token = query_param(query, "token");
    auto auth = req.find(http::field::authorization);
    const bool given = token.has_value() || auth != req.end();
    const bool authorized =
        (token && token_equals(*token, ctx.token)) || (auth != req.end() && ctx.bearer_ok(sv(auth->value())));
    if (given && !authorized) return {json_error(req, http::status::unauthorized, "Unauthorized"), false};
    if (!websocket::is_upgrade(req))
        return {json_error(req, authorized ? http::status::bad_request : http::status::unauthorized,
                           authorized ? "Expected a WebSocket upgrade" : "Unauthorized"),
                authorized};
    if (!authorized && ctx.token_waiters >= kMaxTokenWaiters) {
        // Streams that have not sent their token yet are each held for up to the token time limit;
        // so many at once are no page of ours.
        Response res = json_error(req, http::status::service_unavailable,
                                  "Too many event streams are waiting for their token");
        res.keep_alive(false);
        return {std::move(res), false};
    }
    return {std::nullopt, authorized};
}

// What a connection does once a request is answered.
enum class Next { read, close, handed_over };

struct Target {
    std::string_view path;
    std::string_view query;
};

Target split_target(std::string_view target) {
    const auto qpos = target.find('?');
    return {target.substr(0, qpos),
            qpos == std::string_view::npos ? std::string_view{} : target.substr(qpos + 1)};
}

// The next request, read whole; nothing once the connection ends: closed, idle, or sent a request too
// large to read, which is answered before the close.
[[nodiscard]] awaitable<std::optional<Request>> read_request(beast::tcp_stream& stream,
                                                             beast::flat_buffer& buffer, IdleWatch& idle) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeader);
    parser.body_limit(kMaxBody);
    idle.renew();
    beast::error_code ec;
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (!ec && !parser.is_done()) {
        // A read takes no more than the buffer has room for, 512 bytes after the headers: a
        // large body gets room for full reads, or it arrives in tens of thousands of them.
        const auto length = parser.content_length();
        if (length && *length >= kLargeBody && buffer.capacity() - buffer.size() < kBodyReadSize)
            buffer.reserve(buffer.size() + kBodyReadSize);
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    }
    if (ec) {
        idle.stop();
        if (ec == http::error::body_limit || ec == http::error::header_limit)
            co_await answer_and_close(stream, refusal_of_read(ec, parser.get().version()));
        co_return std::nullopt;
    }
    idle.pause();
    co_return parser.release();
}

// What of a command's answer did not go out where the command completed goes now.
[[nodiscard]] awaitable<Next> write_rest(beast::tcp_stream& stream, const Wire& wire, bool keep_alive,
                                         IdleWatch& idle) {
    if (wire.sent < wire.text.size()) {
        idle.renew();
        beast::error_code ec;
        co_await asio::async_write(stream,
                                   asio::buffer(wire.text.data() + wire.sent, wire.text.size() - wire.sent),
                                   asio::redirect_error(use_awaitable, ec));
        if (ec) co_return Next::close;
    }
    co_return keep_alive ? Next::read : Next::close;
}

// A request that is neither an event stream nor a call: a page, or no such method.
Response page_or_refusal(const Request& req, std::string_view path) {
    if (req.method() == http::verb::get || req.method() == http::verb::head) return page_response(req, path);
    auto res = json_error(req, http::status::method_not_allowed, "Method not allowed");
    res.set(http::field::allow, "GET, HEAD");
    return res;
}

// Answers one request; `large` is set when the answer leaves the buffers large. `call` is let go
// of once an event stream takes the connection.
[[nodiscard]] awaitable<Next> answer_request(std::shared_ptr<Context> ctx, beast::tcp_stream& stream,
                                             Request& req, IdleWatch& idle,
                                             const std::shared_ptr<DirectSocket>& direct, bool& large,
                                             CallInFlight& call) {
    const Target target = split_target(sv(req.target()));
    Response res;
    if (ctx->exiting) {
        res = shutting_down(req);
    } else if (auto refused = refuse_foreign(*ctx, req)) {
        res = std::move(*refused);
    } else if (target.path == "/events") {
        auto events = decide_events(*ctx, req, target.query);
        if (!events.refused) {
            TokenWaitSlot slot = events.authorized ? TokenWaitSlot() : TokenWaitSlot(ctx);
            idle.stop();
            call.release();
            co_await serve_events(ctx, std::move(stream), std::move(req), events.authorized, std::move(slot));
            co_return Next::handed_over;
        }
        res = std::move(*events.refused);
    } else if (target.path.substr(0, 5) == "/ipc/") {
        try {
            auto answer = co_await handle_ipc(ctx, req, target.path.substr(5), direct);
            if (answer.wire) {
                large = large || answer.wire->text.size() >= kLargeBody;
                co_return co_await write_rest(stream, *answer.wire, req.keep_alive(), idle);
            }
            res = std::move(answer.res);
        } catch (const std::exception& e) {
            VAM_LOG_ERROR(kLoopbackContextLog, "An IPC request failed: {}", e.what());
            res = json_error(req, http::status::internal_server_error, e.what());
        }
    } else {
        res = page_or_refusal(req, target.path);
    }
    large = large || res.body().size() >= kLargeBody;
    idle.renew();
    beast::error_code ec;
    co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
    co_return ec || !res.keep_alive() ? Next::close : Next::read;
}

// A connection's wait for its next call, known to the exit while it lasts; one that begins after
// the exit began ends at once.
struct BetweenCalls {
    Context& ctx;
    std::uint64_t id;
    BetweenCalls(Context& c, std::uint64_t i, const std::function<void()>& end) : ctx(c), id(i) {
        if (ctx.exiting)
            end();
        else
            ctx.between_calls[id] = end;
    }
    ~BetweenCalls() { ctx.between_calls.erase(id); }
};

[[nodiscard]] awaitable<void> serve_connection(std::shared_ptr<Context> ctx, tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    DirectSocketGuard direct{std::make_shared<DirectSocket>(stream.socket().native_handle())};
    auto closer_id = ctx->next_closer++;
    auto close = [&stream, direct = direct.socket] {
        direct->close();
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream.socket().close(ec);
    };
    ctx->closers[closer_id] = close;
    CloserGuard guard{*ctx, closer_id};
    // Set before the guard of the closer goes: the watch's own close never outlives the stream.
    IdleWatch idle(stream.get_executor(), kIdleTimeout, close);
    beast::flat_buffer buffer;
    bool large = false;
    // At the start of the exit, a connection between two calls is closed for sending: its client
    // makes its next call on a new connection, which waits for the program that runs next (or is
    // refused), since this one takes no call any more. One whose next call is already on its way
    // reads it and answers 503.
    auto end_between_calls = [&stream, &buffer] {
        beast::error_code ec;
        if (buffer.size() != 0 || stream.socket().available(ec) != 0 || ec) return;
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    };
    for (bool served = false;; served = true) {
        // The previous request and its answer are gone by now.
        if (large) give_back_memory(buffer);
        std::optional<Request> req;
        if (served) {
            BetweenCalls between{*ctx, closer_id, end_between_calls};
            req = co_await read_request(stream, buffer, idle);
        } else {
            CallInFlight first(ctx->opening);
            req = co_await read_request(stream, buffer, idle);
        }
        if (!req) co_return;
        CallInFlight call(ctx->in_flight);
        large = req->body().size() >= kLargeBody;
        const Next next = co_await answer_request(ctx, stream, *req, idle, direct.socket, large, call);
        if (next == Next::handed_over) co_return;
        if (next == Next::close) break;
    }
    if (large) give_back_memory(buffer);
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

[[nodiscard]] awaitable<void> accept_loop(std::shared_ptr<Context> ctx, tcp::acceptor acceptor) {
    auto closer_id = ctx->next_closer++;
    ctx->closers[closer_id] = [&acceptor, &ctx = *ctx] {
        beast::error_code ec;
        if (ctx.hand_listener_over) {
            const int listener = acceptor.release(ec);
            if (!ec) {
                ctx.handed_listener = listener;
                return;
            }
        }
        acceptor.close(ec);
    };
    ctx->acceptor_closer = closer_id;
    CloserGuard guard{*ctx, closer_id};
    for (;;) {
        beast::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
        const bool ending = ctx->stopping || ctx->exiting || !acceptor.is_open();
        if (ec) {
            if (ending) co_return;
            VAM_LOG_WARN(kLoopbackContextLog, "Failed to accept a connection: {}", ec.message());
            continue;
        }
        // Replies are small and awaited one by one: send them at once.
        socket.set_option(tcp::no_delay(true), ec);
        // One taken in as the exit began is served all the same: closed unread, its call would be
        // reset, never answered.
        asio::co_spawn(acceptor.get_executor(), serve_connection(ctx, std::move(socket)),
                       [](std::exception_ptr e) {
                           if (e) report_task_exception(e, "shell connection");
                       });
        if (ending) co_return;
    }
}

// Closes the listener (or lets go of it, see hand_listener_over) once; on the server's thread.
void close_listener(Context& ctx) {
    auto listener = ctx.closers.find(ctx.acceptor_closer);
    if (listener == ctx.closers.end()) return;
    auto close = std::move(listener->second);
    ctx.closers.erase(listener);
    close();
}

// A handed-over listener (-1: none), when it listens on the loopback address at `port` (any, for 0);
// none otherwise, and the caller binds anew.
std::optional<tcp::acceptor> take_listener(asio::io_context& io, int fd, std::uint16_t port) {
    if (fd < 0) return std::nullopt;
    tcp::acceptor acceptor(io);
    beast::error_code ec;
    acceptor.assign(tcp::v4(), fd, ec);
    if (ec) {
        VAM_LOG_WARN(kLoopbackContextLog, "The listener handed over by the restart cannot be used: {}",
                     platform::os_error_text(ec));
        return std::nullopt;
    }
    const auto local = acceptor.local_endpoint(ec);
    if (ec || local.address() != asio::ip::make_address_v4(kLoopback) ||
        (port != 0 && local.port() != port)) {
        acceptor.close(ec);
        return std::nullopt;
    }
    return acceptor;
}

}  // namespace

}  // namespace vam::shell::loopback

namespace vam::shell {

namespace {
// How long the stop waits for answers still being written before it closes their connections.
constexpr std::chrono::milliseconds kAnswerWriteLimit{300};
}  // namespace

struct LoopbackServer::Impl {
    std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>(1);
    std::shared_ptr<loopback::Context> ctx = std::make_shared<loopback::Context>();
    // The thread runs until stop(), even when no connection is left (after the exit began).
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    OwnedThread thread;
    bool running = false;
    std::optional<std::string> kept_token;
    // The listener the program before a restart in place handed over.
    int adopted_listener = -1;
};

LoopbackServer::LoopbackServer(ipc::AppHandle app, const ipc::CommandTable& table) : impl_(new Impl) {
    impl_->ctx->app = std::move(app);
    impl_->ctx->table = &table;
    impl_->ctx->io = impl_->io;
}

LoopbackServer::~LoopbackServer() {
    stop();
    // One never served on closes with its acceptor here.
    (void)loopback::take_listener(*impl_->io, std::exchange(impl_->adopted_listener, -1), 0);
}

Result<std::uint16_t> LoopbackServer::start(std::uint16_t port) {
    if (impl_->running) return err("The window shell's server is already running");
    if (impl_->kept_token) {
        impl_->ctx->token = *impl_->kept_token;
    } else {
        VAM_TRY(impl_->ctx->token, make_session_token());
    }
    // The listener of the program before a restart in place, with the calls waiting in its queue;
    // else a new one.
    auto handed = loopback::take_listener(*impl_->io, std::exchange(impl_->adopted_listener, -1), port);
    loopback::tcp::acceptor acceptor = handed ? std::move(*handed) : loopback::tcp::acceptor(*impl_->io);
    if (!handed) {
        loopback::tcp::endpoint endpoint(asio::ip::make_address_v4(loopback::kLoopback), port);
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
    }
    impl_->ctx->port = acceptor.local_endpoint().port();

    asio::co_spawn(*impl_->io, loopback::accept_loop(impl_->ctx, std::move(acceptor)),
                   [](std::exception_ptr e) {
                       if (e) report_task_exception(e, "shell listener");
                   });
    impl_->work.emplace(asio::make_work_guard(*impl_->io));
    impl_->thread = OwnedThread([io = impl_->io] { io->run(); });
    impl_->running = true;
    VAM_LOG_INFO(loopback::kLoopbackContextLog, "Window shell listening on 127.0.0.1:{}", impl_->ctx->port);
    return impl_->ctx->port;
}

void LoopbackServer::stop() {
    if (!impl_->running) return;
    impl_->running = false;
    auto ctx = impl_->ctx;
    auto close_all = [ctx] {
        ctx->stopping = true;
        ctx->wake_held_calls();
        // A closer may end its session at once; take them out first.
        auto closers = std::move(ctx->closers);
        ctx->closers.clear();
        for (auto& [id, close] : closers) close();
    };
    if (impl_->thread.is_current()) {
        close_all();
        impl_->work.reset();
        impl_->io->stop();
        impl_->thread.detach();
        return;
    }
    // Commands still running get the end's answer, and the answers on their way a moment to be
    // written: a connection never closes with its call unanswered while it can be helped.
    asio::post(*impl_->io, [ctx] {
        auto unanswered = std::move(ctx->unanswered);
        ctx->unanswered.clear();
        for (auto& [id, answer] : unanswered) answer();
    });
    const auto writing = ctx->in_flight->count();
    const auto opening = ctx->opening->count();
    if (writing + opening > 0) {
        VAM_LOG_INFO(loopback::kLoopbackContextLog,
                     "Waiting up to {} ms for {} answer(s) to be written and the first call of {} new "
                     "connection(s)",
                     kAnswerWriteLimit.count(), writing, opening);
        const auto until = std::chrono::steady_clock::now() + kAnswerWriteLimit;
        // A new connection's first call becomes a call in progress, never the other way round.
        for (auto* calls : {ctx->opening.get(), ctx->in_flight.get()})
            calls->wait_for_none(until - std::chrono::steady_clock::now());
    }
    std::promise<void> closed;
    asio::post(*impl_->io, [&] {
        close_all();
        closed.set_value();
    });
    closed.get_future().wait();
    impl_->work.reset();
    impl_->io->stop();
    impl_->thread.join();
}

void LoopbackServer::begin_exit() {
    if (!impl_->running) return;
    auto ctx = impl_->ctx;
    if (ctx->exiting.exchange(true)) return;
    asio::post(*impl_->io, [ctx] {
        loopback::close_listener(*ctx);
        ctx->wake_held_calls();
        auto between = std::move(ctx->between_calls);
        ctx->between_calls.clear();
        for (auto& [id, end] : between) end();
    });
}

bool LoopbackServer::wait_for_answers(std::chrono::milliseconds limit) {
    const auto running = impl_->ctx->in_flight->count();
    if (running == 0) return true;
    VAM_LOG_INFO(loopback::kLoopbackContextLog,
                 "Waiting up to {} ms for the answers of {} call(s) in progress", limit.count(), running);
    return impl_->ctx->in_flight->wait_for_none(limit);
}

std::uint16_t LoopbackServer::port() const {
    return impl_->ctx->port;
}

void LoopbackServer::adopt_listener(int fd) {
    impl_->adopted_listener = fd;
}

void LoopbackServer::hand_listener_over() {
    if (!impl_->running) return;
    // Let go of at once, before the exit answers calls as shutting down: every call from here on
    // waits in the listener's queue for the program run again.
    auto ctx = impl_->ctx;
    auto let_go = [ctx] {
        ctx->hand_listener_over = true;
        loopback::close_listener(*ctx);
    };
    if (impl_->thread.is_current()) return let_go();
    std::promise<void> done;
    asio::post(*impl_->io, [&] {
        let_go();
        done.set_value();
    });
    done.get_future().wait();
}

int LoopbackServer::handed_listener() const {
    return impl_->running ? -1 : impl_->ctx->handed_listener;
}

void LoopbackServer::keep_token(std::string token) {
    // 32 bytes in URL-safe Base64, as make_session_token writes them.
    const bool well_formed = token.size() == 43 && std::all_of(token.begin(), token.end(), [](char c) {
                                 return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                             });
    if (well_formed) impl_->kept_token = std::move(token);
}

const std::string& LoopbackServer::token() const {
    return impl_->ctx->token;
}

std::string LoopbackServer::ui_url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->ctx->port) + "/?token=" + impl_->ctx->token;
}

void LoopbackServer::hold_commands() {
    impl_->ctx->commands_open = false;
}

void LoopbackServer::announce() {
    if (impl_->running) {
        auto ctx = impl_->ctx;
        asio::post(*impl_->io, [ctx] {
            ctx->commands_open = true;
            ctx->wake_held_calls();
        });
    }
    std::string line = "UI: " + ui_url() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

ShellPlugins& LoopbackServer::plugins() {
    return impl_->ctx->plugins;
}

}  // namespace vam::shell
