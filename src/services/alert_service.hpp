#pragma once
// Delivery of one rendered alert to one webhook (Discord, IFTTT maker trigger, Make), the Discord
// message body in the built-in or the operator's look, and the fill step of test alerts. The senders
// neither log nor retry. Webhook addresses and keys are secrets: no error text of theirs carries one.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/alerts.hpp"
#include "model/json.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/http_client.hpp"

namespace vam {

// Where the IFTTT maker trigger endpoint lives; the setting "alert_ifttt_base_url" replaces it.
inline constexpr std::string_view kDefaultIftttBaseUrl = "https://maker.ifttt.com";
inline constexpr std::string_view kIftttBaseUrlSetting = "alert_ifttt_base_url";
// Footer of the built-in Discord look.
inline constexpr std::string_view kDefaultDiscordFooter =
    "Kestrav's ARK: Reridore Ascended\u2122 Server Manager";

// The HTTP client of one delivery with its bounds: one silent webhook must not hold every later alert.
struct WebhookClient {
    HttpClient http;
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds timeout{15000};  // the whole exchange
    std::string ifttt_base_url{kDefaultIftttBaseUrl};
};

// A client with default bounds whose IFTTT base address comes from the settings table (an absent or
// unreadable setting keeps the default).
WebhookClient webhook_client_from_settings(database::Connection& conn);

// The built-in embed colour 0xRRGGBB of an alert type.
std::uint32_t alert_color(std::string_view alert_type);

// One path segment: unreserved characters as they are, every other byte as %XX.
std::string percent_encode(std::string_view s);

// "429 Too Many Requests"; a code without a standard phrase gives "<unknown status code>" after it.
std::string http_status_text(long status);

// The Discord body in the operator's look (embed or plain text), keys in ascending byte order.
// Unreadable JSON settings count as absent; it never fails.
Json build_discord_payload(const std::optional<std::string>& content, std::string_view title,
                           std::string_view message, std::string_view alert_type,
                           const database::DiscordAppearanceSettings& appearance);
// The built-in look: one embed with title, description, colour, timestamp and the default footer,
// plus "content" when a non-empty one is given.
Json default_discord_payload(const std::optional<std::string>& content, std::string_view title,
                             std::string_view message, std::string_view alert_type);

// Each sender makes one POST of compact JSON; a status from 200 to 299 is success.
[[nodiscard]] awaitable<Status> send_make_webhook(const WebhookClient& client, std::string url,
                                                  std::string title, std::string message);
// The event name and key are trimmed and percent-encoded into the trigger path.
[[nodiscard]] awaitable<Status> send_ifttt_webhook(const WebhookClient& client, std::string key,
                                                   std::string event_name, std::string title,
                                                   std::string message);
// The operator's look when `appearance` has custom appearance on, else the built-in look. Only http
// and https addresses are posted to.
[[nodiscard]] awaitable<Status> send_discord_webhook(
    const WebhookClient& client, std::string url, std::string title, std::string message,
    std::string alert_type, std::optional<std::string> content,
    std::optional<database::DiscordAppearanceSettings> appearance);
// Always the built-in look.
[[nodiscard]] awaitable<Status> send_discord_webhook_simple(const WebhookClient& client, std::string url,
                                                            std::string content, std::string title,
                                                            std::string message, std::string alert_type);

// The test alert's fill: "{server_name}" (the prefix when one is given, even an empty one),
// "{timestamp}" (local time), then example "{game_update}" and "{mod_update}" texts.
std::string render_test_alert(std::string_view text, std::string_view profile_name,
                              std::string_view alert_type, const std::optional<std::string>& server_prefix);

// The local time as alerts show it: "%Y-%m-%d %H:%M:%S".
std::string alert_local_timestamp();

}  // namespace vam
