/*
 * Wraps Beast's WebSocket stream so that the session logic sees only Gateway::Link, and opens it
 * in a fixed order: the TCP or TLS stream first, then the WebSocket handshake on top. Each
 * operation reports a network failure through `ec` instead of throwing, and a link is handed out
 * only once its handshake has succeeded.
 */
#include "services/discord/gateway_link.hpp"

#include "services/discord/byte_stream.hpp"

namespace vam::discord {

namespace {

namespace websocket = beast::websocket;
using boost::system::error_code;
using wire::ByteStream;

using Ws = websocket::stream<ByteStream, false>;

struct WsLink final : Gateway::Link {
    WsLink(std::unique_ptr<ByteStream::Stream> stream, const asio::any_io_executor& ex)
        : ws(std::move(stream), ex) {}
    [[nodiscard]] awaitable<void> write(const std::string& text, error_code& ec) override {
        co_await ws.async_write(asio::buffer(text), asio::redirect_error(use_awaitable, ec));
    }
    [[nodiscard]] awaitable<std::string> read(error_code& ec) override {
        // async_read appends to the buffer, so without this each message would arrive with the
        // earlier ones in front of it.
        buffer.clear();
        co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
        co_return beast::buffers_to_string(buffer.data());
    }
    [[nodiscard]] awaitable<void> close(std::uint16_t code, error_code& ec) override {
        co_await ws.async_close(websocket::close_reason(code), asio::redirect_error(use_awaitable, ec));
    }
    std::uint16_t close_code() const override { return static_cast<std::uint16_t>(ws.reason().code); }
    // Acts on the socket below TLS and the WebSocket, so no close frame is sent. Errors are
    // ignored, as the connection may be down already.
    void cut() override {
        error_code ec;
        auto& socket = ws.next_layer().tcp().socket();
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }
    Ws ws;
    beast::flat_buffer buffer;
};

std::string why(const char* step, const error_code& ec) {
    return std::string(step) + ": " + ec.message();
}

}  // namespace

[[nodiscard]] awaitable<Result<std::unique_ptr<Gateway::Link>>> open_gateway_link(const GatewayAddress& a,
                                                                                  const GatewayOptions& o,
                                                                                  asio::ssl::context& tls) {
    auto ex = co_await asio::this_coro::executor;
    VAM_CO_TRY(auto stream, co_await wire::open_stream(a, o.connect_timeout, tls));
    auto link = std::make_unique<WsLink>(std::move(stream), ex);
    auto& tcp = link->ws.next_layer().tcp();
    error_code ec;
    tcp.expires_after(o.connect_timeout);
    co_await link->ws.async_handshake(a.authority, a.target, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return err(why("WebSocket handshake", ec));
    // The TCP stream's own deadline has to go before the WebSocket's timeouts take over, or the
    // handshake limit would still cut a later read.
    tcp.expires_never();
    link->ws.set_option(
        websocket::stream_base::timeout{o.close_timeout, websocket::stream_base::none(), false});
    link->ws.text(true);
    co_return std::unique_ptr<Gateway::Link>(std::move(link));
}

}  // namespace vam::discord
