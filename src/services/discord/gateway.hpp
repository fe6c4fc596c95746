#pragma once
// Our client of the Discord gateway: one WebSocket connection (TLS, or plain to this machine only)
// that identifies with the bot's token and intents, keeps the heartbeat Discord asks for in HELLO,
// resumes the session after a lost connection, a missed heartbeat ACK or Discord's RECONNECT, and
// hands every dispatch to one handler. Frames are never logged: IDENTIFY and RESUME carry the token.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/json.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam::discord {

// GUILDS and GUILD_MESSAGES, and no other.
inline constexpr std::uint64_t kGatewayIntents = 513;

struct GatewayOptions {
    std::string token;
    std::uint64_t intents = kGatewayIntents;
    std::chrono::milliseconds connect_timeout{5000};  // TCP, TLS and the WebSocket handshake
    std::chrono::milliseconds hello_timeout{10000};   // HELLO after the handshake
    std::chrono::milliseconds close_timeout{5000};    // how long a close waits for Discord's reply
    std::chrono::milliseconds first_backoff{1000};    // before reconnecting after a failed connection
    std::chrono::milliseconds longest_backoff{60000};
    // A connection that lasted this long reconnects at once; a shorter one waits like a failure, so a
    // Discord that drops every connection soon after it opens is not asked again and again.
    std::chrono::milliseconds stable_after{10000};
    // A certificate authority (PEM) trusted beside the system's, for a TLS stand-in in tests.
    std::optional<std::string> extra_ca_pem{};
    // The share of the heartbeat interval before the first heartbeat; Discord asks for a random one.
    std::function<double()> jitter;
};

// The event name and data of each dispatch (op 0), READY and RESUMED included.
using DispatchHandler = std::function<void(const std::string& event, const Json& data)>;

class Gateway : public std::enable_shared_from_this<Gateway> {
  public:
    static std::shared_ptr<Gateway> create(GatewayOptions options, DispatchHandler handler);
    ~Gateway();

    // Connects to `url` (the address of GET /gateway/bot) and runs until shutdown (success) or until
    // Discord closes with a code that rules out reconnecting (4004, 4010 to 4014: an error text).
    // Other ends reconnect, resuming the session where it can, with growing waits after failures.
    [[nodiscard]] awaitable<Status> run(std::string url);
    // Closes with 1000 and ends run. Callers bound how long they wait for run to end: Discord may
    // never answer the close (it is then given close_timeout).
    void shutdown();

    std::optional<std::string> session_id() const;
    std::optional<std::int64_t> last_sequence() const;
    std::optional<std::string> bot_user_id() const;

    struct Link;
    struct Connection;

  private:
    // How one connection ended: stopped, worth another try at once (it was live), failed (try again
    // after a wait), or ended for good.
    enum class End { Stopped, Again, Failed, Fatal };

    Gateway(GatewayOptions options, DispatchHandler handler);
    [[nodiscard]] awaitable<Status> run_on_strand(std::string url);
    [[nodiscard]] awaitable<End> session(std::string url, std::string& fatal);
    [[nodiscard]] awaitable<void> heartbeat(std::shared_ptr<Connection> c);
    void handle_frame(const std::shared_ptr<Connection>& c, const Json& frame);
    void send(const std::shared_ptr<Connection>& c, std::string text);
    void send_close(const std::shared_ptr<Connection>& c, std::uint16_t code);
    std::string heartbeat_frame() const;
    std::string identify_frame() const;
    std::string resume_frame() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    GatewayOptions options_;
    DispatchHandler handler_;
    mutable std::mutex m_;  // the session fields below, read from other threads
    std::optional<std::string> session_id_;
    std::optional<std::string> resume_url_;
    std::optional<std::int64_t> sequence_;
    std::optional<std::string> user_id_;
};

// The text of a close code that ends the client, none for a code after which it reconnects.
std::optional<std::string> fatal_close_text(std::uint16_t code);

}  // namespace vam::discord
