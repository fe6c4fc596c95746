// Beginning a graceful shutdown: one session per profile, then the countdown as its own task.
#include "commands/server_management/graceful_shutdown.hpp"

#include "commands/server_management/console_lines.hpp"
#include "commands/server_management/graceful_shutdown/common.hpp"
#include "commands/server_management/shutdown_env.hpp"
#include "database/profiles.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"

namespace vam::commands::server_management {

using graceful::kCommandsModule;
using graceful::kServerManagementGracefulShutdownCommonLog;

namespace {

// Built once per shutdown and put before the log lines, for example "[SERVER][SHUTDOWN] [Island
// (ab12)] " for a profile Island with uuid ab12.
std::string profile_prefix(const std::string& name, const std::string& uuid) {
    return "[SERVER][SHUTDOWN] [" + name + " (" + uuid + ")] ";
}

// Spawned with no one awaiting it, so it takes its arguments by value and a failed countdown must
// be reported here; the error goes no further.
[[nodiscard]] awaitable<void> run_graceful_shutdown_task(ipc::AppHandle app, std::string profile_name,
                                                         std::string profile_uuid, std::string session_id,
                                                         std::string install_path,
                                                         database::ServerShutdownSettings settings) {
    const auto prefix = profile_prefix(profile_name, profile_uuid);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Starting shutdown countdown process", prefix);
    auto done = co_await run_shutdown_countdown(std::move(session_id), std::move(install_path),
                                                std::move(settings), std::move(app));
    if (!done.ok()) {
        print_err("Graceful shutdown process failed: " + done.error());
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "{}Shutdown process failed: {}", prefix,
                      done.error());
    }
}

}  // namespace

// Keeps a missing reason apart from an empty one in the log: no value gives None, while an empty
// string still gives the Some form.
std::string option_text(const std::optional<std::string>& text) {
    if (!text) return "None";
    std::string quoted;
    json_write_escaped(quoted, *text);
    return "Some(" + quoted + ")";
}

// Returns at once and leaves the countdown running as its own task. It stores no session and
// changes no server status, unlike begin_graceful_shutdown, so the caller has to see to both.
void run_graceful_shutdown_task_detached(std::string session_id, std::string install_path,
                                         database::ServerShutdownSettings settings, ipc::AppHandle app) {
    // The lambda captures nothing and gets everything as parameters. Parameters are moved into the
    // coroutine frame, whereas captures would live in the lambda object, which is destroyed at the
    // end of this statement while the coroutine may still be running.
    spawn(
        [](std::string id, std::string path, database::ServerShutdownSettings s,
           ipc::AppHandle a) -> awaitable<void> {
            auto done =
                co_await run_shutdown_countdown(std::move(id), std::move(path), std::move(s), std::move(a));
            if (!done.ok()) print_err("Graceful shutdown process failed: " + done.error());
        }(std::move(session_id), std::move(install_path), std::move(settings), std::move(app)),
        "graceful shutdown");
}

namespace {

// The profile's session already under way is the answer to a second request.
Result<std::string> existing_session(const std::string& profile_uuid, const std::string& id) {
    // A success, not an error: the caller gets an id it can use like a new one. The reason and the
    // restart and update choices of the second request are not applied to the running session.
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] Shutdown already in progress for profile {} (session: {}), returning "
                 "existing session",
                 profile_uuid, id);
    return id;
}

[[nodiscard]] awaitable<Result<database::ServerShutdownSettings>> read_shutdown_settings(
    const std::shared_ptr<DbConn>& db) {
    VAM_CO_TRY(auto settings,
               co_await with_db(
                   db, [](database::Connection& c) { return database::read_server_shutdown_settings(c); },
                   [](const std::string& e) {
                       // Expects a text that starts with "Database lock error: " and logs only
                       // what follows, as the line has its own introduction.
                       VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog,
                                     "[SERVER][SHUTDOWN] Failed to acquire database lock: {}",
                                     e.substr(std::string_view("Database lock error: ").size()));
                   }));
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] Settings loaded - Timer: {} minutes, Check players: {}",
                 settings.timer_minutes, bool_text(settings.check_players_online));
    // A countdown of no length warns with 0 seconds and hands over to the final phase at once (the
    // restart schedules use it); a negative one has no meaning.
    if (settings.timer_minutes < 0) {
        // Must be refused before new_session, which converts the minutes to an unsigned number: -1
        // would wrap to a total of 2^64 - 60 seconds.
        auto text = "Invalid shutdown timer: the countdown cannot be negative (shutdown_timer_minutes is " +
                    std::to_string(settings.timer_minutes) + ")";
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "[SERVER][SHUTDOWN] {}", text);
        co_return err(text);
    }
    co_return settings;
}

