// The sessions seen from outside: the listing that finishes orphans, and the two overrides of a
// running session.
#include "commands/server_management/graceful_shutdown.hpp"

#include "commands/server_management/console_lines.hpp"
#include "commands/server_management/graceful_shutdown/common.hpp"
#include "commands/server_management/shutdown_env.hpp"
#include "commands/server_management/update_helpers.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "markers/server_state.hpp"
#include "model/error_text.hpp"

namespace vam::commands::server_management {

using graceful::find_session;
using graceful::kCommandsModule;
using graceful::kServerManagementGracefulShutdownCommonLog;

namespace {

// What the clean-up still needs after the session is erased from the map, copied out so that the
// later steps don't point into it.
struct Orphan {
    std::string session_id;
    std::string tracking_id;
    std::string profile_uuid;
    bool restart_on_complete = false;
    bool check_for_updates = false;
};

// Runs detached, so it takes its arguments by value and reports failure by log and event instead
// of a result. The restart is tried even when the status hasn't settled.
[[nodiscard]] awaitable<void> restart_after_orphan_cleanup(ipc::AppHandle app, std::string profile_uuid,
                                                           std::string tracking_id) {
    auto peers = shutdown_peers(app);
    auto timing = shutdown_timing(app);
    co_await timing.sleep(std::chrono::seconds(2));
    // The marker is optional: with no MarkerManager, or when adding fails, the restart goes on
    // without it.
    if (auto markers = app.state->try_get<MarkerManager>()) {
        auto added = markers->add_pending_restart(profile_uuid);
        if (!added.ok())
            VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog,
                         "[SERVER][SHUTDOWN] Failed to set pending restart marker: {}", added.error());
    }
    // The first check comes at once and the tenth ends the loop before its sleep, so there are at
    // most nine sleeps of 500 ms, 4.5 seconds on top of the 2 above. A tracking id absent from the
    // statuses counts as not yet Offline.
    for (int check = 1;; ++check) {
        auto statuses = peers.get_all_statuses(app);
        auto it = statuses.find(tracking_id);
        if (it != statuses.end() && it->second == ServerStatus::Offline) {
            VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                         "[SERVER][SHUTDOWN] Status confirmed Offline - proceeding with restart");
            break;
        }
        if (check >= 10) {
            VAM_LOG_WARN(
                kServerManagementGracefulShutdownCommonLog,
                "[SERVER][SHUTDOWN] Status didn't settle to Offline within 5 seconds, proceeding anyway");
            break;
        }
        co_await timing.sleep(std::chrono::milliseconds(500));
    }
    peers.mark_server_started(app, profile_uuid);
    auto started = co_await peers.start_server(app, profile_uuid);
    if (!started.ok()) {
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog,
                      "[SERVER][SHUTDOWN] Failed to restart server after orphan cleanup: {}",
                      started.error());
        (void)ipc::emit::restart_failed(app, profile_uuid);
    } else {
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                     "[SERVER][SHUTDOWN] Successfully initiated restart after orphan cleanup for profile {}",
                     profile_uuid);
    }
}

}  // namespace

