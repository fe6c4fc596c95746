/*
 * Supplies the shutdown code with its waiting and its calls to the outside: finding and killing
 * processes, talking to the server, updating statuses, starting again. Both public functions copy
 * what is registered on the app, if anything, and fill the empty slots with defaults, so a
 * registered object may replace a single call and leave the rest. The defaults reach the app's
 * services through the handle passed to each call, which lets one default set serve every app.
 * Only the progress callback is bound to a service when the peers are built.
 */
#include "commands/server_management/shutdown_env.hpp"

#include "commands/server_management/bridge_link.hpp"
#include "commands/server_management/command_channel.hpp"
#include "commands/server_management/immediate_shutdown.hpp"
#include "commands/server_management/start.hpp"
#include "logging/log.hpp"
#include "platform/server_process.hpp"
#include "services/crash_detection_service.hpp"
#include "services/rcon_pool.hpp"
#include "services/rcon_scheduler_service/rcon_scheduler_service.hpp"
#include "services/server_status_service.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kPlayerModule = "commands::player_management_commands";

// The plugin's list when the plugin is configured for the profile, the RCON count otherwise or when
// the plugin does not answer. Blocking: both are exchanges with the server.
Result<std::uint32_t> count_players_now(const std::string& install, const std::string& uuid) {
    if (auto target = bridge_target(install, uuid)) {
        VAM_LOG_DEBUG(kPlayerModule, "[PLAYER-MGMT] Attempting player count via Local Bridge for profile {}",
                      uuid);
        auto count = bridge_player_count(*target);
        if (count.ok()) {
            VAM_LOG_DEBUG(kPlayerModule, "[PLAYER-MGMT] Local Bridge player count: {}", *count);
            // A count of 0 is a valid answer and is returned as such; only an error leads on to
            // RCON.
            return count;
        }
        VAM_LOG_DEBUG(kPlayerModule, "[PLAYER-MGMT] Local Bridge failed, falling back to RCON: {}",
                      count.error());
    }
    VAM_LOG_DEBUG(kPlayerModule, "[PLAYER-MGMT] Getting player count via RCON");
    // When both ways fail the caller gets the RCON error; the bridge's error appears only in the
    // debug log.
    return get_player_count_via_rcon(install);
}

// A process must pass the name rule and carry the id's marker. Each call takes a new snapshot, so
// a caller that polls sees a process disappear; no match gives nullopt.
std::optional<std::uint32_t> first_match(const std::string& tracking_id,
                                         bool (*name_rule)(std::string_view)) {
    auto snapshot = take_game_process_snapshot();
    for (const auto& p : snapshot.processes)
        if (name_rule(p.name) && carries_tracking_marker(p, tracking_id)) return p.pid;
    return std::nullopt;
}

// The lambdas stored here capture nothing, so the set can live in a static without keeping an app
// or service alive.
ShutdownPeers default_peers() {
    ShutdownPeers p;
    p.find_server_pid = [](const std::string& t) { return first_match(t, &has_server_process_name); };
    // Differs from the finder above only in the name rule: here the process needs just a game
    // process name, there a server process name.
    p.find_loose_server_pid = [](const std::string& t) { return first_match(t, &has_game_process_name); };
    // Returns all processes of the id, not just the first, and an empty list when none is left.
    p.server_processes = [](const std::string& t) {
        std::vector<ServerProcessEntry> out;
        for (const auto& proc : take_game_process_snapshot().processes)
            if (is_server_process_of(proc, t)) out.push_back({proc.pid, proc.name});
        return out;
    };
    // The platform call reports success as 0, which becomes true here.
    p.kill_process = [](std::uint32_t pid) { return platform::force_kill_process(pid) == 0; };
    p.broadcast_to_players = [](std::string install, std::string uuid, std::string message,
                                std::shared_ptr<database::DatabaseManager> db) {
        return server_management::broadcast_to_players(std::move(install), std::move(uuid),
                                                       std::move(message), std::move(db));
    };
    p.send_save_world = [](std::string install, std::string uuid) {
        return server_management::send_save_world(std::move(install), std::move(uuid));
    };
    p.send_do_exit = [](std::string install, std::string uuid) {
        return server_management::send_do_exit(std::move(install), std::move(uuid));
    };
    // Counting blocks on exchanges with the server, so it runs through blocking(). The inner
    // lambda copies both strings and does not depend on the frame's parameters.
    p.count_players = [](std::string install, std::string uuid) -> awaitable<Result<std::uint32_t>> {
        co_return co_await blocking([install, uuid] { return count_players_now(install, uuid); });
    };
    p.update_status = [](const ipc::AppHandle& app, const std::string& tracking_id,
                         ServerStatus st) -> Status {
        auto service = app.state->try_get<ServerStatusService>();
        // Without the status service this call fails with an error, while the status list below
        // comes back empty and the two crash detection marks do nothing.
        if (!service) return err("Server with tracking ID " + tracking_id + " not registered");
        return service->update_status(tracking_id, st);
    };
    p.get_all_statuses = [](const ipc::AppHandle& app) {
        std::map<std::string, ServerStatus> out;
        if (auto service = app.state->try_get<ServerStatusService>())
            for (const auto& [id, info] : service->get_all_statuses()) out.emplace(id, info.status);
        return out;
    };
    // This mark is keyed by tracking id, the start mark below by profile uuid. Both are plain
    // strings, so the compiler does not catch a mix-up.
    p.mark_user_shutdown = [](const ipc::AppHandle& app, const std::string& tracking_id) {
        if (auto crash = app.state->try_get<CrashDetectionService>()) crash->mark_user_shutdown(tracking_id);
    };
    p.mark_server_started = [](const ipc::AppHandle& app, const std::string& profile_uuid) {
        if (auto crash = app.state->try_get<CrashDetectionService>())
            crash->mark_server_started(profile_uuid);
    };
    p.start_server = [](ipc::AppHandle app, std::string uuid) {
        // Fetched in a statement of its own: as an argument next to std::move(app) it could be
        // evaluated after the handle was moved from.
        auto objects = start_objects_of(app);
        return start_server_with_state(std::move(app), std::move(uuid), std::move(objects));
    };
    // App and uuid change places for the callee, and its timings stay at their defaults: 300 polls
    // of 1000 ms, about 5 minutes of waiting for the exit.
    p.immediate_shutdown = [](ipc::AppHandle app, std::string uuid, bool restart, bool check) {
        return run_immediate_shutdown(std::move(uuid), std::move(app), restart, check);
    };
    p.kill_and_restart = [](ipc::AppHandle app, std::string uuid, bool restart, bool check) {
        return kill_and_restart_server(std::move(uuid), std::move(app), restart, check);
    };
    return p;
}