[[nodiscard]] awaitable<Result<Profile>> find_shutdown_profile(const std::shared_ptr<DbConn>& db,
                                                               const std::string& profile_uuid) {
    // Reads the whole profile list and searches it in memory, so the connection is no longer
    // needed during the search.
    VAM_CO_TRY(auto profiles,
               co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); }));
    // Not const, so the match can be moved out of a list that is discarded anyway.
    for (auto& p : profiles)
        if (p.uuid == profile_uuid) co_return std::move(p);
    auto text = "Profile with UUID " + profile_uuid + " not found";
    VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "[SERVER][SHUTDOWN] {}", text);
    co_return err(text);
}

// What the request itself decides about a session, as opposed to the stored settings and the
// profile. Without a choice there is neither a restart nor an update check.
struct SessionChoices {
    std::optional<std::string> reason;
    bool restart_on_complete = false;
    bool check_for_updates = false;
};

ShutdownSession new_session(const Profile& profile, const database::ServerShutdownSettings& settings,
                            SessionChoices choices) {
    // Widened before the multiplication, so a large timer cannot overflow an int. 5 minutes give
    // 300 seconds, 0 gives 0. The timer must not be negative, which read_shutdown_settings
    // ensures.
    const std::uint64_t total = static_cast<std::uint64_t>(settings.timer_minutes) * 60;
    ShutdownSession session;
    session.profile_uuid = profile.uuid;
    session.tracking_id = profile.tracking_id;
    session.mode = ShutdownMode::Graceful;
    session.start_time = unix_now_seconds();
    session.total_duration_seconds = total;
    // Starts equal to the total.
    session.remaining_seconds = total;
    // Active together with the Countdown status below is the state in which
    // cancel_graceful_shutdown_impl accepts a cancellation.
    session.is_active = true;
    session.players_checked = settings.check_players_online;
    session.shutdown_status = ShutdownStatus::Countdown;
    session.install_path = profile.install_path;
    session.restart_on_complete = choices.restart_on_complete;
    session.check_for_updates = choices.check_for_updates;
    session.reason = std::move(choices.reason);
    return session;
}

// The session is stored unless the profile has an active one by now, whose id is then returned.
// The check is repeated with the insert under one hold: two requests at once must not both find no
// session and run two countdowns.
Result<std::optional<std::string>> store_session(ShutdownSessions& sessions, const std::string& session_id,
                                                 ShutdownSession session, const Profile& profile,
                                                 const std::string& prefix) {
    // Held until return, covering both the search and the insert. The result has three outcomes:
    // an error if the lock fails, an id if another session won, and an empty optional if this one
    // was stored.
    auto g = sessions.lock();
    if (!g.ok()) return shutdown_sessions_lock_error(profile.name, profile.uuid, g.error());
    // Sessions that are no longer active may still be in the map and do not block a new one; only
    // an active session of the same profile does.
    for (const auto& [id, s] : **g)
        if (s.is_active && s.profile_uuid == profile.uuid) return std::optional<std::string>(id);
    (**g)[session_id] = std::move(session);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Shutdown session created: {}", prefix,
                 session_id);
    return std::optional<std::string>();
}

