/*
 * Keeps the bot connected to the Discord gateway. run moves onto the strand, where run_on_strand
 * opens one session after another and decides from each one's End whether to stop, give up,
 * reconnect at once or wait first. Within a session a read loop feeds handle_frame, while a
 * heartbeat task and a queue writer run beside it on the same strand. Connection state belongs to
 * the strand and needs no lock; the session id, sequence, resume address and user id outlive a
 * connection and are guarded by m_.
 */
#include "services/discord/gateway.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <random>
#include <vector>

#include "logging/log.hpp"
#include "platform/random.hpp"
#include "services/discord/byte_stream.hpp"
#include "services/discord/gateway_link.hpp"

namespace vam::discord {

namespace {

constexpr const char* kDiscordGatewayLog = "services::discord";
namespace websocket = beast::websocket;
using boost::system::error_code;

std::optional<GatewayAddress> parse_address(std::string_view url) {
    bool tls = true;
    if (url.rfind("wss://", 0) == 0) {
        url.remove_prefix(6);
    } else if (url.rfind("ws://", 0) == 0) {
        tls = false;
        url.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    auto a = wire::address_after_scheme(tls, url);
    if (a && a->target.find('?') == std::string::npos) a->target += "?v=10&encoding=json";
    return a;
}

// The host arrives without IPv6 brackets, so "::1" is the form to compare.
bool is_loopback_host(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

// "Bot abc" becomes "abc": the identify and resume frames carry the token without the prefix.
std::string bare_token(const std::string& token) {
    return token.rfind("Bot ", 0) == 0 ? token.substr(4) : token;
}

}  // namespace

// Text for the close codes after which reconnecting cannot help. session turns a text into
// End::Fatal, which ends run with that error; codes not listed here lead to another attempt.
std::optional<std::string> fatal_close_text(std::uint16_t code) {
    const char* why = nullptr;
    switch (code) {
        case 4004:
            why = "Authentication failed (invalid bot token)";
            break;
        case 4010:
            why = "Invalid shard";
            break;
        case 4011:
            why = "Sharding required";
            break;
        case 4012:
            why = "Invalid API version";
            break;
        case 4013:
            why = "Invalid intents";
            break;
        case 4014:
            why = "Disallowed intents (not enabled for this bot)";
            break;
        default:
            return std::nullopt;
    }
    return "Discord gateway closed the connection with code " + std::to_string(code) + ": " + why;
}

// Shared because the session, writer, heartbeat and watchdog tasks each hold it and any of them
// may finish last. `closing` means our own close is queued, `ended` that reading is over; either
// makes send drop its text. `acked` starts true so that the first heartbeat is not taken for a
// missed one.
struct Gateway::Connection {
    Connection(std::unique_ptr<Link> l, asio::any_io_executor ex) : link(std::move(l)), heartbeat_timer(ex) {}
    std::unique_ptr<Link> link;
    std::deque<std::pair<std::string, std::optional<std::uint16_t>>> queue;  // a text, or a close code
    bool writing = false;
    bool closing = false;
    bool ended = false;
    bool acked = true;
    bool live = false;  // READY or RESUMED came
    std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
    std::optional<bool> invalid_session;
    std::chrono::milliseconds interval{0};
    asio::steady_timer heartbeat_timer;
};

struct Gateway::Impl {
    explicit Impl(asio::io_context& io)
        : strand(asio::make_strand(io)), tls(asio::ssl::context::tls_client) {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::ssl::context tls;
    // The strand's only.
    std::shared_ptr<Connection> current;
    bool stopping = false;
    // Points at the timer in run_on_strand's frame, and is set only while that wait is pending, so
    // that shutdown can cut it short.
    asio::steady_timer* backoff = nullptr;
};

// shutdown and run_on_strand call shared_from_this, which needs the object to be owned by a
// shared_ptr from the start.
std::shared_ptr<Gateway> Gateway::create(GatewayOptions options, DispatchHandler handler) {
    return std::shared_ptr<Gateway>(new Gateway(std::move(options), std::move(handler)));
}

Gateway::Gateway(GatewayOptions options, DispatchHandler handler)
    : impl_(std::make_unique<Impl>(Runtime::get().reader_io())),
      options_(std::move(options)),
      handler_(std::move(handler)) {
    // An unusable extra certificate is only logged, and the system roots stay in force.
    if (auto trusted = wire::trust_roots(impl_->tls, options_.extra_ca_pem); !trusted.ok())
        VAM_LOG_WARN(kDiscordGatewayLog, "[DISCORD] Extra certificate authority not usable: {}",
                     trusted.error());
    if (!options_.jitter)
        options_.jitter = [] {
            return std::uniform_real_distribution<double>(0.0, 1.0)(platform::thread_random());
        };
}

Gateway::~Gateway() = default;

std::optional<std::string> Gateway::session_id() const {
    std::lock_guard l(m_);
    return session_id_;
}
std::optional<std::int64_t> Gateway::last_sequence() const {
    std::lock_guard l(m_);
    return sequence_;
}
std::optional<std::string> Gateway::bot_user_id() const {
    std::lock_guard l(m_);
    return user_id_;
}

// Locks m_ itself, as resume_frame does, so neither may be called with m_ held. Before any
// sequence has arrived, "d" is null.
std::string Gateway::heartbeat_frame() const {
    std::lock_guard l(m_);
    return json_write(Json{{"op", 1}, {"d", sequence_ ? Json(*sequence_) : Json()}});
}

std::string Gateway::identify_frame() const {
    return json_write(
        Json{{"op", 2},
             {"d",
              {{"token", bare_token(options_.token)},
               {"intents", options_.intents},
               {"properties",
                {{"os", "linux"}, {"browser", "velkor-ark-manager"}, {"device", "velkor-ark-manager"}}}}}});
}

std::string Gateway::resume_frame() const {
    std::lock_guard l(m_);
    return json_write(Json{{"op", 6},
                           {"d",
                            {{"token", bare_token(options_.token)},
                             {"session_id", session_id_.value_or("")},
                             {"seq", sequence_ ? Json(*sequence_) : Json()}}}});
}

namespace {

// The single writer of a connection, so frames go out whole and in queue order. Each entry is
// moved out and popped before the await, because send may append to the queue meanwhile. After an
// error the remaining entries are dropped, since they belong to this connection only.
[[nodiscard]] awaitable<void> write_queued(std::shared_ptr<Gateway::Connection> c) {
    while (!c->queue.empty()) {
        auto [text, close] = std::move(c->queue.front());
        c->queue.pop_front();
        error_code ec;
        if (close)
            co_await c->link->close(*close, ec);
        else
            co_await c->link->write(text, ec);
        if (ec) break;
    }
    c->queue.clear();
    c->writing = false;
}

}  // namespace

void Gateway::send(const std::shared_ptr<Connection>& c, std::string text) {
    if (c->closing || c->ended) return;
    c->queue.emplace_back(std::move(text), std::nullopt);
    if (c->writing) return;
    // Set before the spawn: the writer starts later, and another send before then would otherwise
    // start a second one.
    c->writing = true;
    asio::co_spawn(impl_->strand, write_queued(c), asio::detached);
}

void Gateway::send_close(const std::shared_ptr<Connection>& c, std::uint16_t code) {
    if (c->closing || c->ended) return;
    // From here on send refuses texts, so the close is the last entry in the queue. A second close
    // is ignored, and the first code stands.
    c->closing = true;
    c->queue.emplace_back(std::string(), code);
    if (c->writing) return;
    c->writing = true;
    asio::co_spawn(impl_->strand, write_queued(c), asio::detached);
}

void Gateway::shutdown() {
    // Posted so that it can be called from any thread; `self` keeps the gateway alive until it
    // runs. If neither a wait nor a connection exists at that moment, `stopping` alone is picked
    // up by session or run_on_strand.
    asio::post(impl_->strand, [self = shared_from_this()] {
        self->impl_->stopping = true;
        if (self->impl_->backoff) self->impl_->backoff->cancel();
        if (auto c = self->impl_->current) self->send_close(c, 1000);
    });
}

// The first beat comes after a random share of the interval, the later ones after the whole of it:
// with 40000 ms and a jitter of 0.25, at 10000 ms, 50000 ms, 90000 ms. Each beat clears `acked`,
// and only an op 11 frame sets it again, so an unanswered beat cuts the link when the next one is
// due.
awaitable<void> Gateway::heartbeat(std::shared_ptr<Connection> c) {
    const double share = std::clamp(options_.jitter(), 0.0, 1.0);
    auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(c->interval * share);
    for (;;) {
        c->heartbeat_timer.expires_after(delay);
        error_code ec;
        co_await c->heartbeat_timer.async_wait(asio::redirect_error(use_awaitable, ec));
        if (ec || c->ended || c->closing) co_return;
        if (!c->acked) {
            // A connection whose heartbeats go unanswered is dead without knowing it.
            VAM_LOG_WARN(kDiscordGatewayLog, "[DISCORD] Gateway heartbeat not acknowledged; reconnecting");
            c->link->cut();
            co_return;
        }
        c->acked = false;
        send(c, heartbeat_frame());
        delay = c->interval;
    }
}

void Gateway::handle_frame(const std::shared_ptr<Connection>& c, const Json& frame) {
    if (!frame.is_object()) return;
    const int op = frame.value("op", -1);
    // Recorded before the dispatch, so a heartbeat or resume sent later counts this frame as
    // received. Frames without an integer "s" leave the old value.
    if (auto s = frame.find("s"); s != frame.end() && s->is_number_integer()) {
        std::lock_guard l(m_);
        sequence_ = s->get<std::int64_t>();
    }
    const Json data = frame.contains("d") ? frame["d"] : Json();
    switch (op) {
        case 0: {
            const std::string event = frame.value("t", std::string());
            if (event == "READY" && data.is_object()) {
                // The lock ends with this block, before handler_ runs, so the handler may call
                // getters such as session_id() that take m_ again.
                std::lock_guard l(m_);
                session_id_ = data.value("session_id", std::string());
                if (auto url = data.find("resume_gateway_url"); url != data.end() && url->is_string())
                    resume_url_ = url->get<std::string>();
                if (auto user = data.find("user"); user != data.end() && user->is_object())
                    user_id_ = user->value("id", std::string());
            }
            if (event == "READY" || event == "RESUMED") c->live = true;
            // The handler runs inside the read loop, so the next frame waits until it returns. An
            // exception costs only this event, not the connection.
            try {
                handler_(event, data);
            } catch (const std::exception& e) {
                VAM_LOG_ERROR(kDiscordGatewayLog, "[DISCORD] Gateway event handler failed on {}: {}", event,
                              e.what());
            }
            return;
        }
        case 1:
            send(c, heartbeat_frame());
            return;
        case 7:
            VAM_LOG_INFO(kDiscordGatewayLog, "[DISCORD] Gateway asked to reconnect");
            send_close(c, 4000);  // any code but 1000 keeps the session resumable
            return;
        case 9:
            // Anything but a literal true counts as not resumable. The id and sequence are then
            // forgotten, and the next connection identifies anew.
            c->invalid_session = data.is_boolean() && data.get<bool>();
            if (!*c->invalid_session) {
                std::lock_guard l(m_);
                session_id_.reset();
                sequence_.reset();
            }
            send_close(c, 4000);
            return;
        case 11:
            c->acked = true;
            return;
        default:
            return;
    }
}

// Runs one connection from opening to end. `fatal` is filled only when End::Fatal is returned.
awaitable<Gateway::End> Gateway::session(std::string url, std::string& fatal) {
    auto address = parse_address(url);
    if (!address) {
        fatal = "Discord gateway address is not usable";
        co_return End::Fatal;
    }
    // The identify and resume frames carry the bot token, so an unencrypted address is accepted
    // only on this machine.
    if (!address->tls && !is_loopback_host(address->host)) {
        fatal = "Discord gateway address must use TLS";
        co_return End::Fatal;
    }
    auto ex = co_await asio::this_coro::executor;
    auto link = co_await open_gateway_link(*address, options_, impl_->tls);
    if (!link.ok()) {
        VAM_LOG_WARN(kDiscordGatewayLog, "[DISCORD] Gateway connection failed: {}", link.error());
        co_return impl_->stopping ? End::Stopped : End::Failed;
    }
    auto c = std::make_shared<Connection>(std::move(link).value(), ex);
    impl_->current = c;
    // A shutdown that came while the link was opening found no current connection to close, so the
    // close is sent here.
    if (impl_->stopping) send_close(c, 1000);

    // HELLO first, within its limit.
    auto watchdog = std::make_shared<asio::steady_timer>(ex, options_.hello_timeout);
    asio::co_spawn(
        ex,
        [watchdog, c]() -> awaitable<void> {
            error_code wait;
            co_await watchdog->async_wait(asio::redirect_error(use_awaitable, wait));
            if (!wait) c->link->cut();
        },
        asio::detached);
    error_code ec;
    const std::string hello_text = co_await c->link->read(ec);
    watchdog->cancel();
    auto hello = ec ? Result<Json>(err("")) : json_parse_value(hello_text);
    // The object tests come first because value() throws on other JSON types. An interval of zero
    // is refused, as the heartbeat would have no pause between beats.
    const bool hello_ok = hello.ok() && hello->is_object() && hello->value("op", -1) == 10 &&
                          (*hello)["d"].is_object() && (*hello)["d"].value("heartbeat_interval", 0) > 0;
    if (hello_ok) {
        c->interval = std::chrono::milliseconds((*hello)["d"].value("heartbeat_interval", 0));
        bool resumable;
        {
            std::lock_guard l(m_);
            resumable = session_id_ && !session_id_->empty() && sequence_;
        }
        send(c, resumable ? resume_frame() : identify_frame());
        asio::co_spawn(ex, heartbeat(c), asio::detached);
        for (;;) {
            const std::string text = co_await c->link->read(ec);
            if (ec) break;
            if (auto frame = json_parse_value(text); frame.ok()) handle_frame(c, *frame);
        }
    } else if (!ec) {
        VAM_LOG_WARN(kDiscordGatewayLog, "[DISCORD] Gateway sent no HELLO");
        c->link->cut();
    }
    // Set before the cancel: a heartbeat wait that has already expired resumes without an error,
    // and this flag is what stops it.
    c->ended = true;
    c->heartbeat_timer.cancel();
    impl_->current.reset();
    if (impl_->stopping) co_return End::Stopped;
    // Only a close started by the other side is judged by its code; after our own close the code
    // says nothing about a fault.
    if (ec == websocket::error::closed && !c->closing) {
        const std::uint16_t code = c->link->close_code();
        if (auto text = fatal_close_text(code)) {
            fatal = *text;
            co_return End::Fatal;
        }
        VAM_LOG_INFO(kDiscordGatewayLog, "[DISCORD] Gateway closed the connection with code {}", code);
        if (code == 4007 || code == 4009) {
            // The session cannot be resumed: identify anew.
            std::lock_guard l(m_);
            session_id_.reset();
            sequence_.reset();
        }
    }
    if (c->invalid_session && !*c->invalid_session) co_return End::Failed;  // Discord asks for a wait
    // Measured from the moment the link was open. A connection that never got READY or RESUMED, or
    // that dropped too early, counts as failed, so quick drops are met with growing waits.
    const bool stable = std::chrono::steady_clock::now() - c->opened >= options_.stable_after;
    co_return c->live&& stable ? End::Again : End::Failed;  // the session is kept either way
}

awaitable<Status> Gateway::run_on_strand(std::string url) {
    auto self = shared_from_this();
    auto backoff = options_.first_backoff;
    for (;;) {
        if (impl_->stopping) co_return Status{};
        std::string target = url;
        {
            std::lock_guard l(m_);
            // The resume address is used only while there is a session to resume; after a reset
            // the next attempt goes to the original address.
            if (session_id_ && sequence_ && resume_url_) target = *resume_url_;
        }
        std::string fatal;
        const End end = co_await session(target, fatal);
        if (end == End::Stopped) co_return Status{};
        if (end == End::Fatal) co_return err(fatal);
        if (end == End::Again) {
            backoff = options_.first_backoff;
            continue;
        }
        asio::steady_timer wait(impl_->strand, backoff);
        impl_->backoff = &wait;
        error_code ec;
        co_await wait.async_wait(asio::redirect_error(use_awaitable, ec));
        impl_->backoff = nullptr;
        // With a first wait of 1 s and a longest of 10 s, repeated failures wait 1, 2, 4, 8, 10,
        // 10 s. Only End::Again brings it back to the first value.
        backoff = std::min(backoff * 2, options_.longest_backoff);
    }
}

// Moves the whole loop onto the strand whatever executor the caller is on, and resumes the caller
// with the final status.
awaitable<Status> Gateway::run(std::string url) {
    co_return co_await asio::co_spawn(impl_->strand, run_on_strand(std::move(url)), use_awaitable);
}

}  // namespace vam::discord
