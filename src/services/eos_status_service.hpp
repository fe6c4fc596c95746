#pragma once
// Whether the game's online services work: the status page's components document is fetched at
// most every 300 s, the "Epic Online Services" component picked out with its affected
// sub-components, and the result cached. A failed check is carried in the record, never as an error.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/web_services.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"
#include "services/http_client.hpp"

namespace vam {

struct AffectedComponent {
    std::string name;
    ComponentStatus status = ComponentStatus::Unknown;
};

struct EosServiceStatus {
    ComponentStatus status = ComponentStatus::Unknown;
    std::optional<std::string> updated_at;
    std::string last_checked;
    std::optional<std::string> fetch_error;
    std::vector<AffectedComponent> affected_components;
};

// The status page's address lives in this setting; the default is the public status page.
inline constexpr const char* kEosStatusBaseUrlKey = "eos_status_base_url";
inline constexpr const char* kEosStatusBaseUrlDefault = "https://status.epicgames.com";

namespace detail {
// The record a components document gives (or the failure text of a document without the service).
EosServiceStatus eos_status_from_components(const ComponentsResponse& page, std::string last_checked);
}  // namespace detail

class EosStatusService {
  public:
    static constexpr std::chrono::seconds kCacheDuration{300};
    // `db` supplies the status page's address; none: the default address.
    explicit EosStatusService(std::shared_ptr<DbConn> db);

    [[nodiscard]] awaitable<EosServiceStatus> get_status();
    [[nodiscard]] awaitable<EosServiceStatus> fetch_status();
    EosServiceStatus cached() const;

    Clock clock;
    std::chrono::milliseconds request_limit{10000};

  private:
    std::string base_url() const;

    std::shared_ptr<DbConn> db_;
    HttpClient http_;
    mutable std::shared_mutex m_;
    EosServiceStatus record_;
    std::optional<std::chrono::steady_clock::time_point> fetched_at_;
};

// Writes the record as the pages read it.
namespace detail {
Json eos_status_json(const EosServiceStatus& s);
}  // namespace detail

}  // namespace vam

namespace vam::services::eos_status_service {

// The last fetched record, without fetching.
Result<Json> get_cached_eos_status(ipc::State<EosStatusService> service);

}  // namespace vam::services::eos_status_service
