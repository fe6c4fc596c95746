#pragma once
// Our client of the Discord REST API, on its own HTTP transport (rest_transport.hpp): the bot's requests
// (current user, channel messages, interaction replies, the gateway address) with both time limits, Discord's
// rate limits honoured (per route and major parameter), every message body cut to Discord's length limits
// (limits.hpp), and failures as values whose text names Discord's message and reasons, code and HTTP
// status.
// The token goes only into the Authorization header: no log line and no error text carries it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "database/sqlite.hpp"
#include "model/json.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/discord/rest_transport.hpp"

namespace vam::discord {

inline constexpr std::string_view kDefaultApiBaseUrl = "https://discord.com/api/v10";
// The settings key that replaces the API base address (a test stand-in on this machine).
inline constexpr std::string_view kApiBaseUrlSetting = "discord_api_base_url";

// The "Authorization" header value: "Bot " before the token unless it already begins with it.
std::string authorization_value(std::string_view token);

// A request Discord refused or never answered. `status` 0: no HTTP answer at all.
struct RestError {
    long status = 0;
    std::optional<std::int64_t> code;  // Discord's JSON error code
    std::string message;
    // "Missing Permissions (Discord code 50013, HTTP 403)"; without an answer, the transport's cause.
    std::string text() const;
};
// The error a failed call's text describes, read back from the form `text` writes; a text of
// another form (the transport's, or one not made by this client) reads as status 0 with no code.
RestError rest_error_of_text(std::string_view text);

struct RestOptions {
    std::string api_base_url{kDefaultApiBaseUrl};
    std::string token;
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds timeout{10000};  // each exchange, from connecting to the last byte
    // The most one wait for a rate limit may last; a longer one fails the call instead.
    std::chrono::milliseconds longest_rate_limit_wait{10000};
    int rate_limit_retries = 3;  // 429 answers retried per call
    // A certificate authority (PEM) trusted beside the system's, for a TLS stand-in in tests.
    std::optional<std::string> extra_ca_pem{};
};

// Options with the base address of the settings table (absent or blank: the default), for `token`.
RestOptions rest_options_from_settings(database::Connection& conn, std::string token);

class RestClient {
  public:
    explicit RestClient(RestOptions options);

    // Read before a call and after each answer, for the rate limit holds.
    std::function<std::chrono::steady_clock::time_point()> clock = [] {
        return std::chrono::steady_clock::now();
    };

    const RestOptions& options() const { return options_; }

    // One call of the API, `path` below the base address ("/users/@me"). The answer's JSON (null for
    // an empty body); any status outside 200-299 is an error, its text from RestError.
    [[nodiscard]] awaitable<Result<Json>> call(std::string method, std::string path,
                                               std::optional<Json> body = std::nullopt);

    [[nodiscard]] awaitable<Result<Json>> get_current_user();
    [[nodiscard]] awaitable<Result<Json>> get_message(std::uint64_t channel_id, std::uint64_t message_id);
    // Newest first, at most `limit` (1 to 100).
    [[nodiscard]] awaitable<Result<Json>> get_messages(std::uint64_t channel_id, int limit);
    [[nodiscard]] awaitable<Result<Json>> create_message(std::uint64_t channel_id, Json message);
    [[nodiscard]] awaitable<Result<Json>> edit_message(std::uint64_t channel_id, std::uint64_t message_id,
                                                       Json message);
    [[nodiscard]] awaitable<Status> delete_message(std::uint64_t channel_id, std::uint64_t message_id);
    // An interaction's reply (type 4 message, type 5 deferred; flags 64 for the clicker only).
    [[nodiscard]] awaitable<Status> create_interaction_response(std::uint64_t interaction_id,
                                                                std::string interaction_token, Json response);
    [[nodiscard]] awaitable<Result<Json>> edit_original_interaction_response(std::uint64_t application_id,
                                                                             std::string interaction_token,
                                                                             Json message);
    // The gateway address of "GET /gateway/bot".
    [[nodiscard]] awaitable<Result<std::string>> get_gateway_url();

    struct RouteKeys;

  private:
    struct Limits;
    // The wait a call owes its spent bucket, if any.
    std::chrono::steady_clock::duration hold_for(const RouteKeys& keys) const;
    void note_limits(const RouteKeys& keys, const HttpResponse& response) const;

    RestOptions options_;
    RestTransport transport_;
    std::shared_ptr<Limits> limits_;
};

}  // namespace vam::discord
