#include "services/crash_detection_service.hpp"

#include "utils/console_lines.hpp"

namespace vam {

using utils::print_out;

CrashDetectionService::CrashDetectionService(MarkerManager markers) : marker_manager_(std::move(markers)) {}

bool CrashDetectionService::watch(const std::string& profile_uuid, const std::string& tracking_id,
                                  const std::string& profile_name, const std::string& install_path) {
    std::lock_guard l(shared_->m);
    CrashMonitorEntry e;
    e.profile_uuid = profile_uuid;
    e.tracking_id = tracking_id;
    e.profile_name = profile_name;
    e.install_path = install_path;
    e.last_check = std::chrono::steady_clock::now();
    return shared_->monitored_servers.emplace(profile_uuid, std::move(e)).second;
}

std::optional<CrashMonitorEntry> CrashDetectionService::entry(const std::string& profile_uuid) const {
    std::lock_guard l(shared_->m);
    auto it = shared_->monitored_servers.find(profile_uuid);
    if (it == shared_->monitored_servers.end()) return std::nullopt;
    return it->second;
}

void CrashDetectionService::mark_server_started(const std::string& profile_uuid) {
    std::lock_guard l(shared_->m);
    auto it = shared_->monitored_servers.find(profile_uuid);
    if (it == shared_->monitored_servers.end()) return;
    auto& e = it->second;
    e.started_at = std::chrono::steady_clock::now();
    e.crash_detected_at.reset();
    e.health_history.clear();
    e.user_shutdown_at.reset();
    e.heartbeat_timeouts = 0;
    e.hung_pid.reset();
    print_out("Marked server as started with grace period: " + e.profile_name + " (" + profile_uuid + ")");
}

void CrashDetectionService::mark_user_shutdown(const std::string& tracking_id) {
    std::lock_guard l(shared_->m);
    for (auto& [uuid, e] : shared_->monitored_servers) {
        if (e.tracking_id != tracking_id) continue;
        e.user_shutdown_at = std::chrono::steady_clock::now();
        print_out("[CRASH DETECTION] Marked user-initiated shutdown for: " + e.profile_name);
        return;
    }
}

}  // namespace vam
