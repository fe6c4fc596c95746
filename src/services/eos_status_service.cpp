/*
 * Fetches the components list of a status page, picks out one service with its troubled parts, and
 * keeps the result for a while. get_status answers from the stored record while it is fresh and
 * otherwise goes through fetch_status, which replaces the record whatever the outcome. Failures
 * travel as a record with `fetch_error` set, not as an error result. The record and its fetch time
 * are shared between callers under one shared mutex.
 */
#include "services/eos_status_service.hpp"

#include "database/settings.hpp"
#include "ipc/command.hpp"
#include "model/json.hpp"
#include "services/alert_service.hpp"
#include "utils/time.hpp"

namespace vam {

namespace {

// Compared exactly with the component names on the page; another spelling there ends in the "not
// found" record.
constexpr std::string_view kServiceName = "Epic Online Services";

std::string now_rfc3339() {
    return format_rfc3339(std::chrono::system_clock::now());
}

// The remaining fields keep their defaults, so a failed check carries nothing over from an earlier
// good one.
EosServiceStatus failed(std::string text, std::string last_checked) {
    EosServiceStatus s;
    s.last_checked = std::move(last_checked);
    s.fetch_error = std::move(text);
    return s;
}

}  // namespace

// The first pass finds the service by name, the second collects the components whose `group_id` is
// its id. With one child operational and one not, only the second is listed.
EosServiceStatus detail::eos_status_from_components(const ComponentsResponse& page,
                                                    std::string last_checked) {
    const StatusComponent* service = nullptr;
    for (const auto& c : page.components)
        if (c.name == kServiceName) {
            service = &c;
            break;
        }
    if (!service)
        return failed("Epic Online Services component not found in API response", std::move(last_checked));
    EosServiceStatus s;
    s.status = service->status;
    s.updated_at = service->updated_at;
    s.last_checked = std::move(last_checked);
    for (const auto& c : page.components)
        if (c.group_id && *c.group_id == service->id && c.status != ComponentStatus::Operational)
            s.affected_components.push_back(AffectedComponent{c.name, c.status});
    return s;
}

// `fetched_at_` stays unset, so cached() shows this placeholder while the first get_status goes
// out to fetch.
EosStatusService::EosStatusService(std::shared_ptr<DbConn> db) : db_(std::move(db)) {
    record_.last_checked = now_rfc3339();
    record_.fetch_error = "Not yet checked";
}

// The default address holds unless the settings can be read and contain a non-empty value.
// Trailing slashes are dropped because the path appended to it starts with one.
std::string EosStatusService::base_url() const {
    std::string url = kEosStatusBaseUrlDefault;
    if (db_) {
        if (auto guard = db_->lock_db(); guard.ok()) {
            auto setting = database::read_setting(**guard, kEosStatusBaseUrlKey);
            if (setting.ok() && *setting && !(*setting)->value.empty()) url = (*setting)->value;
        }
    }
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

EosServiceStatus EosStatusService::cached() const {
    std::shared_lock l(m_);
    return record_;
}

awaitable<EosServiceStatus> EosStatusService::get_status() {
    {
        // The lock ends with this block, before the fetch is awaited, as a mutex must not be held
        // across a suspension. Two callers that both find the record stale will therefore both
        // fetch.
        std::shared_lock l(m_);
        if (fetched_at_ && clock.steady() - *fetched_at_ < kCacheDuration) co_return record_;
    }
    co_return co_await fetch_status();
}

awaitable<EosServiceStatus> EosStatusService::fetch_status() {
    std::string last_checked = now_rfc3339();
    // base_url() waits for the database lock, so it goes through blocking() instead of running
    // directly in the coroutine.
    const std::string url = co_await blocking([this] { return base_url(); }) + "/api/v2/components.json";
    HttpRequest request;
    request.url = url;
    request.timeout = request_limit;
    auto response = co_await http_.send_async(request);
    EosServiceStatus record;
    if (!response.ok()) {
        record = failed("Failed to fetch status: " + response.error(), last_checked);
    } else if (!response->is_success()) {
        record = failed("API returned status: " + http_status_text(response->status), last_checked);
    } else {
        // A body that isn't JSON and JSON of the wrong shape end up in the same `page` error, so
        // one branch handles both.
        auto value = json_parse_value(response->body);
        auto page = value.ok() ? from_json<ComponentsResponse>(*value)
                               : Result<ComponentsResponse>(err(value.error()));
        if (!page.ok())
            record = failed("Failed to parse API response: " + page.error(), last_checked);
        else
            record = detail::eos_status_from_components(*page, last_checked);
    }
    {
        // Failures are stamped as well, so a failed check is served until kCacheDuration has
        // passed, and an unreachable page isn't asked again on each call.
        std::unique_lock l(m_);
        record_ = record;
        fetched_at_ = clock.steady();
    }
    // Returns this call's own record, even if another fetch has replaced the stored one since.
    co_return record;
}

// Absent optional values are written as null, so these keys are present in every answer.
Json detail::eos_status_json(const EosServiceStatus& s) {
    Json out = Json::object();
    json_field_component_status(out, s.status);
    out["updated_at"] = s.updated_at ? Json(*s.updated_at) : Json(nullptr);
    out["last_checked"] = s.last_checked;
    out["fetch_error"] = s.fetch_error ? Json(*s.fetch_error) : Json(nullptr);
    Json affected = Json::array();
    for (const auto& a : s.affected_components) {
        Json item = Json::object();
        item["name"] = a.name;
        json_field_component_status(item, a.status);
        affected.push_back(std::move(item));
    }
    out["affected_components"] = std::move(affected);
    return out;
}

}  // namespace vam

namespace vam::services::eos_status_service {

// Reads only the stored record and never starts a fetch.
Result<Json> get_cached_eos_status(ipc::State<EosStatusService> service) {
    return detail::eos_status_json(service->cached());
}

}  // namespace vam::services::eos_status_service
