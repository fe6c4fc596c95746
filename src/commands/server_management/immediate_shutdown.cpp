/*
 * Stops a server without a countdown, either by sending save and exit commands and waiting, or by
 * killing its process. The StopPaths methods enter through two logging wrappers, which hand on to
 * run_immediate_shutdown or kill_and_restart_server; graceful requests go to the countdown code
 * instead. Both routes first copy the profile out of the database and use its tracking id to find
 * the process. Once the server is down they await the update check, then the restart if one was
 * asked for. A failed forced stop ends the route before either of these.
 */
#include "commands/server_management/immediate_shutdown.hpp"

#include "commands/server_management/command_channel.hpp"
#include "commands/server_management/console_lines.hpp"
#include "commands/server_management/graceful_shutdown/support.hpp"
#include "commands/server_management/stop.hpp"
#include "commands/server_management/update_helpers.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"
#include "utils/process_match.hpp"
#include "utils/shootergame_log_reader.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kServerManagementImmediateShutdownLog =
    "commands::server_management::immediate_shutdown";
constexpr const char* kServerManagementImmediateShutdownCommandsLog = "commands::server_management_commands";
// The closing line is the log's last; its tail is enough, however long the log grew.
constexpr std::uint64_t kClosingTailKib = 64;

// Each text ends with a space because the profile UUID or the error is appended directly. announce
// and failure go to the console, while result opens the error that is returned.
struct VariantTexts {
    const char* announce;
    const char* failure;
    const char* result;
};

VariantTexts texts(RestartVariant v) {
    switch (v) {
        case RestartVariant::AfterImmediateShutdown:
            return {"Restarting server after immediate shutdown for profile: ",
                    "Failed to restart server after immediate shutdown: ",
                    "Shutdown succeeded but restart failed: "};
        case RestartVariant::AfterImmediateShutdownTimeout:
            return {"Restarting server after immediate shutdown timeout for profile: ",
                    "Failed to restart server after immediate shutdown timeout: ",
                    "Shutdown succeeded but restart failed: "};
        // Leaves the switch for the return below, which also covers a value outside the
        // enumerators, so no path ends without texts.
        case RestartVariant::AfterKill:
            break;
    }
    return {"Restarting server after kill for profile: ", "Failed to restart server after kill: ",
            "Server killed but restart failed: "};
}

// Returns a copy, so callers work on it after the database guard is released. Both callers run it
// through blocking(), since it takes the database lock and reads all profiles to find one.
Result<Profile> profile_copy(const ipc::AppHandle& app, const std::string& uuid) {
    auto db = app.state ? app.state->try_get<DbConn>() : nullptr;
    if (!db) return err("Database lock error: database not available");
    VAM_TRY(auto guard, db->lock_db());
    VAM_TRY(auto profiles, database::get_all_profiles(*guard));
    for (auto& p : profiles)
        if (p.uuid == uuid) return p;
    // run_immediate_shutdown recognises this failure by its opening words, so rewording it would
    // drop the log line there.
    return err("Profile with UUID " + uuid + " not found");
}

// Takes a new process snapshot per call, which is what lets the polling loops notice that the
// process has gone.
bool process_present(const std::string& tid) {
    return find_server_pid(tid, take_game_process_snapshot()).has_value();
}

}  // namespace

bool server_log_closed(const std::string& install_path) {
    auto tail = utils::read_log_tail(utils::shootergame_log_path(install_path), kClosingTailKib);
    return tail.ok() && tail->find("Log file closed") != std::string::npos;
}

// Waits for the old process to go before starting the server, since run_immediate_shutdown may
// come here on the log's closing line alone, with the process still present.
[[nodiscard]] awaitable<Status> restart_after_shutdown(RestartVariant variant, ipc::AppHandle app,
                                                       std::string uuid, std::string tid,
                                                       ShutdownTimings timings) {
    const auto t = texts(variant);
    print_out("Server is Offline - waiting 2 seconds before restart to ensure status propagation...");
    co_await sleep_for(timings.restart_pause);
    print_out(std::string(t.announce) + uuid);
    std::uint32_t attempt = 0;
    // Attempts 0 to 9 allow at most ten sleeps of gone_poll. The count is tested first, so the
    // loop can end after the tenth sleep without another look at the process.
    while (attempt <= 9 && co_await blocking([tid] { return process_present(tid); })) {
        print_out("Waiting for process to fully terminate before restart... (attempt " +
                  std::to_string(attempt) + ")");
        co_await sleep_for(timings.gone_poll);
        ++attempt;
    }
    // A fresh look, as the process may have gone during the last sleep. One that is still there is
    // reported, and the start is tried regardless.
    if (co_await blocking([tid] { return process_present(tid); }))
        print_err("Warning: Process still running after 5 seconds, attempting restart anyway");
    auto objects = start_objects_of(app);
    if (objects.crash) objects.crash->mark_server_started(uuid);
    auto started = co_await start_server_with_state(app, uuid, objects);
    if (!started.ok()) {
        // The console, the event and the returned error each report the failure. After a kill the
        // caller gets "Server killed but restart failed: " and the cause, which tells it that the
        // stop itself worked.
        print_err(std::string(t.failure) + started.error());
        (void)ipc::emit::restart_failed(app, uuid);
        co_return err(std::string(t.result) + started.error());
    }
    co_return Status{};
}

