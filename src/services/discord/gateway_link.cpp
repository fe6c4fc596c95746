#include "services/discord/gateway_link.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include <utility>
#include <vector>

namespace vam::discord {

namespace {

namespace websocket = beast::websocket;
using boost::system::error_code;

// A move-only completion, whatever operation of the WebSocket stream waits for it.
template <class... Args>
class Completion {
  public:
    template <class Handler>
    explicit Completion(Handler&& handler)
        : op_(std::make_unique<Of<std::decay_t<Handler>>>(std::forward<Handler>(handler))) {}
    void operator()(Args... args) {
        auto op = std::move(op_);
        op->call(args...);
    }

  private:
    struct Op {
        virtual ~Op() = default;
        virtual void call(Args... args) = 0;
    };
    template <class Handler>
    struct Of final : Op {
        explicit Of(Handler&& h) : handler(std::move(h)) {}
        void call(Args... args) override { handler(args...); }
        Handler handler;
    };
    std::unique_ptr<Op> op_;
};

// A completion with the executor its operation asked for, so that the stream below runs it there
// and keeps its work counted meanwhile, as for the operation's own handler.
using IoDone = asio::executor_binder<Completion<error_code, std::size_t>, asio::any_io_executor>;
using TeardownDone = asio::executor_binder<Completion<error_code>, asio::any_io_executor>;

template <class Done, class Handler>
Done completion_of(Handler&& handler, const asio::any_io_executor& io) {
    asio::any_io_executor ex = asio::get_associated_executor(handler, io);
    return Done(asio::executor_arg, ex, std::forward<Handler>(handler));
}

template <class Buffer, class Buffers>
std::vector<Buffer> buffer_list(const Buffers& buffers) {
    return std::vector<Buffer>(asio::buffer_sequence_begin(buffers), asio::buffer_sequence_end(buffers));
}

// The byte stream under the WebSocket: plain TCP, or TLS over it. Beast's WebSocket stream is
// compiled for this one type, and each stream below it for one buffer list and one completion,
// where a WebSocket stream over each of them took minutes of the build.
class Transport {
  public:
    struct Stream {
        virtual ~Stream() = default;
        virtual void read_some(std::vector<asio::mutable_buffer> buffers, IoDone done) = 0;
        virtual void write_some(std::vector<asio::const_buffer> buffers, IoDone done) = 0;
        // What the WebSocket stream does to the connection after a close.
        virtual void teardown(beast::role_type role, TeardownDone done) = 0;
        virtual beast::tcp_stream& tcp() = 0;
    };

    using executor_type = asio::any_io_executor;

    Transport(std::unique_ptr<Stream> stream, executor_type ex)
        : stream_(std::move(stream)), ex_(std::move(ex)) {}
    executor_type get_executor() const noexcept { return ex_; }
    Stream& stream() { return *stream_; }

    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        stream_->read_some(buffer_list<asio::mutable_buffer>(buffers),
                           completion_of<IoDone>(std::forward<Handler>(handler), ex_));
    }
    template <class ConstBuffers, class Handler>
    void async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        stream_->write_some(buffer_list<asio::const_buffer>(buffers),
                            completion_of<IoDone>(std::forward<Handler>(handler), ex_));
    }

  private:
    std::unique_ptr<Stream> stream_;
    executor_type ex_;
};

// Found by the WebSocket stream for its next layer.
template <class Handler>
void async_teardown(beast::role_type role, Transport& transport, Handler&& handler) {
    transport.stream().teardown(
        role, completion_of<TeardownDone>(std::forward<Handler>(handler), transport.get_executor()));
}

// What the WebSocket stream does to its lowest layer when a timeout ends the connection.
void beast_close_socket(Transport& transport) {
    transport.stream().tcp().close();
}

