#pragma once
// The gateway's connection: TCP, TLS for a wss address, and the WebSocket over them. Compiled apart
// from the client's session logic, since Beast's WebSocket and TLS streams are most of the
// gateway's compile time and the two halves then build side by side.
#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/discord/byte_stream.hpp"
#include "services/discord/gateway.hpp"

namespace vam::discord {

// One WebSocket, plain or over TLS, behind the few operations the client needs.
struct Gateway::Link {
    using error_code = boost::system::error_code;
    virtual ~Link() = default;
    [[nodiscard]] virtual awaitable<void> write(const std::string& text, error_code& ec) = 0;
    [[nodiscard]] virtual awaitable<std::string> read(error_code& ec) = 0;
    [[nodiscard]] virtual awaitable<void> close(std::uint16_t code, error_code& ec) = 0;
    virtual std::uint16_t close_code() const = 0;
    // Ends the connection at once; pending operations fail.
    virtual void cut() = 0;
};

// Where a gateway address leads.
using GatewayAddress = wire::Address;

// The connection, then the WebSocket handshake on it and the close limit.
[[nodiscard]] awaitable<Result<std::unique_ptr<Gateway::Link>>> open_gateway_link(const GatewayAddress& a,
                                                                                  const GatewayOptions& o,
                                                                                  asio::ssl::context& tls);

}  // namespace vam::discord
