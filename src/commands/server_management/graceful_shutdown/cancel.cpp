// Calling off a graceful shutdown while it still counts down.
#include "commands/server_management/graceful_shutdown.hpp"

#include "commands/server_management/console_lines.hpp"
#include "commands/server_management/graceful_shutdown/common.hpp"
#include "commands/server_management/shutdown_env.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "services/crash_detection_service.hpp"
#include "services/shutdown_templates.hpp"

namespace vam::commands::server_management {

using graceful::find_session;
using graceful::kCommandsModule;
using graceful::kServerManagementGracefulShutdownCommonLog;

namespace {

// For lines written before the profile's name is known; cancel_prefix takes over once it has been
// looked up.
constexpr const char* kCancel = "[SERVER][SHUTDOWN][CANCEL] ";

std::string cancel_prefix(const std::string& name, const std::string& uuid) {
    return "[SERVER][SHUTDOWN][CANCEL] [" + name + " (" + uuid + ")] ";
}

// Only reports a failed update. By the time it is called the session has been removed, so the
// cancellation can no longer be undone and goes on.
void set_online_after_cancel(const ipc::AppHandle& app, const ShutdownPeers& peers,
                             const std::string& tracking_id, const std::string& prefix) {
    auto online = peers.update_status(app, tracking_id, ServerStatus::Online);
    if (!online.ok()) {
        print_err("Failed to update server status back to Online after cancellation: " + online.error());
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "{}Failed to update status to Online: {}",
                      prefix, online.error());
    } else {
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Server status updated to Online", prefix);
    }
}

}  // namespace

// Works in two halves. Under the sessions lock it checks that the session can still be cancelled,
// copies what it needs and erases it. After the lock is released it clears the crash detection
// mark, tells the players, sets the server Online and sends the alert and the event. An error from
// the first half leaves the session in place; one from the second half comes after the countdown
// has been called off.
[[nodiscard]] awaitable<Status> cancel_graceful_shutdown_impl(ipc::AppHandle app, std::shared_ptr<DbConn> db,
                                                              std::string session_id,
                                                              std::optional<std::string> reason) {
    VAM_LOG_INFO(kCommandsModule, "[SERVER-MGMT] Canceling graceful shutdown for session: {}, reason: {}",
                 session_id, option_text(reason));
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "{}Cancel requested for session: {} with reason: {}", kCancel, session_id,
                 option_text(reason));
    auto& sessions = shutdown_sessions(app);
    auto peers = shutdown_peers(app);
    // Copies that outlive the session, whose entry is erased below. The name keeps its default if
    // no profile matches.
    std::string tracking_id, profile_uuid, install_path, profile_name = "Unknown Server";
    {
        // The block ends the hold before the first co_await, so the lock is not kept across a
        // suspension while other tasks need the sessions.
        auto g = sessions.lock();
        if (!g.ok()) {
            VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "{}Failed to acquire sessions lock: {}",
                          kCancel, g.error());
            co_return err("Lock error: " + g.error());
        }
        auto* s = find_session(**g, session_id);
        if (!s) {
            VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog, "{}Session not found: {}", kCancel,
                         session_id);
            VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog, "{}No active session found to cancel",
                         kCancel);
            // An unknown id counts as success, so cancelling the same session twice returns no
            // error. Nothing is sent the second time: no message, no alert, no event.
            co_return Status{};
        }
        // Only a countdown can be called off: once the save and exit are under way, or the session
        // has ended, putting the server back to Online would report a server that is going or gone.
        if (!s->is_active || s->shutdown_status != ShutdownStatus::Countdown) {
            auto text =
                std::string("Cannot cancel shutdown: the session is no longer counting down (status: ") +
                std::string(enum_name(s->shutdown_status)) + ", active: " + bool_text(s->is_active) + ")";
            VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog, "{}{}", kCancel, text);
            co_return err(text);
        }
        // The status may still say Countdown although the process has gone. Going on would set a
        // server Online that no longer runs, so the session is left as it is and the caller gets
        // an error.
        if (!peers.find_server_pid(s->tracking_id)) {
            auto text = std::string("Cannot cancel shutdown: the server process is no longer running");
            VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog, "{}{} (session: {})", kCancel, text,
                         session_id);
            co_return err(text);
        }
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                     "{}Found active shutdown session for tracking_id: {}", kCancel, s->tracking_id);
        // Must happen before the erase, which leaves the pointer to the session dangling.
        tracking_id = s->tracking_id;
        profile_uuid = s->profile_uuid;
        install_path = s->install_path;
        {
            // The database lock is taken while the sessions lock is held. Code that needs both
            // must keep this order, or two tasks could each wait for the other. A failure here
            // returns before the erase, so the countdown stays in force.
            auto dg = db->lock_db();
            if (!dg.ok()) co_return err(dg.take_error());
            auto profiles = database::get_all_profiles(**dg);
            if (!profiles.ok()) co_return err("Failed to get profiles: " + profiles.error());
            for (const auto& p : *profiles)
                if (p.uuid == profile_uuid) {
                    profile_name = p.name;
                    break;
                }
        }
        (*g)->erase(session_id);
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Shutdown session cancelled and removed",
                     cancel_prefix(profile_name, profile_uuid));
    }
    const auto prefix = cancel_prefix(profile_name, profile_uuid);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Processing cancellation", prefix);
    // The server stays up: a later crash of it is a crash again.
    if (auto crash = app.state->try_get<CrashDetectionService>()) crash->clear_user_shutdown(tracking_id);

    // Needed only for the wording of the message to the players, so it is read after the countdown
    // has been stopped.
    auto settings = co_await with_db(
        db, [](database::Connection& c) { return database::read_server_shutdown_settings(c); });
    if (!settings.ok()) {
        // The countdown is already stopped: the server stays up, so its status must not stay Stopping.
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog,
                      "{}Failed to read shutdown settings after removing the session: {}", prefix,
                      settings.error());
        // This path skips the message to the players and the alert, but still restores the status
        // and emits the event before returning the error.
        set_online_after_cancel(app, peers, tracking_id, prefix);
        (void)ipc::emit::shutdown_cancelled(app, session_id);
        co_return err(settings.take_error());
    }

    // Combines the label from the settings with the given reason; an empty result means there is
    // nothing to add to the message.
    auto reason_text = compose_reason_text(settings->reason_label, reason);
    std::string message;
    // Three cases: a template with {reason} has it filled in; one without gets the reason on a
    // line of its own; without a reason the template goes out as it is. With the template "Restart
    // called off" and the reason text "Update done", players get the two lines "Restart called
    // off" and "Update done".
    if (settings->cancel_message.find("{reason}") != std::string::npos)
        message = apply_reason_placeholder(settings->cancel_message, reason, settings->reason_label);
    else if (!reason_text.empty())
        message = settings->cancel_message + "\n" + reason_text;
    else
        message = settings->cancel_message;
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Sending cancellation message to players: {}",
                 prefix, message);
    (void)co_await peers.broadcast_to_players(install_path, profile_uuid, message,
                                              app.state->try_get<database::DatabaseManager>());
    // Runs whether or not the broadcast got through, since its result is dropped: an unreachable
    // console must not leave the server shown as Stopping.
    set_online_after_cancel(app, peers, tracking_id, prefix);
    send_shutdown_cancelled_alert(app, tracking_id, profile_name, reason);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Emitting shutdown_cancelled event", prefix);
    (void)ipc::emit::shutdown_cancelled(app, session_id);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Cancellation completed successfully", prefix);
    co_return Status{};
}

