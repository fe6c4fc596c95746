#pragma once
// What the loopback server's parts share: the per-server context, the request and response types, and
// the text helpers of header handling. Internal to the server.
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command.hpp"
#include "runtime/runtime.hpp"
#include "shell/plugins.hpp"
#include "shell/session_token.hpp"

namespace vam::shell::loopback {

namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

inline constexpr const char* kLoopbackContextLog = "shell::loopback_server";
inline constexpr const char* kLoopback = "127.0.0.1";
// Commands carry whole configuration files; far above any of them. A larger body is refused with 413
// before it is read, so that one call cannot take hundreds of megabytes.
inline constexpr std::uint64_t kMaxBody = 16ull * 1024 * 1024;
// The request line and headers together; more is answered with 431.
inline constexpr std::uint32_t kMaxHeader = 8 * 1024;
// From this body size on, the memory a request took is handed back to the system once it is done.
inline constexpr std::size_t kLargeBody = 1024 * 1024;
inline constexpr auto kIdleTimeout = std::chrono::seconds(120);
// A page that stops reading its events is dropped rather than left to grow without bound.
inline constexpr std::size_t kMaxQueuedEvents = 10000;
// How long a stream opened without a token may take to send it as its first message, and how many
// such streams may wait at once (more are refused with 503 before the upgrade).
inline constexpr auto kTokenMessageTimeout = std::chrono::seconds(10);
inline constexpr std::size_t kMaxTokenWaiters = 64;

// Beast of this Boost speaks boost::string_view.
inline std::string_view sv(beast::string_view s) {
    return {s.data(), s.size()};
}
inline beast::string_view bsv(std::string_view s) {
    return {s.data(), s.size()};
}

inline char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The bytes of a JSON answer as Beast writes a response with the fields the server sets (type,
// no-store, the connection's keep-alive as HTTP `version` words it, the length) and then `body`:
// made straight into one string, without a response object or a stream, where a command completes.
std::string json_answer_text(unsigned version, bool keep_alive, http::status status, std::string_view body);

// A connection's idle limit without a timer set again at every request: each read or write that
// starts renews the deadline, which costs a clock read, and one timer per connection, never due
// later than the deadline, ends the connection once a deadline passes without a renewal. Paused
// while a command runs, as no read or write of the connection waits then. Server thread only.
class IdleWatch {
  public:
    using Clock = std::chrono::steady_clock;
    IdleWatch(asio::any_io_executor ex, Clock::duration limit, std::function<void()> expire);
    ~IdleWatch();
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    void renew() { state_->deadline = Clock::now() + state_->limit; }
    void pause() { state_->deadline = Clock::time_point::max(); }
    // For good: the connection is handed on or ends.
    void stop();

  private:
    struct State {
        asio::steady_timer timer;
        Clock::duration limit;
        Clock::time_point deadline = Clock::time_point::max();
        std::function<void()> expire;
    };
    static void arm(const std::shared_ptr<State>& state, Clock::time_point at);
    std::shared_ptr<State> state_;
};

// The calls read and not yet answered in whole, over every connection: the end waits for them
// before it closes the connections. Any thread.
class CallsInFlight {
  public:
    void add() {
        std::lock_guard l(m_);
        ++count_;
    }
    void done() {
        std::lock_guard l(m_);
        if (--count_ == 0) none_.notify_all();
    }
    std::size_t count() const {
        std::lock_guard l(m_);
        return count_;
    }
    // True once none is left; false when `limit` passed first.
    bool wait_for_none(std::chrono::steady_clock::duration limit) {
        std::unique_lock l(m_);
        return none_.wait_for(l, limit, [this] { return count_ == 0; });
    }

  private:
    mutable std::mutex m_;
    std::condition_variable none_;
    std::size_t count_ = 0;
};

// One call from its read to the last byte of its answer; the event stream lets go of it at its
// upgrade.
class CallInFlight {
  public:
    explicit CallInFlight(std::shared_ptr<CallsInFlight> calls) : calls_(std::move(calls)) { calls_->add(); }
    CallInFlight(const CallInFlight&) = delete;
    CallInFlight& operator=(const CallInFlight&) = delete;
    ~CallInFlight() { release(); }
    void release() {
        if (calls_) calls_->done();
        calls_.reset();
    }

  private:
    std::shared_ptr<CallsInFlight> calls_;
};

// What every session shares; lives until the last session has ended.
struct Context {
    ipc::AppHandle app;
    const ipc::CommandTable* table = nullptr;
    ShellPlugins plugins;
    std::string token;
    std::uint16_t port = 0;
    std::weak_ptr<asio::io_context> io;

    // Touched on the server's thread only: how to close each open connection at stop.
    std::map<std::uint64_t, std::function<void()>> closers;
    std::uint64_t next_closer = 1;
    bool stopping = false;
    // The listener's own closer, for the start of the exit.
    std::uint64_t acceptor_closer = 0;
    // For a restart in place: the listener is let go of at the exit instead of closed, still
    // listening (its descriptor here), so calls wait in its queue for the program run again.
    bool hand_listener_over = false;
    int handed_listener = -1;
    // Calls wait until the application is set up; each held call's wake-up, by closer id.
    bool commands_open = true;
    std::map<std::uint64_t, std::function<void()>> held_calls;
    // Event streams opened without a token that have not sent it yet.
    std::size_t token_waiters = 0;
    // Set once the application exits: new requests get 503, nothing new is accepted, and a
    // connection waiting between two calls is closed.
    std::atomic<bool> exiting{false};
    std::shared_ptr<CallsInFlight> in_flight = std::make_shared<CallsInFlight>();
    // The connections accepted whose first request has not been read: one may be on its way, and
    // the stop gives it a moment to come and be answered.
    std::shared_ptr<CallsInFlight> opening = std::make_shared<CallsInFlight>();
    // Server thread only, by closer id: the connections waiting for their next call after one was
    // answered, each closed at the start of the exit; and the commands still running, each
    // answered with the end's failure when the server stops before they answer.
    std::map<std::uint64_t, std::function<void()>> between_calls;
    std::map<std::uint64_t, std::function<void()>> unanswered;
    // Event frames handed to the pages and not yet written, over all pages: an answer is sent from
    // where its command completes only while this is zero, so that it never overtakes an event
    // its command emitted first.
    std::shared_ptr<std::atomic<std::size_t>> event_frames = std::make_shared<std::atomic<std::size_t>>(0);

    void wake_held_calls() {
        auto held = std::move(held_calls);
        held_calls.clear();
        for (auto& [id, wake] : held) wake();
    }

    // Read at every request: compared in place, without making the allowed names.
    bool host_allowed(std::string_view host) const {
        const auto colon = host.rfind(':');
        if (colon == std::string_view::npos) return false;
        char digits[8];
        const auto written = std::to_chars(digits, digits + sizeof digits, port);
        if (host.substr(colon + 1) !=
            std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)))
            return false;
        const auto name = host.substr(0, colon);
        return iequals(name, kLoopback) || iequals(name, "localhost");
    }
    bool origin_allowed(std::string_view origin) const {
        auto p = ":" + std::to_string(port);
        return origin == "http://" + std::string(kLoopback) + p || origin == "http://localhost" + p;
    }
    bool bearer_ok(std::string_view authorization) const {
        constexpr std::string_view scheme = "Bearer ";
        if (authorization.size() < scheme.size() || !iequals(authorization.substr(0, scheme.size()), scheme))
            return false;
        return token_equals(trim(authorization.substr(scheme.size())), token);
    }
};

