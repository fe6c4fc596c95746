/*
 * Splits an address into its parts, opens a TCP or TLS connection to it and wraps the result in
 * the one stream type that the code above is compiled for. open_stream takes the Address made by
 * address_after_scheme and a TLS context that trust_roots must have prepared first, since peer
 * verification is switched on there and not in open_stream.
 */
#include "services/discord/byte_stream.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>

namespace vam::discord::wire {

namespace {

// TCP, or TLS over it.
template <class S>
struct StreamOf final : ByteStream::Stream {
    // Forwards the constructor arguments to the wrapped stream: an executor for plain TCP, an
    // executor and the TLS context for TLS.
    template <class... A>
    explicit StreamOf(A&&... args) : s(std::forward<A>(args)...) {}
    void read_some(std::vector<asio::mutable_buffer> buffers, IoDone done) override {
        s.async_read_some(buffers, std::move(done));
    }
    void write_some(std::vector<asio::const_buffer> buffers, IoDone done) override {
        s.async_write_some(buffers, std::move(done));
    }
    void teardown(beast::role_type role, TeardownDone done) override {
        beast::async_teardown(role, s, std::move(done));
    }
    // Gives the TCP stream itself in both cases, so timeouts and closing work the same with or
    // without TLS.
    beast::tcp_stream& tcp() override { return beast::get_lowest_layer(s); }
    S s;
};
using PlainStream = StreamOf<beast::tcp_stream>;
using TlsStream = StreamOf<beast::ssl_stream<beast::tcp_stream>>;

std::string why(const char* step, const error_code& ec) {
    return std::string(step) + ": " + ec.message();
}

}  // namespace

// "[::1]:8080/x?y" gives host "::1", port "8080", authority "[::1]:8080" and target "/x?y". The
// brackets stay in the authority, but the host must lose them to be resolved.
std::optional<Address> address_after_scheme(bool tls, std::string_view rest) {
    Address a;
    a.tls = tls;
    const std::size_t end = std::min(rest.find_first_of("/?"), rest.size());
    a.authority = std::string(rest.substr(0, end));
    a.target = std::string(rest.substr(end));
    // A target has to begin with a slash: "host?x=1" yields "/?x=1" and a bare "host" yields "/".
    if (a.target.empty() || a.target.front() == '?') a.target.insert(0, "/");
    std::string_view authority = a.authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        a.host = std::string(authority.substr(1, close - 1));
        if (authority.size() > close + 1) {
            if (authority[close + 1] != ':') return std::nullopt;
            port = authority.substr(close + 2);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        a.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (a.host.empty()) return std::nullopt;
    // "host" and "host:" both end with an empty port and take the scheme's default.
    a.port = port.empty() ? (a.tls ? "443" : "80") : std::string(port);
    return a;
}

awaitable<Result<std::unique_ptr<ByteStream::Stream>>> open_stream(const Address& a,
                                                                   std::chrono::milliseconds limit,
                                                                   asio::ssl::context& tls) {
    auto ex = co_await asio::this_coro::executor;
    error_code ec;
    asio::ip::tcp::resolver resolver(ex);
    auto found = co_await resolver.async_resolve(a.host, a.port, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return err("Resolving " + a.host + ": " + ec.message());
    if (!a.tls) {
        auto plain = std::make_unique<PlainStream>(ex);
        plain->s.expires_after(limit);
        co_await plain->s.async_connect(found, asio::redirect_error(use_awaitable, ec));
        if (ec) co_return err(why("Connecting", ec));
        co_return std::unique_ptr<ByteStream::Stream>(std::move(plain));
    }
    auto tls_stream = std::make_unique<TlsStream>(ex, tls);
    auto& secured = tls_stream->s;
    // Set once, so connecting and the handshake share the same deadline. It is still set on the
    // stream that is returned.
    secured.next_layer().expires_after(limit);
    co_await secured.next_layer().async_connect(found, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return err(why("Connecting", ec));
    // The name goes out in the first handshake message, and the callback runs during the
    // handshake, so both must be set before it.
    if (!SSL_set_tlsext_host_name(secured.native_handle(), a.host.c_str()))
        co_return err("TLS: the server name cannot be set");
    secured.set_verify_callback(asio::ssl::host_name_verification(a.host));
    co_await secured.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return err(why("TLS handshake", ec));
    co_return std::unique_ptr<ByteStream::Stream>(std::move(tls_stream));
}

// The system roots and peer verification are in place before the extra certificate is tried, so
// they still hold when this returns an error.
Status trust_roots(asio::ssl::context& tls, const std::optional<std::string>& extra_ca_pem) {
    tls.set_default_verify_paths();
    tls.set_verify_mode(asio::ssl::verify_peer);
    if (!extra_ca_pem) return {};
    error_code ec;
    tls.add_certificate_authority(asio::buffer(*extra_ca_pem), ec);
    if (ec) return err(ec.message());
    return {};
}

}  // namespace vam::discord::wire
