#pragma once
// The automatic update service: the shared state of every update operation (running sessions, the
// check schedule, mod updates waiting to be recorded, the copy queue, alert texts, the server-cache
// lock) and the update check of one server: the shared SteamCMD cache refreshed and its build
// compared with the installed one, the mods compared with their newest releases on the mod web
// service, with progress pushed to the pages. One object is registered at start-up; every task
// holds a shared pointer to it, so all of them see one state.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/auto_update.hpp"
#include "model/profile.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/runtime.hpp"
#include "services/alert_queue.hpp"
#include "services/auto_update_service/build_ids.hpp"
#include "services/auto_update_service/check_progress.hpp"
#include "services/auto_update_service/mod_check.hpp"
#include "services/auto_update_service/stages.hpp"
#include "services/auto_update_service/steam_cache.hpp"
#include "services/http_client.hpp"
#include "services/server_status_service.hpp"
#include "services/setup_context.hpp"
#include "utils/locked.hpp"

namespace vam {

// Copies from the server cache into installations take turns: profiles in order of arrival, the one
// copying at the front until it lets go.
struct FileCopyQueue {
    std::deque<std::string> queue;
    std::optional<std::string> copying;
};

// Reads the launch options of an installation (the arguments the mod check looks at).
using LaunchOptionsReader =
    std::function<Result<std::vector<auto_update::ModListArgument>>(const std::string& install_path)>;

// The game part of a check: whether the cache holds a newer build, with both ids (none when the
// builds were not compared).
struct GameUpdateAnswer {
    bool has_update = false;
    std::optional<std::string> current_build_id;
    std::optional<std::string> new_build_id;
};

class AutoUpdateService : public std::enable_shared_from_this<AutoUpdateService> {
  public:
    AutoUpdateService(ipc::AppHandle app, std::shared_ptr<DbConn> db,
                      std::shared_ptr<ServerStatusService> status_service, MarkerManager markers,
                      std::shared_ptr<HttpClient> http_client, std::shared_ptr<AsyncMutex> cache_update_lock,
                      LaunchOptionsReader read_launch_options);

    // The `auto_update_running` marker (false when it cannot be read).
    bool is_running();
    // When the loop runs its next cycle, in Unix milliseconds; none while a cycle runs or the service
    // is stopped.
    std::optional<std::uint64_t> get_next_check();

    // ---- The update check of one server. A failure of the game part or of the mod part is logged
    // and leaves that part empty; only a missing profile or unreadable profiles or settings fail.
    awaitable<Result<UpdateCheckResult>> check_for_updates(std::string profile_uuid);
    // Refreshes the cache (holding `cache_update_lock` from the removal of the old cache manifest to
    // the reading of the new one) and compares the cache's build with the installation's.
    awaitable<Result<GameUpdateAnswer>> check_game_update(Profile profile);
    // The mods of the server's launch options with a newer release than the one recorded.
    awaitable<Result<std::vector<ModUpdateInfo>>> check_mod_updates(std::string profile_uuid);
    // One SteamCMD run into <cache_dir>/ark_server on the blocking pool, in its turn on the SteamCMD
    // folder. The caller holds `cache_update_lock`.
    awaitable<Status> update_steam_cache(std::string profile_uuid, std::string cache_dir);

    // ---- Stages of a running session.
    // Sets the in-memory session's stage, writes the whole session to its active row and pushes
    // "auto_update_progress" with `message`. No session in memory: nothing happens.
    awaitable<Status> set_stage(std::string profile_uuid, std::string stage, std::string message);
    // The running session of a profile with its stage's text and percentage; memory only.
    std::optional<AutoUpdateProgress> update_stage_description(const std::string& profile_uuid);
    // "[PROFILE: name (uuid)] [TRACKING: id]", or "[PROFILE: unknown (uuid)]".
    std::string profile_label(const std::string& profile_uuid);
    // The profile label, with " [SESSION: id]" while the profile has a running session.
    std::string session_log_label(const std::string& profile_uuid);

    // ---- The shared state.
    ipc::AppHandle app_handle;
    std::shared_ptr<DbConn> db;  // the service's own connection
    std::shared_ptr<ServerStatusService> status_service;
    MarkerManager marker_manager;
    std::shared_ptr<HttpClient> http_client;
    Locked<std::map<std::string, AutoUpdateSession>> active_sessions;
    Locked<bool> check_in_progress{false};
    Locked<std::optional<std::uint64_t>> next_check_at;
    Locked<std::map<std::string, std::vector<ModUpdateInfo>>> pending_mod_updates;
    Locked<FileCopyQueue> file_copy_queue;
    // The update texts of a profile's alerts while its update runs.
    Locked<std::map<std::string, UpdateAlertContext>> alert_contexts;
    // The server-cache lock that installations share: one writer of the cache at a time.
    std::shared_ptr<AsyncMutex> cache_update_lock;
    Locked<std::optional<std::uint64_t>> status_listener_id;
    LaunchOptionsReader read_launch_options;

    // Injected by tests; the product uses the defaults.
    auto_update::CacheUpdateLimits cache_limits;
    auto_update::CurseForgeLimits curseforge_limits;
};

// Set-up: the service on a connection of its own, sharing the server-cache lock of the SteamCMD runs.
void build_auto_update_service(SetupContext& ctx, LaunchOptionsReader read_launch_options);

}  // namespace vam
