/*
 * Filters a snapshot of the process table down to this installation's servers and converts the
 * hits to listing rows. Ownership is decided by the tracking marker a process carries. The caller
 * first gets the id map from the database and then passes it to the listing, so the connection is
 * not held while processes are examined.
 */
#include "commands/server_management/running.hpp"

#include <algorithm>
#include <map>

#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::server_management {

namespace {
constexpr const char* kServerManagementRunningLog = "commands::server_management_commands";
}

std::string process_state_name(const std::string& reader_state) {
    static const std::map<std::string, std::string> names = {
        {"running", "Run"},
        {"sleeping", "Sleep"},
        {"disk sleep", "UninterruptibleDiskSleep"},
        {"stopped", "Stop"},
        {"tracing stop", "Tracing"},
        {"zombie", "Zombie"},
        {"dead", "Dead"},
        {"idle", "Idle"},
        {"wakekill", "Wakekill"},
        {"waking", "Waking"},
        {"parked", "Parked"},
        {"lock blocked", "LockBlocked"},
    };
    // For example "disk sleep" becomes "UninterruptibleDiskSleep". A state outside the table still
    // gives a name, so a row is never dropped for its state; 87 is the character code of 'W'.
    auto it = names.find(reader_state);
    if (it != names.end()) return it->second;
    // The reader names no other state; "paging" is the kernel's 'W'.
    return reader_state == "paging" ? "Unknown(87)" : "Unknown(0)";
}

ServerProcessInfo server_process_info(const platform::ProcessInfo& p) {
    return ServerProcessInfo{p.pid, p.name, p.exe, p.cmd, process_state_name(p.state)};
}

Result<std::map<std::string, std::string>> managed_tracking_ids(DbConn& db) {
    VAM_TRY(auto guard, db.lock_db());
    VAM_TRY(auto profiles, database::get_all_profiles(*guard));
    std::map<std::string, std::string> out;
    // Profiles with a blank id cannot own a process and are left out. If two profiles share an id,
    // emplace keeps the name of the first.
    for (auto& p : profiles)
        if (!is_blank_tracking_id(p.tracking_id)) out.emplace(std::move(p.tracking_id), std::move(p.name));
    return out;
}

std::vector<ServerProcessInfo> list_running_servers(const std::map<std::string, std::string>& managed) {
    VAM_LOG_DEBUG(kServerManagementRunningLog, "[SERVER-MGMT] Getting all running servers");
    std::vector<ServerProcessInfo> out;
    for (const auto& p : take_game_process_snapshot().processes) {
        if (!is_listed_server_process(p)) continue;
        // Only the ids are compared, the names play no part. An empty map therefore lists nothing,
        // even while servers run.
        const bool ours = std::any_of(managed.begin(), managed.end(), [&p](const auto& entry) {
            return carries_tracking_marker(p, entry.first);
        });
        if (ours) out.push_back(server_process_info(p));
    }
    VAM_LOG_INFO(kServerManagementRunningLog, "[SERVER-MGMT] Found {} running server(s)", out.size());
    return out;
}

std::optional<ServerProcessInfo> get_server_process_info(const std::string& tracking_id) {
    VAM_LOG_DEBUG(kServerManagementRunningLog, "[SERVER-MGMT] Getting server process info: {}", tracking_id);
    // Has its own match rule instead of the listing's two tests, and takes the first hit in
    // snapshot order.
    for (const auto& p : take_game_process_snapshot().processes)
        if (is_process_info_match(p, tracking_id)) return server_process_info(p);
    return std::nullopt;
}

}  // namespace vam::commands::server_management