// The server shows Stopping, and the crash detection knows the stop is the user's.
void enter_stopping(const ipc::AppHandle& app, const Profile& profile, const std::string& prefix) {
    auto peers = shutdown_peers(app);
    // A failed status update is reported but does not stop the shutdown, and the crash detection
    // mark below is set either way.
    auto stopping = peers.update_status(app, profile.tracking_id, ServerStatus::Stopping);
    if (!stopping.ok()) {
        print_err("Failed to update server status to Stopping at graceful shutdown start: " +
                  stopping.error());
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "{}Failed to update status to Stopping: {}",
                      prefix, stopping.error());
    } else {
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Server status updated to Stopping",
                     prefix);
    }
    // Without the mark, the coming exit of the server could be taken for a crash. Cancelling
    // clears it again through clear_user_shutdown.
    peers.mark_user_shutdown(app, profile.tracking_id);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "{}Marked user-initiated shutdown for crash detection", prefix);
}

}  // namespace

// Checks for a running session, loads settings and profile, stores the session, marks the server
// as stopping and only then spawns the countdown. An error up to the storing step leaves no
// session and no changed status behind. The returned id means the countdown was started, not that
// the server is down.
[[nodiscard]] awaitable<Result<std::string>> begin_graceful_shutdown(
    ipc::AppHandle app, std::string profile_uuid, std::optional<std::string> reason,
    std::shared_ptr<DbConn> db, bool restart_on_complete, bool check_for_updates) {
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] Graceful shutdown requested for profile UUID: {}", profile_uuid);
    if (reason)
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "[SERVER][SHUTDOWN] Reason: {}", *reason);
    auto& sessions = shutdown_sessions(app);
    // Spares a repeated request the database reads. It does not settle the matter, since another
    // request can store its session during the awaits below; store_session checks again.
    if (auto existing = find_active_session_id(sessions, profile_uuid))
        co_return existing_session(profile_uuid, *existing);

    VAM_CO_TRY(auto settings, co_await read_shutdown_settings(db));
    VAM_CO_TRY(const Profile profile, co_await find_shutdown_profile(db, profile_uuid));
    const auto prefix = profile_prefix(profile.name, profile.uuid);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Starting graceful shutdown countdown",
                 prefix);

    // Made from the profile uuid and the current second.
    const auto session_id = make_session_id(profile_uuid, unix_now_seconds());
    ShutdownSession session = new_session(
        profile, settings, SessionChoices{std::move(reason), restart_on_complete, check_for_updates});
    // From here the session can be found by other requests and can be cancelled.
    VAM_CO_TRY(auto existing, store_session(sessions, session_id, std::move(session), profile, prefix));
    // Another request was faster. Leaving here keeps this one from setting the status a second
    // time or starting a second countdown.
    if (existing) co_return existing_session(profile_uuid, *existing);

    // Comes before the spawn, because a timer of 0 goes to the final phase at once, and by then
    // the status and the crash detection mark should be in place.
    enter_stopping(app, profile, prefix);
    // The settings are moved as this is their last use; the profile is const and its strings are
    // copied, so the log line below can still use the prefix and session id.
    spawn(run_graceful_shutdown_task(app, profile.name, profile.uuid, session_id, profile.install_path,
                                     std::move(settings)),
          "graceful shutdown");
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "{}Graceful shutdown initiated successfully - Session: {}", prefix, session_id);
    co_return session_id;
}

// Adds one log line with all the choices and passes the call on unchanged. The line comes first
// because the arguments are moved away afterwards.
[[nodiscard]] awaitable<Result<std::string>> start_graceful_shutdown_logged(
    ipc::AppHandle app, std::shared_ptr<DbConn> db, std::string profile_uuid,
    std::optional<std::string> reason, bool restart_on_complete, bool check_for_updates) {
    VAM_LOG_INFO(kCommandsModule,
                 "[SERVER-MGMT] Starting graceful shutdown for profile UUID: {}, restart: {}, reason: {}, "
                 "check_for_updates: {}",
                 profile_uuid, bool_text(restart_on_complete), option_text(reason),
                 bool_text(check_for_updates));
    co_return co_await begin_graceful_shutdown(std::move(app), std::move(profile_uuid), std::move(reason),
                                               std::move(db), restart_on_complete, check_for_updates);
}

}  // namespace vam::commands::server_management