[[nodiscard]] awaitable<Status> run_immediate_shutdown(std::string uuid, ipc::AppHandle app, bool restart,
                                                       bool check, ShutdownTimings timings) {
    print_out("Starting immediate shutdown for profile: " + uuid + " (restart_on_complete: " +
              bool_text(restart) + ", check_for_updates: " + bool_text(check) + ")");
    VAM_LOG_INFO(
        kServerManagementImmediateShutdownLog,
        "[SERVER][IMMEDIATE-SHUTDOWN] Starting immediate shutdown for profile UUID: {} (restart: {}, "
        "check_for_updates: {})",
        uuid, bool_text(restart), bool_text(check));
    auto found = co_await blocking([app, uuid] { return profile_copy(app, uuid); });
    if (!found.ok()) {
        // rfind from position 0 tests the prefix. An unknown profile is logged here, while a
        // database error is just returned.
        if (found.error().rfind("Profile with UUID", 0) == 0)
            VAM_LOG_ERROR(kServerManagementImmediateShutdownLog, "[SERVER][IMMEDIATE-SHUTDOWN] {}",
                          found.error());
        co_return err(found.take_error());
    }
    const Profile profile = *found;
    const std::string p = "[SERVER][IMMEDIATE-SHUTDOWN] [" + profile.name + " (" + profile.uuid + ")] ";
    const std::string tid = profile.tracking_id;
    auto status = app.state->get<ServerStatusService>();

    VAM_LOG_INFO(kServerManagementImmediateShutdownLog, "{}Initiating immediate shutdown", p);
    // From here to the wait, a failed status update or command is logged and the shutdown goes on,
    // because the wait ends in a forced stop if the server stays up.
    if (auto s = status->update_status(tid, ServerStatus::Stopping); s.ok()) {
        VAM_LOG_INFO(kServerManagementImmediateShutdownLog, "{}Status updated to Stopping", p);
    } else {
        print_err("Failed to update server status to Stopping: " + s.error());
        VAM_LOG_ERROR(kServerManagementImmediateShutdownLog, "{}Failed to update status to Stopping: {}", p,
                      s.error());
    }
    VAM_LOG_INFO(kServerManagementImmediateShutdownLog, "{}Sending SaveWorld command", p);
    if (auto s = co_await send_save_world(profile.install_path, profile.uuid); !s.ok())
        VAM_LOG_ERROR(kServerManagementImmediateShutdownLog, "{}SaveWorld failed: {}", p, s.error());
    VAM_LOG_INFO(kServerManagementImmediateShutdownLog, "{}Sending DoExit command", p);
    // Sent after SaveWorld has been awaited, so the save request precedes the exit. A failed save
    // doesn't hold the exit back.
    if (auto s = co_await send_do_exit(profile.install_path, profile.uuid); !s.ok())
        VAM_LOG_ERROR(kServerManagementImmediateShutdownLog, "{}DoExit failed: {}", p, s.error());

    print_out("Waiting for server to shut down gracefully...");
    VAM_LOG_INFO(kServerManagementImmediateShutdownLog, "{}Waiting for process to terminate", p);
    // Counts polls, which the messages report as seconds, so the two agree when exit_poll is one
    // second.
    std::uint32_t elapsed = 0;
    bool down = false;
    for (;;) {
        co_await sleep_for(timings.exit_poll);
        ++elapsed;
        // The server is down when its process is gone or it wrote its closing line. A log that is
        // missing proves nothing: the server may be running without one.
        down = co_await blocking([tid, install = profile.install_path] {
            return !process_present(tid) || server_log_closed(install);
        });
        // The state is read before the limit is tested, so with a limit of 30 a server found down
        // on poll 30 still takes the normal path. A limit of 0 gives one poll.
        if (down || elapsed >= timings.exit_wait_limit) break;
    }

    if (down) {
        print_out("Server shutdown complete after " + std::to_string(elapsed) + " seconds");
        VAM_LOG_INFO(kServerManagementImmediateShutdownLog, "{}Server shutdown complete after {} seconds", p,
                     elapsed);
        if (auto s = status->update_status(tid, ServerStatus::Offline); !s.ok()) {
            print_err("Failed to update server status to Offline: " + s.error());
            VAM_LOG_ERROR(kServerManagementImmediateShutdownLog, "{}Failed to update status to Offline: {}",
                          p, s.error());
        }
        // Called whatever check says, with the flag handed on. It is awaited, so the restart can't
        // begin until it returns.
        co_await run_shutdown_update_check(uuid, app, check, restart);
        if (restart)
            co_return co_await restart_after_shutdown(RestartVariant::AfterImmediateShutdown, app, uuid, tid,
                                                      timings);
        co_return Status{};
    }

    print_out("Shutdown timeout reached after " + std::to_string(timings.exit_wait_limit) +
              " seconds - process may still be running");
    print_out("Forcing process termination...");
    // A failed stop returns its error, with no update check and no restart, as the server may
    // still be running.
    if (auto stopped = co_await stop_server_process(app, tid, status); !stopped.ok()) co_return stopped;
    co_await run_shutdown_update_check(uuid, app, check, restart);
    if (restart)
        co_return co_await restart_after_shutdown(RestartVariant::AfterImmediateShutdownTimeout, app, uuid,
                                                  tid, timings);
    co_return Status{};
}

