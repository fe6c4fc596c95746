#include "commands/server_management/after_start.hpp"

#include <map>
#include <set>

#include "commands/cpu_affinity_commands/engine.hpp"
#include "logging/log.hpp"
#include "platform/server_process.hpp"
#include "services/server_status_service.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::server_management {

namespace {
constexpr const char* kServerManagementAfterStartLog = "commands::server_management::start";

std::string ascii_lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

[[nodiscard]] awaitable<void> apply_priority_and_affinity_after_start(
    std::string tracking_id, std::string install_path, std::string profile_name,
    std::optional<std::string> priority, std::optional<std::vector<std::uint32_t>> cores,
    AfterStartTimings timings) {
    const bool several_groups = platform::system_affinity_api()->active_group_count() >= 2;
    const std::uint8_t pass_limit = several_groups ? 60 : 30;
    std::uint8_t passes = 0, quiet = 0;
    std::set<std::uint32_t> handled;
    std::map<std::uint32_t, std::uint32_t> thread_counts;
    bool found = false;
    for (;;) {
        if (passes >= pass_limit) break;
        ++passes;
        const auto snapshot = co_await blocking([] { return take_game_process_snapshot(); });
        for (const auto& p : snapshot.processes) {
            if (!is_after_start_candidate(p, tracking_id, install_path)) continue;
            const bool main = is_main_server_name(p.name);
            const bool was_handled = handled.count(p.pid) > 0;
            if (!was_handled && priority) {
                if (platform::set_process_priority(p.pid, platform::priority_class_from_text(*priority)).ok())
                    VAM_LOG_DEBUG(kServerManagementAfterStartLog,
                                  "[SERVER][START] Applied priority class to [{}] (PID {}, process: {})",
                                  profile_name, p.pid, ascii_lower(p.name));
            }
            if (!cores) {
                handled.insert(p.pid);
                found = found || main;
                continue;
            }
            auto applied = cpu_affinity_commands::apply_cpu_affinity(p.pid, *cores);
            if (applied.ok()) {
                if (several_groups && *applied > thread_counts[p.pid]) {
                    thread_counts[p.pid] = *applied;
                    quiet = 0;
                }
                handled.insert(p.pid);
                found = found || main;
            } else if (!was_handled) {
                VAM_LOG_WARN(kServerManagementAfterStartLog,
                             "[SERVER][START] Failed to apply CPU affinity for [{}]: {}", profile_name,
                             applied.error());
            }
        }
        if (!cores && !handled.empty()) {
            VAM_LOG_DEBUG(kServerManagementAfterStartLog,
                          "[SERVER][START] No affinity to apply, priority applied to {} process(es) for [{}]",
                          handled.size(), profile_name);
            break;
        }
        if (several_groups && found && ++quiet >= 10) {
            VAM_LOG_INFO(kServerManagementAfterStartLog, "[SERVER][START] CPU affinity set for [{}]",
                         profile_name);
            break;
        }
        co_await sleep_for(timings.pass_interval);
    }
    if (cores) {
        if (found && !several_groups)
            VAM_LOG_INFO(kServerManagementAfterStartLog, "[SERVER][START] CPU affinity set for [{}]",
                         profile_name);
        else if (!found)
            VAM_LOG_WARN(kServerManagementAfterStartLog,
                         "[SERVER][START] Could not find server process for [{}] to apply CPU affinity",
                         profile_name);
    }
}

[[nodiscard]] awaitable<void> reconcile_status_after_start(std::shared_ptr<ServerStatusService> status,
                                                           std::string tracking_id, std::string profile_name,
                                                           AfterStartTimings timings) {
    co_await sleep_for(timings.reconcile_delay);
    if (status->get_status(tracking_id) != ServerStatus::Starting) co_return;
    auto refreshed = co_await blocking([status, tracking_id] { return status->refresh_status(tracking_id); });
    if (!refreshed.ok())
        VAM_LOG_WARN(kServerManagementAfterStartLog,
                     "[SERVER][START] Delayed status reconciliation failed for [{}] ({}): {}", profile_name,
                     tracking_id, refreshed.error());
}

}  // namespace vam::commands::server_management
