#pragma once
// The runtime markers: an in-memory board that the background services, the command handlers and
// the window's close gate share (which services run, which servers are being wiped, updated or
// restarted, and a few per-server records one service writes and others read). Nothing is stored;
// every marker starts empty at each start.
//
// Every marker is a shared handle: copies of a MarkerManager share all markers. Each locked marker
// has its own lock and no operation holds two; a lock whose holder failed inside stays broken, so
// writers then report "<what>: poisoned lock: another task failed inside" and readers answer false.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"
#include "utils/locked.hpp"

namespace vam {

// Last RCON reachability of a server, keyed by profile uuid.
struct ServerConnectivityMarker {
    std::chrono::steady_clock::time_point checked_at;
    bool is_connected = false;
};

// Recent health checks of a server and when a crash was last detected, keyed by profile uuid.
struct ServerHealthMarker {
    static constexpr std::size_t kMaxSamples = 20;
    std::deque<std::chrono::steady_clock::time_point> samples;  // oldest first
    std::optional<std::chrono::steady_clock::time_point> crash_detected_at;
};

// Last player data read from a server, keyed by profile uuid.
struct PlayerDataMarker {
    std::string server_key;
    std::string server_name;
    std::string player_text;
};

// An automatic update in progress on a server, keyed by profile uuid.
struct AutoUpdateSessionMarker {
    struct ModItem {
        std::string mod_id;  // decimal text
        std::string version;
        std::string status;
    };
    std::string profile_uuid;
    std::string marker_id;  // random version-4 uuid
    std::vector<ModItem> mods;
    std::chrono::system_clock::time_point started_at;
    bool is_active = false;
    bool completed = false;
};

class MarkerManager {
  public:
    using Flag = std::shared_ptr<Locked<bool>>;
    using AtomicFlag = std::shared_ptr<std::atomic<bool>>;
    using TextSet = std::shared_ptr<Locked<std::set<std::string, std::less<>>>>;
    template <class V>
    using TextMap = std::shared_ptr<Locked<std::map<std::string, V, std::less<>>>>;

    // Every flag false, every set and map empty. Copies share the markers.
    MarkerManager();
    // Out of line: its two dozen members' copies and destruction were written out in every batch.
    MarkerManager(const MarkerManager&);
    MarkerManager(MarkerManager&&) noexcept;
    MarkerManager& operator=(const MarkerManager&);
    MarkerManager& operator=(MarkerManager&&) noexcept;
    ~MarkerManager();

    // ---- Readers: never fail; a broken lock reads as false.
    static bool read_flag(const Flag& flag);
    static bool is_marked(const TextSet& set, std::string_view text);

    // ---- Writers: nothing changes when the marker's lock is broken.
    Status set_close_control();  // only ever from false to true
    Status set_auto_update_running(bool v);
    Status set_rcon_game_log_running(bool v);
    Status set_rcon_connectivity_running(bool v);
    Status set_rcon_scheduler_running(bool v);
    Status set_wipe_scheduler_running(bool v);
    Status set_config_scheduler_running(bool v);
    Status set_player_management_running(bool v);
    Status set_ban_service_running(bool v);
    Status set_discord_bot_running(bool v);
    Status set_event_scheduler_running(bool v);
    // Tests and sets a running flag as one step, so of two starts that meet only one passes: fails
    // with `already_running` when set, or "Failed to set <name>: " and the lock's failure.
    static Status claim_flag(const Flag& flag, std::string_view name, std::string_view already_running);

    Status mark_wipe_active(std::string_view key);
    Status mark_wipe_inactive(std::string_view key);
    Status mark_database_wipe_active(std::string_view key);
    Status mark_database_wipe_inactive(std::string_view key);
    // Adds the key unless it is there, as one step: whether it was added (false: another wipe of
    // that database holds it). The failure reads "Failed to mark database wipe active: ...".
    Result<bool> claim_database_wipe(std::string_view key);
    Status mark_auto_update_active(std::string_view key);
    Status mark_auto_update_inactive(std::string_view key);
    Status add_pending_restart(std::string_view key);
    Status clear_pending_restart(std::string_view key);
    // Whether the key was there already (another pre-start update of the profile runs).
    Result<bool> set_pre_start_updating(std::string_view key);
    Status clear_pre_start_updating(std::string_view key);

    Status add_auto_update_session(std::string_view key, AutoUpdateSessionMarker session);
    Status remove_auto_update_session(std::string_view key);
    // Stores the current monotonic instant with the reachability.
    Status set_server_connectivity(std::string_view key, bool is_connected);
    // Appends a sample stamped now, keeping the newest kMaxSamples.
    Status add_health_sample(std::string_view key);
    // Stamps the crash time on an existing entry; no entry, no change.
    Status mark_crash_detected(std::string_view key);
    Status set_player_data(std::string_view key, std::string server_key, std::string server_name,
                           std::string player_text);
    // The time of the server's last status change, in whole seconds since 1970-01-01 UTC (now when
    // not given).
    Status set_status_timestamp(std::string_view key);
    Status set_status_timestamp(std::string_view key, std::int64_t unix_seconds);

    // ---- The markers, in declared order.
    Flag close_control;
    AtomicFlag automated_backup_running;
    AtomicFlag backup_cleanup_running;
    AtomicFlag log_cleanup_running;
    Flag auto_update_running;
    Flag rcon_game_log_running;
    Flag rcon_connectivity_running;
    Flag rcon_scheduler_running;
    Flag wipe_scheduler_running;
    Flag config_scheduler_running;
    TextSet wipe_active;
    TextSet database_wipe_active;
    TextSet auto_update_active;
    Flag player_management_running;
    Flag ban_service_running;
    Flag discord_bot_running;
    Flag event_scheduler_running;
    AtomicFlag steamcmd_installing;
    TextMap<AutoUpdateSessionMarker> active_update_sessions;
    TextSet pending_restart;
    TextSet pre_start_updating;
    TextMap<ServerConnectivityMarker> server_connectivity;
    TextMap<ServerHealthMarker> server_health;
    TextMap<PlayerDataMarker> player_data;
    TextMap<std::int64_t> status_timestamps;
};

// The automatic update found no stored profile for `profile_uuid`: the profile first leaves the
// pre-start-updating markers (a failure there is ignored), then the error "Profile not found".
Err auto_update_profile_not_found(MarkerManager& markers, std::string_view profile_uuid);

}  // namespace vam
