#include "services/public_ip_cache.hpp"

#include <charconv>

#include "database/settings.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "services/alert_service.hpp"
#include "services/http_client.hpp"
#include "utils/rcon_text.hpp"

namespace vam {

namespace {

constexpr const char* kPublicIpCacheLog = "services::public_ip_cache";

// One endpoint's answer: the address, or the endpoint's error text.
Result<std::string> ask(const HttpClient& http, const EchoEndpoint& e, Result<HttpResponse> response) {
    const std::string failed = "Failed to fetch from " + e.url + ": ";
    if (!response.ok()) return err(failed + "Request failed: " + response.error());
    if (!response->is_success()) return err(failed + "HTTP error: " + http_status_text(response->status));
    (void)http;
    std::string candidate;
    if (e.answer == EchoAnswer::Json) {
        auto doc = json_parse_value(response->body);
        if (!doc.ok()) return err(failed + "Failed to parse JSON: " + doc.error());
        const Json* field = nullptr;
        if (doc->is_object()) {
            if (doc->contains("ip"))
                field = &(*doc)["ip"];
            else if (doc->contains("ip_address"))
                field = &(*doc)["ip_address"];
        }
        if (!field || !field->is_string()) return err(failed + "No IP field in JSON response");
        candidate = std::string(rcon_text::trim(field->get<std::string>()));
    } else {
        candidate = std::string(rcon_text::trim(response->body));
    }
    if (!is_ipv4_text(candidate)) return err("Invalid IPv4 from " + e.url + ": " + candidate);
    return candidate;
}

}  // namespace

std::array<EchoEndpoint, 4> public_ip_endpoints(const std::shared_ptr<DbConn>& db) {
    std::array<EchoEndpoint, 4> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {kPublicIpEndpointDefaults[i], kPublicIpAnswers[i]};
    if (!db) return out;
    auto guard = db->lock_db();
    if (!guard.ok()) return out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto setting = database::read_setting(**guard, kPublicIpEndpointKeys[i]);
        if (setting.ok() && *setting && !(*setting)->value.empty()) out[i].url = (*setting)->value;
    }
    return out;
}

bool is_ipv4_text(std::string_view text) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const auto dot = text.find('.', start);
        std::string_view part =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!part.empty() && part.front() == '+') part.remove_prefix(1);
        if (part.empty()) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
        unsigned value = 0;
        auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

[[nodiscard]] awaitable<Result<std::string>> fetch_public_ip(std::array<EchoEndpoint, 4> endpoints,
                                                             std::chrono::milliseconds request_limit) {
    HttpClient http;  // a client of its own for each lookup
    std::string last_error;
    for (const auto& e : endpoints) {
        HttpRequest request;
        request.url = e.url;
        request.timeout = request_limit;
        auto got = ask(http, e, co_await http.send_async(request));
        if (got.ok()) {
            VAM_LOG_INFO(kPublicIpCacheLog, "[PUBLIC-IP] Fetched IP {} from {}", *got, e.url);
            co_return got;
        }
        last_error = got.error();
    }
    co_return err("Failed to fetch public IP from all endpoints. Last error: " + last_error);
}

void PublicIpCache::clear() {
    std::lock_guard l(m_);
    entry_.reset();
}

awaitable<Result<std::string>> PublicIpCache::get(std::shared_ptr<DbConn> db) {
    {
        std::lock_guard l(m_);
        if (entry_) {
            const auto age =
                std::chrono::duration_cast<std::chrono::seconds>(clock.steady() - entry_->fetched_at);
            if (age < kLifetime) {
                VAM_LOG_DEBUG(kPublicIpCacheLog, "[PUBLIC-IP] Using cached IP: {} (age: {}s)", entry_->ip,
                              age.count());
                co_return entry_->ip;
            }
        }
    }
    VAM_LOG_INFO(kPublicIpCacheLog, "[PUBLIC-IP] Cache miss or expired, fetching fresh IP...");
    co_return co_await fetch_and_store(std::move(db));
}

awaitable<Result<std::string>> PublicIpCache::fetch_and_store(std::shared_ptr<DbConn> db) {
    auto endpoints = co_await blocking([db] { return public_ip_endpoints(db); });
    auto ip = co_await fetch_public_ip(endpoints, request_limit);
    if (!ip.ok()) co_return ip;
    std::lock_guard l(m_);
    entry_ = Entry{*ip, clock.steady()};
    co_return ip;
}

awaitable<Result<std::string>> PublicIpCache::refresh(std::shared_ptr<DbConn> db) {
    VAM_LOG_INFO(kPublicIpCacheLog, "[PUBLIC-IP] Force refreshing public IP...");
    co_return co_await fetch_and_store(std::move(db));
}

void build_public_ip_cache(SetupContext& ctx) {
    ctx.manage(std::make_shared<PublicIpCache>());
}

}  // namespace vam