// Removes a connection's closer when its session ends, however it ends.
struct CloserGuard {
    Context& ctx;
    std::uint64_t id;
    ~CloserGuard() { ctx.closers.erase(id); }
};

// A place among the event streams waiting for their token; given back when it goes.
class TokenWaitSlot {
  public:
    TokenWaitSlot() = default;
    explicit TokenWaitSlot(std::shared_ptr<Context> ctx) : ctx_(std::move(ctx)) { ++ctx_->token_waiters; }
    TokenWaitSlot(TokenWaitSlot&& o) noexcept : ctx_(std::move(o.ctx_)) {}
    TokenWaitSlot& operator=(TokenWaitSlot&& o) noexcept {
        if (this != &o) {
            release();
            ctx_ = std::move(o.ctx_);
        }
        return *this;
    }
    ~TokenWaitSlot() { release(); }
    void release() {
        if (ctx_) --ctx_->token_waiters;
        ctx_.reset();
    }

  private:
    std::shared_ptr<Context> ctx_;
};

// Serves one page's event stream on an upgraded connection until it closes. `authorized`: the request
// carried the right token; otherwise the stream's first message must be the token, and `slot` is
// held until it came.
[[nodiscard]] awaitable<void> serve_events(std::shared_ptr<Context> ctx, beast::tcp_stream stream,
                                           Request req, bool authorized, TokenWaitSlot slot);

}  // namespace vam::shell::loopback
