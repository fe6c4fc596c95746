/*
 * Runs each API method through RestClient::call, which derives rate limit keys from the method and
 * path, waits out a bucket known to be spent, sends, records the limits in the answer, and then
 * retries a 429 or returns JSON or an error text. The two maps in Limits are the state calls
 * share: hold_for consults them before a send and note_limits updates them after an answer, both
 * under its mutex. Failures travel as text that RestError::text writes and rest_error_of_text
 * reads back, so those two must change together.
 */
#include "services/discord/rest.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "database/settings.hpp"
#include "logging/log.hpp"
#include "services/alert_service.hpp"
#include "services/discord/limits.hpp"

namespace vam::discord {

namespace {

constexpr const char* kDiscordRestLog = "services::discord::rest";
constexpr const char* kUserAgent = "DiscordBot (velkor-ark-manager, 1.0)";

using RestClock = std::chrono::steady_clock;

// False for an empty view, so a caller may convert what passes without checking for emptiness. The
// lambda takes unsigned char because std::isdigit is undefined for negative char values.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

// Where a call's rate limit is kept. Discord keys a bucket on its route and the route's major
// parameter (the channel, the guild, a webhook or an interaction with its token), so a spent
// bucket of one interaction holds no reply to another.
struct RestClient::RouteKeys {
    std::string
        shown;  // for log lines and errors: message ids, interaction and webhook ids and tokens left out
    std::string route;  // the route without its major parameter, for the bucket Discord names
    // Slash-joined, as "channels/12" or "webhooks/7/<token>", and empty for a route without one,
    // as "/users/@me". It can hold an interaction token, so it serves as a map key and must stay
    // out of logs and errors.
    std::string major;
};

namespace {

// Walks the path segment by segment, choosing by the previous one. "PATCH
// /webhooks/7/tok/messages/@original" gives route "PATCH
// /webhooks/:major/:major/messages/@original" and major "webhooks/7/tok"; "GET
// /channels/12/messages/34" gives shown "GET /channels/12/messages/:id" and major "channels/12".
RestClient::RouteKeys route_keys_of(std::string_view method, std::string_view path) {
    RestClient::RouteKeys keys;
    keys.shown = std::string(method) + ' ';
    keys.route = keys.shown;
    // The query is dropped, so "?limit=10" and "?limit=50" fall under one route.
    std::string_view rest = path.substr(0, path.find('?'));
    std::string_view previous;
    int hidden = 0;  // segments after "interactions" or "webhooks": their id and token
    while (!rest.empty()) {
        if (rest.front() == '/') rest.remove_prefix(1);
        const std::string_view segment = rest.substr(0, rest.find('/'));
        rest.remove_prefix(segment.size());
        keys.shown += '/';
        keys.route += '/';
        // Tested first, so an id or token is hidden whatever it spells, even if it reads like a
        // route word.
        if (hidden > 0) {
            keys.shown += ":x";
            keys.route += ":major";
            keys.major += '/';
            keys.major += segment;
            --hidden;
        } else if (previous == "messages" && all_digits(segment)) {
            keys.shown += ":id";
            keys.route += ":id";
        } else if ((previous == "channels" || previous == "guilds") && keys.major.empty() &&
                   all_digits(segment)) {
            keys.shown += segment;
            keys.route += ":major";
            keys.major = std::string(previous) + '/' + std::string(segment);
        } else {
            keys.shown += segment;
            keys.route += segment;
        }
        // Only the first major parameter counts: in "/channels/5/webhooks" the channel already
        // holds the place, and nothing after "webhooks" is hidden.
        if ((segment == "interactions" || segment == "webhooks") && keys.major.empty()) {
            hidden = 2;
            keys.major = std::string(segment);
        }
        previous = segment;
    }
    return keys;
}

std::optional<double> seconds_value(const Json& v) {
    if (v.is_number()) return v.get<double>();
    return std::nullopt;
}

// std::stod throws on text that starts with no number, such as a Retry-After given as a date, and
// that becomes nullopt. It also accepts "inf" and "nan", which must not reach from_seconds: a cast
// of those to clock ticks has no defined value.
std::optional<double> seconds_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    try {
        std::size_t used = 0;
        const double v = std::stod(*text, &used);
        if (used == 0 || !std::isfinite(v) || v < 0) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

RestClock::duration from_seconds(double s) {
    return std::chrono::duration_cast<RestClock::duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

// Discord's reasons for refusing a body, "embeds.0.fields.3.name: Must be 256 or fewer in length.",
// from its tree of "errors" (members by name or index, each leaf an "_errors" list).
void collect_form_errors(const Json& node, const std::string& path, std::vector<std::string>& out) {
    constexpr std::size_t kMostReasons = 5;
    if (!node.is_object() || out.size() >= kMostReasons) return;
    // This node's own reasons come before those of its members, and the size is tested at each
    // push as well as on entry, so one long list can't exceed the cap.
    if (auto leaf = node.find("_errors"); leaf != node.end() && leaf->is_array())
        for (const auto& e : *leaf)
            if (e.is_object() && e.contains("message") && e["message"].is_string() &&
                out.size() < kMostReasons)
                out.push_back((path.empty() ? std::string() : path + ": ") + e["message"].get<std::string>());
    for (auto it = node.begin(); it != node.end(); ++it)
        if (it.key() != "_errors")
            collect_form_errors(it.value(), path.empty() ? it.key() : path + "." + it.key(), out);
}

// Reads each member only if it has the expected type, so a body that is not JSON, such as a
// proxy's HTML page, still gives an error with the status text as its message. Form reasons follow
// the message: "Invalid Form Body: a: too long; b: required".
RestError error_of(const HttpResponse& response) {
    RestError e;
    e.status = response.status;
    std::vector<std::string> reasons;
    if (auto body = json_parse_value(response.body); body.ok() && body->is_object()) {
        if (auto it = body->find("code"); it != body->end() && it->is_number_integer())
            e.code = it->get<std::int64_t>();
        if (auto it = body->find("message"); it != body->end() && it->is_string())
            e.message = it->get<std::string>();
        if (auto it = body->find("errors"); it != body->end()) collect_form_errors(*it, "", reasons);
    }
    if (e.message.empty()) e.message = http_status_text(response.status);
    for (std::size_t i = 0; i < reasons.size(); ++i) e.message += (i == 0 ? ": " : "; ") + reasons[i];
    return e;
}

// The seconds a 429 asks to wait: the body's retry_after, else the Retry-After header.
std::optional<double> retry_after_of(const HttpResponse& response) {
    if (auto body = json_parse_value(response.body); body.ok() && body->is_object())
        if (auto it = body->find("retry_after"); it != body->end())
            if (auto s = seconds_value(*it)) return s;
    return seconds_text(response.header("Retry-After"));
}

}  // namespace

std::string authorization_value(std::string_view token) {
    if (token.rfind("Bot ", 0) == 0) return std::string(token);
    return "Bot " + std::string(token);
}

std::string RestError::text() const {
    if (status == 0) return "Discord request failed: " + message;
    std::string out = message;
    out += " (";
    if (code) out += "Discord code " + std::to_string(*code) + ", ";
    out += "HTTP " + std::to_string(status) + ")";
    return out;
}

// Works backwards from the closing parenthesis. "Missing Permissions (Discord code 50013, HTTP
// 403)" splits at the last " (" into the message and "Discord code 50013, HTTP 403", giving code
// 50013 and status 403. Any mismatch on the way returns the whole text as the message with status
// 0.
RestError rest_error_of_text(std::string_view text) {
    RestError e;
    // The transport's cause may end in anything, a status-like text among it.
    if (text.rfind("Discord request failed: ", 0) == 0 || text.empty() || text.back() != ')') {
        e.message = std::string(text);
        return e;
    }
    // The last " (" is taken because Discord's message may hold parentheses of its own.
    const auto open = text.rfind(" (");
    if (open == std::string_view::npos) {
        e.message = std::string(text);
        return e;
    }
    // Leaves out the two characters of " (" and the final ")". The length can't wrap below zero,
    // since the text is known to end in ")" after the " (".
    std::string_view inside = text.substr(open + 2, text.size() - open - 3);
    const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
        // Eighteen digits always fit in 64 bits, so std::stoll below can't throw out of range.
        if (!all_digits(digits) || digits.size() > 18) return std::nullopt;
        return std::stoll(std::string(digits));
    };
    std::optional<std::int64_t> code;
    if (inside.rfind("Discord code ", 0) == 0) {
        const auto comma = inside.find(", ");
        if (comma == std::string_view::npos) return RestError{0, std::nullopt, std::string(text)};
        code = number(inside.substr(13, comma - 13));
        if (!code) return RestError{0, std::nullopt, std::string(text)};
        inside.remove_prefix(comma + 2);
    }
    if (inside.rfind("HTTP ", 0) != 0) return RestError{0, std::nullopt, std::string(text)};
    const auto status = number(inside.substr(5));
    if (!status) return RestError{0, std::nullopt, std::string(text)};
    return RestError{static_cast<long>(*status), code, std::string(text.substr(0, open))};
}

RestOptions rest_options_from_settings(database::Connection& conn, std::string token) {
    RestOptions options;
    options.token = std::move(token);
    if (auto base = database::read_setting(conn, kApiBaseUrlSetting); base.ok() && *base) {
        std::string value = (*base)->value;
        while (!value.empty() && (value.back() == '/' || value.back() == ' ')) value.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        if (!value.empty()) options.api_base_url = std::move(value);
    }
    return options;
}

// Held through a pointer so that the const methods hold_for and note_limits can change it. `m`
// guards both maps and must not be held across a co_await, as the coroutine could resume on
// another thread. A key missing from ready_at means there is nothing to wait for.
struct RestClient::Limits {
    std::mutex m;
    std::map<std::string, std::string> bucket_of_route;     // route to the bucket Discord named for it
    std::map<std::string, RestClock::time_point> ready_at;  // bucket and major parameter to its reset
};

namespace {

// The bucket of a call: the one Discord named for its route (the route itself until it has named
// one), for the call's major parameter.
std::string bucket_key(const std::map<std::string, std::string>& named, const RestClient::RouteKeys& keys) {
    // With route "GET /channels/:major/messages" named "abcd" and major "channels/12", the key is
    // "abcd channels/12". Routes given the same bucket name thus share one hold per major
    // parameter.
    auto it = named.find(keys.route);
    return (it == named.end() ? keys.route : it->second) + ' ' + keys.major;
}

// Buckets of interactions are each used once or twice and never again: the resets that have passed
// are let go once there are many.
void forget_passed_resets(std::map<std::string, RestClock::time_point>& ready_at, RestClock::time_point now) {
    // A threshold for sweeping, not a cap: resets still ahead are kept, so the map can grow past
    // it.
    constexpr std::size_t kKeptResets = 256;
    if (ready_at.size() < kKeptResets) return;
    std::erase_if(ready_at, [now](const auto& entry) { return entry.second <= now; });
}

}  // namespace

// transport_ is built from options_, not from the moved-from parameter, which relies on options_
// being declared first in the class.
RestClient::RestClient(RestOptions options)
    : options_(std::move(options)), transport_(options_.extra_ca_pem), limits_(std::make_shared<Limits>()) {}

// Returns zero for an unknown or passed reset, dropping the passed entry on the way.
RestClock::duration RestClient::hold_for(const RouteKeys& keys) const {
    std::lock_guard l(limits_->m);
    auto ready = limits_->ready_at.find(bucket_key(limits_->bucket_of_route, keys));
    if (ready == limits_->ready_at.end()) return RestClock::duration::zero();
    const auto now = clock();
    if (ready->second <= now) {
        limits_->ready_at.erase(ready);
        return RestClock::duration::zero();
    }
    return ready->second - now;
}

void RestClient::note_limits(const RouteKeys& keys, const HttpResponse& response) const {
    const auto bucket = response.header("X-RateLimit-Bucket");
    const auto remaining = response.header("X-RateLimit-Remaining");
    const auto reset_after = seconds_text(response.header("X-RateLimit-Reset-After"));
    // An answer with neither header says nothing about limits and leaves the stored state as it
    // was.
    if (!bucket && !remaining) return;
    std::lock_guard l(limits_->m);
    // The name is stored before the key is built, so the reset goes under the key that the next
    // hold_for will look up.
    if (bucket) limits_->bucket_of_route[keys.route] = *bucket;
    const std::string key = bucket_key(limits_->bucket_of_route, keys);
    const auto now = clock();
    // With none remaining and a reset after 2.5 s, the key is held until now plus 2.5 s. Any other
    // answer that reaches this point lifts the hold.
    if (remaining && *remaining == "0" && reset_after) {
        forget_passed_resets(limits_->ready_at, now);
        limits_->ready_at[key] = now + from_seconds(*reset_after);
    } else {
        limits_->ready_at.erase(key);
    }
}

// The parameters are taken by value because the coroutine outlives the full expression that calls
// it: most methods below return its awaitable directly, built from temporary strings that
// references would leave dangling.
awaitable<Result<Json>> RestClient::call(std::string method, std::string path, std::optional<Json> body) {
    // Checked before the token is put into a request.
    if (!https_download_address_allowed(options_.api_base_url))
        co_return err("Discord request refused: the API address must use HTTPS");
    const RouteKeys keys = route_keys_of(method, path);
    HttpRequest request;
    request.method = method;
    request.url = options_.api_base_url + path;
    request.https_only = true;
    request.connect_timeout = options_.connect_timeout;
    request.timeout = options_.timeout;
    request.headers = {{"Authorization", authorization_value(options_.token)}, {"User-Agent", kUserAgent}};
    if (body) {
        request.body = json_write(*body);
        request.headers.emplace_back("Content-Type", "application/json");
    } else if (method == "POST" || method == "PUT" || method == "PATCH") {
        request.body = "";
    }
    // With rate_limit_retries at 3 a call sends at most four times. The longest wait bounds each
    // sleep separately, not their sum.
    for (int attempt = 0;; ++attempt) {
        if (auto hold = hold_for(keys); hold > RestClock::duration::zero()) {
            // Fails without sending, but as status 429, so a caller reading the text back sees the
            // same status as for Discord's own refusal.
            if (hold > options_.longest_rate_limit_wait)
                co_return err(
                    RestError{429, std::nullopt, "Rate limit of " + keys.shown + " not reset in time"}
                        .text());
            co_await sleep_for(hold);
        }
        auto sent = co_await transport_.send(request);
        // A transport failure ends the call at once; only a 429 is sent again.
        if (!sent.ok()) co_return err(RestError{0, std::nullopt, sent.error()}.text());
        const HttpResponse& response = *sent;
        // Done before the status is looked at, so refusals update the limits too. After a 429 with
        // retry_after 1.2 and a reset after 1.5 s with none remaining, the call sleeps 1.2 s and
        // hold_for then adds about 0.3 s.
        note_limits(keys, response);
        if (response.status == 429) {
            const auto wait = retry_after_of(response);
            // When the retries are used up, or the wait is unknown or too long, the 429 falls
            // through to the general error below.
            if (attempt < options_.rate_limit_retries && wait &&
                from_seconds(*wait) <= options_.longest_rate_limit_wait) {
                VAM_LOG_WARN(kDiscordRestLog, "[DISCORD] Rate limited on {}; retrying in {:.3f} s",
                             keys.shown, *wait);
                co_await sleep_for(from_seconds(*wait));
                continue;
            }
        }
        if (!response.is_success()) co_return err(error_of(response).text());
        if (response.body.empty()) co_return Json();
        auto parsed = json_parse_value(response.body);
        if (!parsed.ok())
            co_return err(
                RestError{response.status, std::nullopt, "Unreadable answer: " + parsed.error()}.text());
        co_return std::move(parsed).value();
    }
}

awaitable<Result<Json>> RestClient::get_current_user() {
    return call("GET", "/users/@me");
}

awaitable<Result<Json>> RestClient::get_message(std::uint64_t channel_id, std::uint64_t message_id) {
    return call("GET", "/channels/" + std::to_string(channel_id) + "/messages/" + std::to_string(message_id));
}

// The limit is clamped rather than refused: 0 asks for 1 message and 500 for 100.
awaitable<Result<Json>> RestClient::get_messages(std::uint64_t channel_id, int limit) {
    return call("GET", "/channels/" + std::to_string(channel_id) +
                           "/messages?limit=" + std::to_string(std::clamp(limit, 1, 100)));
}

awaitable<Result<Json>> RestClient::create_message(std::uint64_t channel_id, Json message) {
    return call("POST", "/channels/" + std::to_string(channel_id) + "/messages",
                within_message_limits(std::move(message)));
}

awaitable<Result<Json>> RestClient::edit_message(std::uint64_t channel_id, std::uint64_t message_id,
                                                 Json message) {
    return call("PATCH",
                "/channels/" + std::to_string(channel_id) + "/messages/" + std::to_string(message_id),
                within_message_limits(std::move(message)));
}

awaitable<Status> RestClient::delete_message(std::uint64_t channel_id, std::uint64_t message_id) {
    auto r = co_await call(
        "DELETE", "/channels/" + std::to_string(channel_id) + "/messages/" + std::to_string(message_id));
    if (!r.ok()) co_return err(r.take_error());
    co_return Status{};
}

// The token is part of the path, so errors name this call by its route keys as "POST
// /interactions/:x/:x/callback".
awaitable<Status> RestClient::create_interaction_response(std::uint64_t interaction_id,
                                                          std::string interaction_token, Json response) {
    auto r = co_await call(
        "POST", "/interactions/" + std::to_string(interaction_id) + "/" + interaction_token + "/callback",
        within_response_limits(std::move(response)));
    if (!r.ok()) co_return err(r.take_error());
    co_return Status{};
}

awaitable<Result<Json>> RestClient::edit_original_interaction_response(std::uint64_t application_id,
                                                                       std::string interaction_token,
                                                                       Json message) {
    return call(
        "PATCH",
        "/webhooks/" + std::to_string(application_id) + "/" + interaction_token + "/messages/@original",
        within_message_limits(std::move(message)));
}

awaitable<Result<std::string>> RestClient::get_gateway_url() {
    auto r = co_await call("GET", "/gateway/bot");
    if (!r.ok()) co_return err(r.take_error());
    // An empty body arrives here as JSON null, so is_object has to be tested before the member is
    // looked up.
    if (!r->is_object() || !r->contains("url") || !(*r)["url"].is_string())
        co_return err("Discord gave no gateway address");
    co_return (*r)["url"].get<std::string>();
}

}  // namespace vam::discord