// Works in three passes, each under its own lock: collect the orphans, remove and finish them,
// then copy out what is still active. A lock failure in the first two is logged and the listing
// goes on; in the last it is returned to the caller.
Result<std::vector<ShutdownSession>> get_active_shutdown_sessions_impl(const ipc::AppHandle& app) {
    VAM_LOG_DEBUG(kCommandsModule, "[SERVER-MGMT] Getting active shutdown sessions");
    auto& sessions = shutdown_sessions(app);
    auto peers = shutdown_peers(app);
    std::vector<Orphan> orphans;
    {
        // The inner scope releases the guard before the next pass locks again. Nothing is erased
        // here, since removing an entry inside the range loop would invalidate its iterator.
        auto g = sessions.lock();
        if (!g.ok()) {
            VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog,
                          "[SERVER][SHUTDOWN] Failed to acquire lock for orphan cleanup: {}", g.error());
        } else {
            for (const auto& [id, s] : **g) {
                // A session whose countdown task runs is ended by that task within a second of its
                // server's end, keeping its completed record for the pages to read; removing it here
                // as well raced the task and the pages' look at that record.
                if (!s.is_active || sessions.has_task(id) || peers.find_server_pid(s.tracking_id)) continue;
                VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                             "[SERVER][SHUTDOWN] Detected orphan session {} for profile {} - process no "
                             "longer running",
                             id, s.profile_uuid);
                orphans.push_back(
                    {id, s.tracking_id, s.profile_uuid, s.restart_on_complete, s.check_for_updates});
            }
        }
    }
    if (!orphans.empty()) {
        auto g = sessions.lock();
        if (!g.ok()) {
            VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog,
                          "[SERVER][SHUTDOWN] Failed to acquire lock for removing orphan sessions: {}",
                          g.error());
        } else {
            for (const auto& o : orphans) {
                // Two listings can collect the same orphan, as the lock is free between the
                // passes. The first erase returns 1 and goes on, the second returns 0 and skips,
                // so the event, the update check and the restart happen once per session.
                if ((*g)->erase(o.session_id) == 0) continue;
                VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                             "[SERVER][SHUTDOWN] Cleaning up orphan session {} - marking as completed "
                             "(restart_on_complete: {})",
                             o.session_id, bool_text(o.restart_on_complete));
                // The sessions guard stays held through this loop, so the calls made here run
                // under it. A failed status update is logged and the remaining steps still follow.
                auto offline = peers.update_status(app, o.tracking_id, ServerStatus::Offline);
                if (!offline.ok())
                    VAM_LOG_ERROR(
                        kServerManagementGracefulShutdownCommonLog,
                        "[SERVER][SHUTDOWN] Failed to update status to Offline during orphan cleanup: {}",
                        offline.error());
                else
                    VAM_LOG_INFO(
                        kServerManagementGracefulShutdownCommonLog,
                        "[SERVER][SHUTDOWN] Updated server status to Offline for orphan session cleanup");
                (void)ipc::emit::shutdown_complete(app, o.session_id);
                if (o.check_for_updates)
                    run_shutdown_update_check_task(app, o.profile_uuid, o.restart_on_complete);
                if (o.restart_on_complete) {
                    VAM_LOG_INFO(
                        kServerManagementGracefulShutdownCommonLog,
                        "[SERVER][SHUTDOWN] Orphan session had restart_on_complete - scheduling restart for "
                        "profile {}",
                        o.profile_uuid);
                    // Spawned rather than awaited: this function isn't a coroutine, and the
                    // listing returns without waiting for the pause and polling of the restart.
                    spawn(restart_after_orphan_cleanup(app, o.profile_uuid, o.tracking_id), "orphan restart");
                }
            }
        }
    }
    // Copies are returned, so the caller reads them without the lock. Completed sessions can
    // remain in the map but are left out.
    VAM_TRY(auto g, sessions.lock_sessions());
    std::vector<ShutdownSession> active;
    for (const auto& [id, s] : *g)
        if (s.is_active) active.push_back(s);
    return active;
}

// Holds the lock in two short stretches, with the kill between them outside it. If the kill fails,
// the error returns at once and the session stays active, as Shutting with 0 seconds left.
Status force_complete_shutdown_impl(const ipc::AppHandle& app, const std::string& session_id) {
    VAM_LOG_INFO(kCommandsModule, "[SERVER-MGMT] Forcing complete shutdown for session: {}", session_id);
    auto& sessions = shutdown_sessions(app);
    auto peers = shutdown_peers(app);
    std::string tracking_id;
    {
        VAM_TRY(auto g, sessions.lock_sessions());
        auto* s = find_session(*g, session_id);
        if (!s) return err("Session not found");
        s->remaining_seconds = 0;
        s->shutdown_status = ShutdownStatus::Shutting;
        s->messages_sent.push_back("Force shutdown initiated - killing server process");
        // s points into the map, so the id is copied before the guard goes.
        tracking_id = s->tracking_id;
    }
    // No process found means there is nothing to kill, and the session is still completed below.
    if (auto pid = peers.find_loose_server_pid(tracking_id)) {
        if (!peers.kill_process(*pid)) return err("Failed to kill server process");
        print_out("Successfully killed server process with tracking ID: " + tracking_id);
    }
    VAM_TRY(auto g, sessions.lock_sessions());
    // Looked up afresh, because the session may have been removed during the kill. Then there is
    // nothing to mark and the call still succeeds.
    if (auto* s = find_session(*g, session_id)) {
        s->shutdown_status = ShutdownStatus::Completed;
        s->is_active = false;
        s->messages_sent.push_back("Server process terminated successfully");
    }
    return {};
}

Result<bool> update_shutdown_player_count_impl(const ipc::AppHandle& app, const std::string& session_id,
                                               std::uint32_t player_count) {
    VAM_LOG_DEBUG(kCommandsModule, "[SERVER-MGMT] Updating shutdown player count for session: {}, count: {}",
                  session_id, player_count);
    VAM_TRY(auto g, shutdown_sessions(app).lock_sessions());
    auto* s = find_session(*g, session_id);
    if (!s) return err("Session not found");
    s->last_player_count = player_count;
    // With players_checked set, a count of 0 at 300 seconds cuts to 0 and returns true, while at
    // 10 seconds nothing but the stored count changes. After a cut remaining_seconds is 0, so a
    // repeated report of 0 returns false and adds no second message.
    if (player_count == 0 && s->players_checked && s->remaining_seconds >= 11) {
        s->messages_sent.push_back("No players online - triggering immediate shutdown");
        s->remaining_seconds = 0;
        s->force_immediate_shutdown = true;
        return true;
    }
    return false;
}

}  // namespace vam::commands::server_management
