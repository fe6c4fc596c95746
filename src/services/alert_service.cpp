/*
 * Turns one alert into a JSON body and posts it to a Discord, IFTTT or Make webhook. A sender
 * checks or trims its address parts, builds the body and hands it to post_json, which sets the
 * time limits, makes the request and turns a transport failure or a non-success status into an
 * error text. Discord bodies come from either a fixed look or stored appearance settings, where a
 * per-type value is looked up first, then a global one, then a built-in default. Nothing is kept
 * between calls except a constant table of status phrases, so the senders need no particular
 * order.
 */
#include "services/alert_service.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "database/settings.hpp"
#include "model/error_text.hpp"
#include "model/json_text.hpp"
#include "model/stored_json.hpp"
#include "platform/local_time.hpp"
#include "utils/time.hpp"

namespace vam {

namespace {

constexpr std::string_view kDiscordStatusFailure = "Discord webhook failed with status: ";
constexpr std::string_view kRedacted = "[redacted]";

// Objects written by the senders list their keys in ascending byte order.
Json sorted(const Json& v) {
    // Arrays keep their element order, since it carries meaning (embeds, fields). The recursion
    // goes through them only to reach the objects inside.
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(sorted(e));
        return out;
    }
    if (!v.is_object()) return v;
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    // Keys go into the new object in sorted order, and the nested value is sorted before it is
    // stored, so one pass from the top orders the whole tree.
    for (const auto& k : keys) out[k] = sorted(v.at(k));
    return out;
}

std::string utc_now_rfc3339() {
    return format_rfc3339(std::chrono::system_clock::now());
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The client's error text without any secret in it (whole address, its path, a key).
std::string redact(std::string text, const std::vector<std::string>& secrets) {
    // Secrets are replaced in list order, so a longer text must come before its own parts if it is
    // to vanish as a whole. The length test also skips the empty path of an address without one,
    // and a bare "/", which would otherwise blank out every slash in the message.
    for (const auto& secret : secrets) {
        if (secret.size() < 4) continue;  // too short to be told from ordinary words
        text = replace_all(std::move(text), secret, kRedacted);
    }
    return text;
}

// The part of an address after its host: where webhook services put their tokens.
std::string_view address_path(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    auto slash = url.find('/', scheme + 3);
    if (slash == std::string_view::npos) return {};
    return url.substr(slash);
}

// `client` and `failure_text` are used across the suspension, so they must outlive the await: the
// senders pass string literals as the text, and the client has to be kept alive by their caller.
// `secrets` holds what must be hidden besides the address, which is added here.
[[nodiscard]] awaitable<Status> post_json(const WebhookClient& client, std::string url, const Json& body,
                                          std::string_view failure_text, std::vector<std::string> secrets) {
    HttpRequest request;
    request.method = "POST";
    // Copied, not moved: the request is given away below, and `url` is still needed to redact a
    // failure.
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = json_write(sorted(body));
    request.connect_timeout = client.connect_timeout;
    request.timeout = client.timeout;
    auto response = co_await client.http.send_async(std::move(request));
    // No HTTP answer was obtained. The client's text may quote the address, so the whole address
    // goes on the list first and its path second, which also catches a message that quotes the
    // path alone.
    if (!response.ok()) {
        secrets.push_back(url);
        secrets.emplace_back(address_path(url));
        co_return err(redact(response.take_error(), secrets));
    }
    // An answer came, but not a success. The text is built from the fixed prefix and the status
    // only, for example "Make webhook failed with status: 404 Not Found", so it needs no
    // redaction.
    if (!response->is_success())
        co_return err(std::string(failure_text) + http_status_text(response->status));
    co_return Status{};
}

bool is_http_address(std::string_view url) {
    return starts_with_ci(url, "http://") || starts_with_ci(url, "https://");
}

// A colour text: leading "#"s skipped, then an optional "+" and hexadecimal digits that fit 32 bits.
std::optional<std::uint32_t> parse_color(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Wider than the 32-bit result so that a step too far can be seen: v is at most 0xFFFFFFFF
    // before a step and so cannot overflow 64 bits in it. "#FFAA00" gives 0xFFAA00, which is
    // 16755200.
    std::uint64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + static_cast<std::uint64_t>(d);
        // Tested after each digit, so the limit is on the value and not on the length: "100000000"
        // is refused at its ninth digit, while extra leading zeros do no harm.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

// Absent text and text that does not parse both give nullopt, so callers fall through to their
// next source instead of failing the alert.
template <class T>
std::optional<T> parse_stored(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto r = json_read_text<T>(*text);
    if (!r.ok()) return std::nullopt;
    return std::move(r).value();
}

Json field_list(const std::vector<DiscordEmbedField>& fields) {
    Json out = Json::array();
    for (const auto& f : fields)
        out.push_back(Json{{"inline", f.inline_}, {"name", f.name}, {"value", f.value}});
    return out;
}

// Empty values are left out instead of being sent as "", so Discord uses the name and avatar
// configured on the webhook itself.
void add_webhook_identity(Json& body, const database::DiscordAppearanceSettings& a) {
    if (a.webhook_username && !a.webhook_username->empty()) body["username"] = *a.webhook_username;
    if (a.webhook_avatar_url && !a.webhook_avatar_url->empty()) body["avatar_url"] = *a.webhook_avatar_url;
}

Json plain_text_payload(std::string_view title, std::string_view message, std::string_view alert_type,
                        const database::DiscordAppearanceSettings& a) {
    std::string text = "{title}\n{message}";
    std::optional<std::string> per_type;
    if (auto settings = parse_stored<AlertTypePlainTextSettingsMap>(a.plain_text_settings)) {
        if (auto it = settings->find(std::string(alert_type)); it != settings->end())
            per_type = it->second.template_;
    }
    // The choice goes by presence, not content: the alert type's own template, then the global
    // one, then the default of title and message on two lines.
    if (per_type)
        text = *per_type;
    else if (a.plain_text_template)
        text = *a.plain_text_template;
    text = replace_all(std::move(text), "{title}", title);
    text = replace_all(std::move(text), "{message}", message);
    Json body = Json::object();
    body["content"] = text;
    add_webhook_identity(body, a);
    return body;
}

Json embed_payload(const std::optional<std::string>& content, std::string_view title,
                   std::string_view message, std::string_view alert_type,
                   const database::DiscordAppearanceSettings& a) {
    std::optional<AlertTypeEmbedSettings> entry;
    if (auto settings = parse_stored<AlertTypeEmbedSettingsMap>(a.embed_settings)) {
        if (auto it = settings->find(std::string(alert_type)); it != settings->end()) entry = it->second;
    }
    // A per-type value that is present wins, even an empty one.
    auto chosen = [&](std::optional<std::string> AlertTypeEmbedSettings::*per_type,
                      const std::optional<std::string>& global) -> std::string {
        // For example, a global footer text "Hi" with a per-type "" gives "", and the footer text
        // is then left out. This is how one alert type switches off a global value.
        if (entry && (*entry).*per_type) return *((*entry).*per_type);
        return global.value_or("");
    };

    // Unlike the texts, a per-type colour that does not parse does not win. With "#zz" for the
    // type and "#00AA00" in the stored colour map, the result is 0x00AA00; if both fail,
    // alert_color decides.
    std::optional<std::uint32_t> color;
    if (entry && entry->color) color = parse_color(*entry->color);
    if (!color) {
        if (auto colors = parse_stored<std::map<std::string, std::string>>(a.embed_color)) {
            if (auto it = colors->find(std::string(alert_type)); it != colors->end())
                color = parse_color(it->second);
        }
    }
    Json embed = Json::object();
    embed["title"] = title;
    embed["description"] = message;
    embed["color"] = color ? *color : alert_color(alert_type);

    const std::string author_name = chosen(&AlertTypeEmbedSettings::author_name, a.embed_author_name);
    // The address and icon of the author are added only under a name; without one the whole author
    // block is omitted.
    if (!author_name.empty()) {
        Json author{{"name", author_name}};
        if (auto url = chosen(&AlertTypeEmbedSettings::author_url, a.embed_author_url); !url.empty())
            author["url"] = url;
        if (auto icon = chosen(&AlertTypeEmbedSettings::author_icon_url, a.embed_author_icon_url);
            !icon.empty())
            author["icon_url"] = icon;
        embed["author"] = author;
    }
    if (auto url = chosen(&AlertTypeEmbedSettings::thumbnail_url, a.embed_thumbnail_url); !url.empty())
        embed["thumbnail"] = Json{{"url", url}};
    if (auto url = chosen(&AlertTypeEmbedSettings::image_url, a.embed_image_url); !url.empty())
        embed["image"] = Json{{"url", url}};
    const std::string footer_text = chosen(&AlertTypeEmbedSettings::footer_text, a.embed_footer_text);
    const std::string footer_icon = chosen(&AlertTypeEmbedSettings::footer_icon_url, a.embed_footer_icon_url);
    // Either part is enough for a footer, and only the parts that are not empty are written.
    if (!footer_text.empty() || !footer_icon.empty()) {
        Json footer = Json::object();
        if (!footer_text.empty()) footer["text"] = footer_text;
        if (!footer_icon.empty()) footer["icon_url"] = footer_icon;
        embed["footer"] = footer;
    }
    // A per-type false overrides a global true; the global flag counts only when the type says
    // nothing.
    const bool timestamp =
        entry && entry->include_timestamp ? *entry->include_timestamp : a.embed_include_timestamp;
    if (timestamp) embed["timestamp"] = utc_now_rfc3339();
    // A per-type list that is present shuts out the global one even when it is empty, so an empty
    // list means no fields for this type. The global list is parsed only when the type has none of
    // its own.
    if (entry && entry->fields) {
        if (!entry->fields->empty()) embed["fields"] = field_list(*entry->fields);
    } else if (a.embed_fields && !a.embed_fields->empty()) {
        if (auto fields = parse_stored<std::vector<DiscordEmbedField>>(a.embed_fields);
            fields && !fields->empty())
            embed["fields"] = field_list(*fields);
    }

    Json body = Json::object();
    body["embeds"] = Json::array({embed});
    if (content && !content->empty()) body["content"] = *content;
    add_webhook_identity(body, a);
    return body;
}

}  // namespace

WebhookClient webhook_client_from_settings(database::Connection& conn) {
    WebhookClient client;
    // Trailing slashes are dropped because the trigger path is appended with its own leading "/".
    // A value made only of slashes ends up empty and leaves the default in place, as does a failed
    // read or a missing row.
    if (auto base = database::read_setting(conn, kIftttBaseUrlSetting); base.ok() && *base) {
        std::string value((*base)->value);
        while (!value.empty() && value.back() == '/') value.pop_back();
        if (!value.empty()) client.ifttt_base_url = std::move(value);
    }
    return client;
}

// Types are compared exactly, case included; any other type gets the grey 0x808080, so a new alert
// type still has a colour.
std::uint32_t alert_color(std::string_view t) {
    if (t == "server_online") return 0x00FF00;
    if (t == "server_offline") return 0xFF0000;
    if (t == "server_starting" || t == "server_stopping") return 0xFFAA00;
    if (t == "server_updating" || t == "server_checking_updates" || t == "shutdown_cancelled")
        return 0x0099FF;
    return 0x808080;
}

std::string percent_encode(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Iterates as unsigned char so that the shift and the mask give table indexes from 0 to 15 for
    // bytes above 0x7F too. A space (0x20) becomes "%20" and "/" becomes "%2F", which keeps the
    // text within one path segment.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string http_status_text(long status) {
    // Built once on the first call and constant afterwards, so concurrent calls can read it.
    static const std::map<long, const char*> phrases = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    auto it = phrases.find(status);
    return std::to_string(status) + " " + (it != phrases.end() ? it->second : "<unknown status code>");
}

Json default_discord_payload(const std::optional<std::string>& content, std::string_view title,
                             std::string_view message, std::string_view alert_type) {
    Json embed{{"color", alert_color(alert_type)},
               {"description", message},
               {"footer", Json{{"text", kDefaultDiscordFooter}}},
               {"timestamp", utc_now_rfc3339()},
               {"title", title}};
    Json body = Json::object();
    // The test for empty matters because send_discord_webhook_simple passes a plain string, which
    // makes the optional always present.
    if (content && !content->empty()) body["content"] = *content;
    body["embeds"] = Json::array({embed});
    return body;
}

Json build_discord_payload(const std::optional<std::string>& content, std::string_view title,
                           std::string_view message, std::string_view alert_type,
                           const database::DiscordAppearanceSettings& appearance) {
    // Any mode other than exactly "plain_text" gives an embed. `content` is not used in plain text
    // mode, where the filled template takes the "content" key. Sorting here orders the keys for
    // callers that use the body without post_json.
    if (appearance.format_mode == "plain_text")
        return sorted(plain_text_payload(title, message, alert_type, appearance));
    return sorted(embed_payload(content, title, message, alert_type, appearance));
}

[[nodiscard]] awaitable<Status> send_make_webhook(const WebhookClient& client, std::string url,
                                                  std::string title, std::string message) {
    const std::string trimmed(trim_whitespace(url));
    if (trimmed.empty()) co_return err("Make webhook URL is empty");
    // Matched in lower case only, on the trimmed address, which is also the one posted.
    if (trimmed.rfind("http://", 0) != 0 && trimmed.rfind("https://", 0) != 0)
        co_return err("Make webhook URL must be a valid HTTP/HTTPS URL");
    Json body{{"message", message}, {"timestamp", utc_now_rfc3339()}, {"title", title}};
    // No extra secrets are listed, because post_json hides the address and its path by itself. The
    // body lives in this coroutine's frame, which the await keeps alive.
    co_return co_await post_json(client, trimmed, body, "Make webhook failed with status: ", {});
}

[[nodiscard]] awaitable<Status> send_ifttt_webhook(const WebhookClient& client, std::string key,
                                                   std::string event_name, std::string title,
                                                   std::string message) {
    const std::string k(trim_whitespace(key));
    const std::string e(trim_whitespace(event_name));
    // Both parts are encoded after trimming, so an event "server online" becomes "server%20online"
    // and a "/" in a name cannot start another segment.
    const std::string url =
        client.ifttt_base_url + "/trigger/" + percent_encode(e) + "/with/key/" + percent_encode(k);
    Json body{{"value1", title}, {"value2", message}, {"value3", utc_now_rfc3339()}};
    // The key is listed raw and encoded, since an error text could quote either form; the two
    // differ once the key holds a reserved character.
    co_return co_await post_json(client, url, body,
                                 "IFTTT webhook failed with status: ", {k, percent_encode(k)});
}

[[nodiscard]] awaitable<Status> send_discord_webhook(
    const WebhookClient& client, std::string url, std::string title, std::string message,
    std::string alert_type, std::optional<std::string> content,
    std::optional<database::DiscordAppearanceSettings> appearance) {
    // Checked before the body is built, so a refused address causes no request. The scheme may be
    // in any letter case.
    if (!is_http_address(url)) co_return err("Discord webhook URL must be a valid HTTP/HTTPS URL");
    // The operator's look needs both an appearance and its switch turned on; saved settings with
    // the switch off are ignored.
    const Json body = appearance && appearance->custom_appearance_enabled
                          ? build_discord_payload(content, title, message, alert_type, *appearance)
                          : default_discord_payload(content, title, message, alert_type);
    co_return co_await post_json(client, url, body, kDiscordStatusFailure, {});
}

[[nodiscard]] awaitable<Status> send_discord_webhook_simple(const WebhookClient& client, std::string url,
                                                            std::string content, std::string title,
                                                            std::string message, std::string alert_type) {
    if (!is_http_address(url)) co_return err("Discord webhook URL must be a valid HTTP/HTTPS URL");
    const Json body = default_discord_payload(content, title, message, alert_type);
    co_return co_await post_json(client, url, body, kDiscordStatusFailure, {});
}

// For text that people read; the timestamps inside the webhook bodies come from utc_now_rfc3339
// instead.
std::string alert_local_timestamp() {
    return platform::format_tm(platform::to_local_tm(std::chrono::system_clock::now()), "%Y-%m-%d %H:%M:%S");
}

std::string render_test_alert(std::string_view text, std::string_view profile_name,
                              std::string_view alert_type, const std::optional<std::string>& server_prefix) {
    // Only this type gets the example update texts. Other types get "No game update." and "No mod
    // updates.", so no placeholder of a template stays unfilled.
    const bool updating = alert_type == "server_updating";
    std::string out(text);
    out = replace_all(std::move(out), "{server_name}",
                      server_prefix ? std::string_view(*server_prefix) : profile_name);
    out = replace_all(std::move(out), "{timestamp}", alert_local_timestamp());
    out = replace_all(std::move(out), "{game_update}",
                      updating ? "Game update in progress." : "No game update.");
    out = replace_all(std::move(out), "{mod_update}",
                      updating ? "Example mods: Mod1, Mod2 updating." : "No mod updates.");
    return out;
}

}  // namespace vam