// TCP, or TLS over it.
template <class S>
struct StreamOf final : Transport::Stream {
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
    beast::tcp_stream& tcp() override { return beast::get_lowest_layer(s); }
    S s;
};
using PlainStream = StreamOf<beast::tcp_stream>;
using TlsStream = StreamOf<beast::ssl_stream<beast::tcp_stream>>;

using Ws = websocket::stream<Transport, false>;

struct WsLink final : Gateway::Link {
    WsLink(std::unique_ptr<Transport::Stream> stream, const asio::any_io_executor& ex)
        : ws(std::move(stream), ex) {}
    [[nodiscard]] awaitable<void> write(const std::string& text, error_code& ec) override {
        co_await ws.async_write(asio::buffer(text), asio::redirect_error(use_awaitable, ec));
    }
    [[nodiscard]] awaitable<std::string> read(error_code& ec) override {
        buffer.clear();
        co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
        co_return beast::buffers_to_string(buffer.data());
    }
    [[nodiscard]] awaitable<void> close(std::uint16_t code, error_code& ec) override {
        co_await ws.async_close(websocket::close_reason(code), asio::redirect_error(use_awaitable, ec));
    }
    std::uint16_t close_code() const override { return static_cast<std::uint16_t>(ws.reason().code); }
    void cut() override {
        error_code ec;
        auto& socket = ws.next_layer().stream().tcp().socket();
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }
    Ws ws;
    beast::flat_buffer buffer;
};

std::string why(const char* step, const error_code& ec) {
    return std::string(step) + ": " + ec.message();
}

// TCP, and for TLS its handshake, to the stream the WebSocket then runs over.
[[nodiscard]] awaitable<Result<std::unique_ptr<Transport::Stream>>> open_stream(const GatewayAddress& a,
                                                                                const GatewayOptions& o,
                                                                                asio::ssl::context& tls) {
    auto ex = co_await asio::this_coro::executor;
    error_code ec;
    asio::ip::tcp::resolver resolver(ex);
    auto found = co_await resolver.async_resolve(a.host, a.port, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return err(why("Resolving the gateway address", ec));
    if (!a.tls) {
        auto plain = std::make_unique<PlainStream>(ex);
        plain->s.expires_after(o.connect_timeout);
        co_await plain->s.async_connect(found, asio::redirect_error(use_awaitable, ec));
        if (ec) co_return err(why("Connecting", ec));
        co_return std::unique_ptr<Transport::Stream>(std::move(plain));
    }
    auto tls_stream = std::make_unique<TlsStream>(ex, tls);
    auto& secured = tls_stream->s;
    secured.next_layer().expires_after(o.connect_timeout);
    co_await secured.next_layer().async_connect(found, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return err(why("Connecting", ec));
    if (!SSL_set_tlsext_host_name(secured.native_handle(), a.host.c_str()))
        co_return err("TLS: the server name cannot be set");
    secured.set_verify_callback(asio::ssl::host_name_verification(a.host));
    co_await secured.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return err(why("TLS handshake", ec));
    co_return std::unique_ptr<Transport::Stream>(std::move(tls_stream));
}

}  // namespace

[[nodiscard]] awaitable<Result<std::unique_ptr<Gateway::Link>>> open_gateway_link(const GatewayAddress& a,
                                                                                  const GatewayOptions& o,
                                                                                  asio::ssl::context& tls) {
    auto ex = co_await asio::this_coro::executor;
    VAM_CO_TRY(auto stream, co_await open_stream(a, o, tls));
    auto link = std::make_unique<WsLink>(std::move(stream), ex);
    auto& tcp = link->ws.next_layer().stream().tcp();
    error_code ec;
    tcp.expires_after(o.connect_timeout);
    co_await link->ws.async_handshake(a.authority, a.target, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return err(why("WebSocket handshake", ec));
    tcp.expires_never();
    link->ws.set_option(
        websocket::stream_base::timeout{o.close_timeout, websocket::stream_base::none(), false});
    link->ws.text(true);
    co_return std::unique_ptr<Gateway::Link>(std::move(link));
}

}  // namespace vam::discord