// Collects the ids under the lock and cancels after releasing it, because
// cancel_graceful_shutdown_impl takes the same lock itself. Without a database or the lock it
// returns 0 and cancels nothing.
[[nodiscard]] awaitable<std::size_t> cancel_every_countdown(ipc::AppHandle app, std::string reason) {
    auto db = app.state->try_get<DbConn>();
    if (!db) co_return 0;
    std::vector<std::string> counting;
    {
        auto g = shutdown_sessions(app).lock();
        if (!g.ok()) {
            VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "{}Failed to acquire sessions lock: {}",
                          kCancel, g.error());
            co_return 0;
        }
        // Sessions already past the countdown are left out, as cancelling them would be refused.
        for (const auto& [id, s] : **g)
            if (s.is_active && s.shutdown_status == ShutdownStatus::Countdown) counting.push_back(id);
    }
    std::size_t ended = 0;
    for (auto& id : counting) {
        // One at a time, each with the same reason. A session may leave its countdown between the
        // collecting and this call; the refusal is then logged and the rest still get their turn.
        // With three ids and one refusal the result is 2.
        auto cancelled = co_await cancel_graceful_shutdown_impl(app, db, id, reason);
        if (cancelled)
            ++ended;
        else
            VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog, "{}Session {} was not called off: {}",
                         kCancel, id, cancelled.error());
    }
    co_return ended;
}

// Returns at once; errors of the countdown are printed by the detached task and do not reach the
// caller.
void GracefulShutdownCountdown::run_countdown(std::string session_id, std::string install_path,
                                              database::ServerShutdownSettings settings) {
    run_graceful_shutdown_task_detached(std::move(session_id), std::move(install_path), std::move(settings),
                                        app_);
}

awaitable<Status> GracefulShutdownCountdown::cancel_shutdown(std::string session_id,
                                                             std::optional<std::string> reason) {
    // Here a missing database is an error for the caller, while cancel_every_countdown answers it
    // with 0.
    auto db = app_.state->try_get<DbConn>();
    if (!db) co_return err(std::string("Database connection not available"));
    co_return co_await cancel_graceful_shutdown_impl(app_, db, std::move(session_id), std::move(reason));
}

// Reads the clock kept in the app's shutdown timing instead of steady_clock itself, so a clock
// substituted there applies to callers of this method too.
std::chrono::steady_clock::time_point GracefulShutdownCountdown::now() {
    return shutdown_timing(app_).clock.steady();
}

}  // namespace vam::commands::server_management