// Passes no timings, so the default ones apply. The UUID is logged before it is moved from.
[[nodiscard]] awaitable<Status> immediate_shutdown_logged(std::string uuid, ipc::AppHandle app, bool restart,
                                                          bool check) {
    VAM_LOG_INFO(kServerManagementImmediateShutdownCommandsLog,
                 "[SERVER-MGMT] Immediate shutdown for profile UUID: {}, restart: {}, check_for_updates: {}",
                 uuid, bool_text(restart), bool_text(check));
    co_return co_await run_immediate_shutdown(std::move(uuid), std::move(app), restart, check);
}

// Sends no save or exit command before stopping the process. The profile is read just for its
// tracking id, and an unknown UUID returns before anything is stopped.
[[nodiscard]] awaitable<Status> kill_and_restart_server(std::string uuid, ipc::AppHandle app, bool restart,
                                                        bool check, ShutdownTimings timings) {
    print_out("Killing server process for profile: " + uuid + " (restart_on_complete: " + bool_text(restart) +
              ", check_for_updates: " + bool_text(check) + ")");
    auto found = co_await blocking([app, uuid] { return profile_copy(app, uuid); });
    if (!found.ok()) co_return err(found.take_error());
    const std::string tid = found->tracking_id;
    auto stopped = co_await stop_server_process(app, tid, app.state->get<ServerStatusService>());
    if (!stopped.ok()) co_return stopped;
    co_await run_shutdown_update_check(uuid, app, check, restart);
    if (restart)
        co_return co_await restart_after_shutdown(RestartVariant::AfterKill, app, uuid, tid, timings);
    co_return Status{};
}

[[nodiscard]] awaitable<Status> kill_server_logged(std::string uuid, ipc::AppHandle app, bool restart,
                                                   bool check) {
    VAM_LOG_WARN(
        kServerManagementImmediateShutdownCommandsLog,
        "[SERVER-MGMT] Killing server process for profile UUID: {}, restart: {}, check_for_updates: {}", uuid,
        bool_text(restart), bool_text(check));
    co_return co_await kill_and_restart_server(std::move(uuid), std::move(app), restart, check);
}

awaitable<Status> StopPaths::kill_server(std::string profile_uuid, bool restart, bool check_for_updates) {
    co_return co_await kill_server_logged(std::move(profile_uuid), app_, restart, check_for_updates);
}

awaitable<Status> StopPaths::immediate_shutdown(std::string profile_uuid, bool restart,
                                                bool check_for_updates) {
    co_return co_await immediate_shutdown_logged(std::move(profile_uuid), app_, restart, check_for_updates);
}

// Fetches the connection per call and fails before a shutdown is begun when there is none. On
// success the result is the session id, not the end of the shutdown.
awaitable<Result<std::string>> StopPaths::begin_graceful_shutdown(std::string profile_uuid, bool restart,
                                                                  bool check_for_updates) {
    auto db = app_.state->try_get<DbConn>();
    if (!db) co_return err("Database not available");
    co_return co_await start_graceful_shutdown_logged(app_, std::move(db), std::move(profile_uuid),
                                                      std::nullopt, restart, check_for_updates);
}

// Carries a reason, and asks for neither a restart nor an update check.
awaitable<Result<std::string>> StopPaths::begin_graceful_shutdown_for(std::string profile_uuid,
                                                                      std::optional<std::string> reason) {
    auto db = app_.state->try_get<DbConn>();
    if (!db) co_return err("Database not available");
    co_return co_await start_graceful_shutdown_logged(app_, std::move(db), std::move(profile_uuid),
                                                      std::move(reason), false, false);
}

}  // namespace vam::commands::server_management