// An empty std::function tests false, so a slot that was set is left alone.
template <class F>
void keep_or_default(F& mine, const F& fallback) {
    if (!mine) mine = fallback;
}

}  // namespace

ShutdownTiming shutdown_timing(const ipc::AppHandle& app) {
    ShutdownTiming t;
    // A handle without state is accepted and gets the plain defaults. The registered object is
    // copied, so filling in sleep below does not alter it.
    if (app.state)
        if (auto registered = app.state->try_get<ShutdownTiming>()) t = *registered;
    if (!t.sleep) t.sleep = [](std::chrono::steady_clock::duration d) { return sleep_for(d); };
    return t;
}

ShutdownPeers shutdown_peers(const ipc::AppHandle& app) {
    // Built once, on the first call, and shared by all later ones.
    static const ShutdownPeers defaults = default_peers();
    ShutdownPeers p;
    if (app.state)
        if (auto registered = app.state->try_get<ShutdownPeers>()) p = *registered;
    // Each slot needs its line here. One added only to default_peers() would stay empty in the
    // returned object, and calling an empty std::function throws.
    keep_or_default(p.find_server_pid, defaults.find_server_pid);
    keep_or_default(p.find_loose_server_pid, defaults.find_loose_server_pid);
    keep_or_default(p.server_processes, defaults.server_processes);
    keep_or_default(p.kill_process, defaults.kill_process);
    keep_or_default(p.broadcast_to_players, defaults.broadcast_to_players);
    keep_or_default(p.send_save_world, defaults.send_save_world);
    keep_or_default(p.send_do_exit, defaults.send_do_exit);
    keep_or_default(p.count_players, defaults.count_players);
    keep_or_default(p.update_status, defaults.update_status);
    keep_or_default(p.get_all_statuses, defaults.get_all_statuses);
    keep_or_default(p.mark_user_shutdown, defaults.mark_user_shutdown);
    keep_or_default(p.mark_server_started, defaults.mark_server_started);
    keep_or_default(p.start_server, defaults.start_server);
    keep_or_default(p.immediate_shutdown, defaults.immediate_shutdown);
    keep_or_default(p.kill_and_restart, defaults.kill_and_restart);
    // This default needs the app's scheduler, so it cannot come from the static set. The lambda
    // holds the scheduler it found and ignores the handle it is called with. Without a registered
    // scheduler the slot stays empty, so it has to be tested before it is called.
    if (!p.shutdown_progress && app.state)
        if (auto scheduler = app.state->try_get<RconSchedulerService>())
            p.shutdown_progress = [scheduler](ipc::AppHandle, std::string profile_uuid,
                                              std::string session_id, float progress,
                                              bool early_termination) {
                return scheduler->handle_shutdown_progress(std::move(profile_uuid), std::move(session_id),
                                                           progress, early_termination);
            };
    return p;
}

}  // namespace vam::commands::server_management
