#include "services/discord/rest_transport.hpp"

#include <boost/asio/ssl/context.hpp>

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "services/http_redirect.hpp"

#include "services/discord/byte_stream.hpp"

namespace vam::discord {

namespace {

namespace http = beast::http;
using boost::system::error_code;
using wire::ByteStream;
using TransportClock = std::chrono::steady_clock;

constexpr long kMostRedirects = 10;
// Discord's answers carry a few headers of a proxy in front of it; a header block beyond this is no
// answer of an API.
constexpr std::uint32_t kMostHeaderBytes = 64 * 1024;

using Origin = wire::Address;

std::string key_of(const Origin& o) {
    return (o.tls ? "https://" : "http://") + o.host + ':' + o.port;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

Result<Origin> origin_of(std::string_view url) {
    bool tls = true;
    if (starts_with_nocase(url, "https://")) {
        url.remove_prefix(8);
    } else if (starts_with_nocase(url, "http://")) {
        tls = false;
        url.remove_prefix(7);
    } else {
        return err("Unsupported address: " + std::string(url));
    }
    url = url.substr(0, url.find('#'));
    if (url.substr(0, url.find_first_of("/?")).find('@') != std::string_view::npos)
        return err("Unsupported address: user name in it");
    auto o = wire::address_after_scheme(tls, url);
    if (!o) return err("Unsupported address: no host or port in it");
    return std::move(*o);
}

// A redirect's address: absolute, or a path on the same origin.
std::string redirect_target(const Origin& from, const std::string& location) {
    if (starts_with_nocase(location, "https://") || starts_with_nocase(location, "http://")) return location;
    std::string base = (from.tls ? "https://" : "http://") + from.authority;
    if (!location.empty() && location.front() == '/') return base + location;
    const std::string path = from.target.substr(0, from.target.find('?'));
    return base + path.substr(0, path.rfind('/') + 1) + location;
}

// One connection to a host, used by one exchange at a time. Every operation of its stream runs on
// its strand, so that a time limit's expiry never runs beside a read or a write.
struct Connection {
    explicit Connection(asio::any_io_executor ex) : strand(std::move(ex)) {}
    asio::any_io_executor strand;
    std::unique_ptr<ByteStream> stream;  // none until connected, and after a failure
    beast::flat_buffer buffer;
    TransportClock::time_point idle_since;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// Whether an idle connection can take a request: nothing has come on it since its last answer (a
// close would be readable) and it has not been idle for too long.
bool still_usable(Connection& c) {
    if (!c.stream || c.buffer.size() > 0) return false;
    if (TransportClock::now() - c.idle_since > kLongestRestIdle) return false;
    error_code ec;
    char byte;
    (void)c.stream->tcp().socket().receive(asio::buffer(&byte, 1), asio::socket_base::message_peek, ec);
    return ec == asio::error::would_block;
}

struct HostPool {
    std::mutex m;
    std::vector<ConnectionPtr> idle;  // the most recently used last
    std::size_t count = 0;            // busy and idle
    std::deque<std::function<void(ConnectionPtr)>> waiting;
};

}  // namespace

struct RestTransport::Pools {
    explicit Pools(const std::optional<std::string>& extra_ca_pem) {
        // An unusable extra authority leaves the system's: a stand-in's certificate is then refused.
        (void)wire::trust_roots(tls, extra_ca_pem);
    }
    std::shared_ptr<HostPool> of(const std::string& key) {
        std::lock_guard l(m);
        auto& pool = by_origin[key];
        if (!pool) pool = std::make_shared<HostPool>();
        return pool;
    }
    asio::ssl::context tls{asio::ssl::context::tls_client};
    std::mutex m;
    std::map<std::string, std::shared_ptr<HostPool>> by_origin;
};

namespace {

// An idle connection, or a new one while the host has fewer than the most; else none. Under the
// pool's lock.
ConnectionPtr take_now(HostPool& pool) {
    if (!pool.idle.empty()) {
        ConnectionPtr c = std::move(pool.idle.back());
        pool.idle.pop_back();
        return c;
    }
    if (pool.count >= kMostRestConnections) return nullptr;
    ++pool.count;
    return std::make_shared<Connection>(asio::make_strand(Runtime::get().io()));
}

[[nodiscard]] awaitable<ConnectionPtr> take(std::shared_ptr<HostPool> pool) {
    ConnectionPtr c;
    {
        std::lock_guard l(pool->m);
        c = take_now(*pool);
    }
    if (!c) {
        // Every connection is busy: the next one given back comes here.
        c = co_await asio::async_initiate<decltype(use_awaitable), void(ConnectionPtr)>(
            [pool](auto handler) {
                auto resume = std::make_shared<decltype(handler)>(std::move(handler));
                auto give = [resume](ConnectionPtr given) {
                    auto ex = asio::get_associated_executor(*resume);
                    asio::post(ex,
                               [resume, given = std::move(given)]() mutable { (*resume)(std::move(given)); });
                };
                std::unique_lock l(pool->m);
                if (ConnectionPtr now = take_now(*pool)) {
                    l.unlock();
                    give(std::move(now));
                    return;
                }
                pool->waiting.push_back(std::move(give));
            },
            use_awaitable);
    }
    if (c->stream && !still_usable(*c)) c->stream.reset();  // its place goes to a new connection
    co_return c;
}

// Back to the host's connections, or, when it cannot take another request, its place: to the first
// call waiting for one either way.
void give_back(HostPool& pool, ConnectionPtr c, bool reusable) {
    if (!reusable) c->stream.reset();
    c->idle_since = TransportClock::now();
    std::unique_lock l(pool.m);
    if (!pool.waiting.empty()) {
        auto next = std::move(pool.waiting.front());
        pool.waiting.pop_front();
        l.unlock();
        next(std::move(c));
        return;
    }
    if (reusable)
        pool.idle.push_back(std::move(c));
    else
        --pool.count;
}

struct Exchanged {
    Result<HttpResponse> response = err("no exchange");
    bool reusable = false;  // the connection may take the next request
    bool lost = false;      // the peer closed it before any byte of an answer came
};

bool closed_by_peer(const error_code& ec) {
    return ec == http::error::end_of_stream || ec == asio::error::eof ||
           ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
}

std::string failure_text(const char* step, const error_code& ec, const HttpRequest& r) {
    if (ec == beast::error::timeout)
        return "Operation timed out after " + std::to_string(r.timeout ? r.timeout->count() : 0) +
               " milliseconds";
    if (ec == http::error::body_limit)
        return "Response body is larger than the limit of " + std::to_string(r.max_body_bytes) + " bytes";
    if (closed_by_peer(ec)) return std::string(step) + ": the connection was closed";
    return std::string(step) + ": " + ec.message();
}

http::request<http::string_body> request_of(const Origin& o, const HttpRequest& r) {
    http::request<http::string_body> req;
    req.version(11);
    if (const auto verb = http::string_to_verb(r.method); verb != http::verb::unknown)
        req.method(verb);
    else
        req.method_string(r.method);
    req.target(o.target);
    req.set(http::field::host, o.authority);
    for (const auto& [name, value] : r.headers) req.set(name, value);
    if (r.body) req.body() = *r.body;
    req.keep_alive(true);
    req.prepare_payload();
    return req;
}

HttpResponse response_of(http::response<http::string_body>&& res) {
    HttpResponse out;
    out.status = static_cast<long>(res.result_int());
    for (const auto& field : res)
        out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    out.body = std::move(res.body());
    return out;
}

// The exchange itself, on the connection's strand: connecting first when it has no stream.
[[nodiscard]] awaitable<Exchanged> exchange_on(ConnectionPtr c, std::shared_ptr<RestTransport::Pools> pools,
                                               const Origin& o, const HttpRequest& r) {
    Exchanged out;
    const auto start = TransportClock::now();
    const auto deadline = r.timeout ? start + *r.timeout : TransportClock::time_point::max();
    if (!c->stream) {
        auto limit = r.connect_timeout.value_or(std::chrono::hours(24));
        if (r.timeout) limit = std::min(limit, *r.timeout);
        auto opened = co_await wire::open_stream(o, limit, pools->tls);
        if (!opened.ok()) {
            out.response = err(opened.take_error());
            co_return out;
        }
        c->stream = std::make_unique<ByteStream>(std::move(opened).value(), c->strand);
        c->buffer.clear();
        // Async operations do not mind it, and the idle check's look at the socket must not block.
        error_code ignored;
        c->stream->tcp().socket().non_blocking(true, ignored);
    }
    auto& tcp = c->stream->tcp();
    if (r.timeout)
        tcp.expires_at(deadline);
    else
        tcp.expires_never();
    error_code ec;
    auto req = request_of(o, r);
    co_await http::async_write(*c->stream, req, asio::redirect_error(use_awaitable, ec));
    if (ec) {
        out.lost = closed_by_peer(ec);
        out.response = err(failure_text("Sending the request", ec, r));
        co_return out;
    }
    http::response_parser<http::string_body> parser;
    parser.header_limit(kMostHeaderBytes);
    parser.body_limit(r.max_body_bytes);
    if (r.method == "HEAD") parser.skip(true);
    co_await http::async_read(*c->stream, c->buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec) {
        const bool none = !parser.got_some();
        out.lost = none && closed_by_peer(ec);
        out.response = err(failure_text(none ? "Waiting for the answer" : "Reading the answer", ec, r));
        co_return out;
    }
    tcp.expires_never();
    out.reusable = parser.keep_alive();
    out.response = response_of(parser.release());
    co_return out;
}

[[nodiscard]] awaitable<Result<HttpResponse>> exchange(std::shared_ptr<RestTransport::Pools> pools, Origin o,
                                                       const HttpRequest& r) {
    auto pool = pools->of(key_of(o));
    ConnectionPtr c = co_await take(pool);
    const bool reused = c->stream != nullptr;
    Exchanged done = co_await asio::co_spawn(c->strand, exchange_on(c, pools, o, r), use_awaitable);
    if (!done.response.ok() && reused && done.lost) {
        // The peer may have closed the idle connection as the request went out: a new one.
        c->stream.reset();
        done = co_await asio::co_spawn(c->strand, exchange_on(c, pools, o, r), use_awaitable);
    }
    give_back(*pool, std::move(c), done.reusable);
    co_return std::move(done.response);
}

}  // namespace

RestTransport::RestTransport(std::optional<std::string> extra_ca_pem)
    : pools_(std::make_shared<Pools>(extra_ca_pem)) {}

awaitable<Result<HttpResponse>> RestTransport::send(HttpRequest request) const {
    auto pools = pools_;
    for (long redirects = 0;; ++redirects) {
        if (request.https_only && !https_download_address_allowed(request.url))
            co_return err("only HTTPS download addresses are allowed: " + request.url);
        VAM_CO_TRY(Origin origin, origin_of(request.url));
        VAM_CO_TRY(HttpResponse response, co_await exchange(pools, origin, request));
        const auto location = response.header("Location");
        if (response.status < 300 || response.status >= 400 || !location) co_return response;
        if (redirects >= kMostRedirects)
            co_return err("Maximum (" + std::to_string(kMostRedirects) + ") redirects followed");
        change_method_for_redirect(request, response.status);
        request.url = redirect_target(origin, *location);
    }
}

}  // namespace vam::discord
