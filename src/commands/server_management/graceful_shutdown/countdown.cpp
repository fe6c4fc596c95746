// The countdown of one graceful shutdown: warnings, player checks, the save and exit, the exit
// watch with forced termination, and the restart afterwards.
#include "commands/server_management/graceful_shutdown.hpp"

#include <set>

#include "commands/server_management/console_lines.hpp"
#include "commands/server_management/graceful_shutdown/common.hpp"
#include "commands/server_management/shutdown_env.hpp"
#include "commands/server_management/update_helpers.hpp"
#include "database/db_conn.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "markers/server_state.hpp"
#include "model/error_text.hpp"
#include "platform/child_process.hpp"
#include "services/shutdown_templates.hpp"

namespace vam::commands::server_management {

using graceful::find_session;
using graceful::kServerManagementGracefulShutdownCommonLog;

namespace {

// Both loops sleep this long per pass. The exit watch counts looks rather than time, and its lines
// report that count as seconds, which holds only while a tick is one second.
constexpr std::chrono::seconds kTick{1};
// Counted from the last answered player check, or from the loop's start before there was one, so
// the first check comes no sooner than 30 seconds into the countdown.
constexpr std::chrono::seconds kPlayerCheckInterval{30};

// The result of the event is dropped on purpose of the flow: a progress event that cannot be
// delivered does not stop the shutdown.
void emit_progress(const ipc::AppHandle& app, const ShutdownProgress& p) {
    (void)ipc::emit::shutdown_progress(app, p);
}

// Everything one countdown task carries from its start to its end.
struct Countdown {
    // The key for each session lookup. The session can be removed while the task sleeps or awaits,
    // so a pointer from `find_session` is used only under the lock it was found with, and looked
    // up again after that.
    std::string session_id;
    std::string install_path;
    // Moved in once at the start, so the texts and percentages stay the same for the whole
    // countdown.
    database::ServerShutdownSettings settings;
    ipc::AppHandle app;
    std::shared_ptr<ShutdownSessions> sessions;
    // Members are destroyed in reverse order of declaration, which is what drops the mark first.
    // Moving this line above `sessions` would turn that order round.
    std::shared_ptr<void> task_mark;  // while the task runs; dropped before `sessions`
    ShutdownTiming timing;
    ShutdownPeers peers;
    std::shared_ptr<database::DatabaseManager> db_manager;
    TimeLabels labels;
    // Stays empty when the session was already gone as the countdown opened.
    std::string profile_uuid;
};

// Appends to the session's messages when it is still there.
Status append_message(Countdown& c, const std::string& message) {
    // Returns the error early when the lock cannot be taken. A missing session is not an error
    // here, so a warning sent just as the session is removed still ends well.
    VAM_TRY(auto g, c.sessions->lock_sessions());
    if (auto* s = find_session(*g, c.session_id)) s->messages_sent.push_back(message);
    return {};
}

// The time left and the reason, as a warning shows them; 0 and none when the session is gone.
Result<std::pair<std::uint64_t, std::optional<std::string>>> warning_inputs(Countdown& c) {
    // Both values are copied out, so the lock is free again before `send_warning` awaits its
    // broadcast.
    VAM_TRY(auto g, c.sessions->lock_sessions());
    if (auto* s = find_session(*g, c.session_id)) return std::make_pair(s->remaining_seconds, s->reason);
    return std::make_pair(std::uint64_t{0}, std::optional<std::string>{});
}

// The text shows the time really left, not the threshold that made it due: a 50% warning of a 600
// second countdown reads 300 seconds on time, but 298 when the tick came two seconds late. The
// label goes to the log only.
[[nodiscard]] awaitable<Status> send_warning(Countdown& c, const std::string& tmpl,
                                             const std::string& label) {
    auto inputs = warning_inputs(c);
    if (!inputs.ok()) co_return err(inputs.take_error());
    auto [seconds, reason] = std::move(inputs).value();
    auto message = format_shutdown_message(tmpl, seconds, reason, c.labels, c.settings.reason_label);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] [{}] Sending warning message ({} seconds): {}", label, seconds, message);
    (void)co_await c.peers.broadcast_to_players(c.install_path, c.profile_uuid, message, c.db_manager);
    // The message is recorded even when the broadcast failed, because the broadcast's result is
    // dropped. An error from here therefore means that the session lock failed, not that players
    // missed the warning.
    co_return append_message(c, message);
}

// Players online, the plugin's bridge first and RCON as the fallback.
[[nodiscard]] awaitable<Result<std::uint32_t>> count_players(Countdown& c) {
    co_return co_await c.peers.count_players(c.install_path, c.profile_uuid);
}

// The profile uuid of the session, or the empty text.
Result<std::string> session_profile_uuid(Countdown& c) {
    VAM_TRY(auto g, c.sessions->lock_sessions());
    auto* s = find_session(*g, c.session_id);
    return s ? s->profile_uuid : std::string();
}

// Copied from the session under its lock as it is closed, so that the update check and the restart
// can run later without holding it. A set `restart_profile` is itself the request to restart.
struct EndNotes {
    bool check_for_updates = false;
    std::optional<std::string> restart_profile;
};

// A missing database, a failed query and an unlisted uuid each give "Unknown" instead of an error.
// The name is used for log lines and error text, so its lookup must not stop a forced termination.
[[nodiscard]] awaitable<std::string> server_name_for(const ipc::AppHandle& app, std::string profile_uuid) {
    auto db = app.state->try_get<DbConn>();
    if (!db) co_return "Unknown";
    co_return co_await with_db(
        db,
        [profile_uuid](database::Connection& c) -> std::string {
            auto profiles = database::get_all_profiles(c);
            if (!profiles.ok()) return "Unknown";
            for (const auto& p : *profiles)
                if (p.uuid == profile_uuid) return p.name;
            return "Unknown";
        },
        [](const std::string&) -> std::string { return "Unknown"; });
}

// Two entries with PIDs 10 and 20 give `[(10, "a.exe"), (20, "b.exe")]`; an empty list gives `[]`.
std::string kill_list_text(const std::vector<ServerProcessEntry>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += "(" + std::to_string(list[i].pid) + ", \"" + list[i].name + "\")";
    }
    return out + "]";
}

// The process reader's kill; whether it ended the process.
bool kill_with_reader(Countdown& c, const ServerProcessEntry& e, const std::string& who,
                      const std::string& prefix, const std::string& tracking_id) {
    // A name for the printed and logged lines; the kill itself goes through `kill_process`.
    const std::string reader = c.peers.kill_process_reader;
    if (c.peers.kill_process(e.pid)) {
        print_out("[SHUTDOWN] Successfully killed " + who + " via " + reader);
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Killed {} via {} (tracking_id: {})",
                     prefix, who, reader, tracking_id);
        return true;
    }
    VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog, "{}{} kill failed for {} - trying taskkill",
                 prefix, reader, who);
    return false;
}

// One run of taskkill; whether the process is gone (killed, or already ended: exit code 128).
[[nodiscard]] awaitable<bool> taskkill_attempt(const ServerProcessEntry& e, const std::string& who,
                                               const std::string& prefix, const std::string& tracking_id,
                                               int attempt) {
    // The 3 in this text repeats the loop bound in `kill_one`, so the two have to change together.
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}taskkill attempt {}/3 for {}", prefix,
                 attempt, who);
    // `/F` forces the end of this one PID. Without `/T` the children of the process are not
    // included; other processes of the server are reached through their own entries in the list.
    platform::ChildCommand cmd("taskkill", {"/F", "/PID", std::to_string(e.pid)});
    auto out = co_await blocking([cmd] { return platform::run_child(cmd); });
    if (!out.ok()) {
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "{}Failed to execute taskkill for {}: {}",
                      prefix, who, out.error());
        // Failing to start taskkill counts as a failed attempt, so `kill_one` still uses the
        // attempts that are left.
        co_return false;
    }
    // A run without an exit code becomes -1, which is neither 0 nor 128 and so counts as a
    // failure.
    int code = out->exit_code.value_or(-1);
    std::string so(trim_whitespace(out->stdout_text)), se(trim_whitespace(out->stderr_text));
    VAM_LOG_DEBUG(kServerManagementGracefulShutdownCommonLog,
                  "[SERVER][SHUTDOWN] taskkill exit_code={} stdout='{}' stderr='{}'", code, so, se);
    if (code == 0) {
        print_out("[SHUTDOWN] Successfully killed " + who + " via taskkill (attempt " +
                  std::to_string(attempt) + ")");
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                     "{}Killed {} via taskkill (attempt {}) (tracking_id: {})", prefix, who, attempt,
                     tracking_id);
        co_return true;
    }
    // Counted as success, since more attempts on a PID that no longer exists would gain nothing.
    if (code == 128) {
        print_out("[SHUTDOWN] " + who + " already terminated (exit code 128)");
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                     "{}{} already terminated (taskkill exit code 128) (tracking_id: {})", prefix, who,
                     tracking_id);
        co_return true;
    }
    VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog,
                 "{}taskkill attempt {} failed for {}: exit_code={} stdout='{}' stderr='{}'", prefix, attempt,
                 who, code, so, se);
    co_return false;
}

// Ends one process: the process reader first, then up to three runs of taskkill a second apart.
[[nodiscard]] awaitable<void> kill_one(Countdown& c, const ServerProcessEntry& e, const std::string& prefix,
                                       const std::string& tracking_id) {
    const std::string who = e.name + " (PID: " + std::to_string(e.pid) + ")";
    print_out("[SHUTDOWN] Killing process " + who);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "{}Force killing {} (tracking_id: {})", prefix,
                 who, tracking_id);
    // A successful kill by the reader skips taskkill altogether. The outcome is not returned to
    // the caller, which looks for the server's process again after all kills.
    if (kill_with_reader(c, e, who, prefix, tracking_id)) co_return;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (co_await taskkill_attempt(e, who, prefix, tracking_id, attempt)) co_return;
        // The pause lies between attempts and not after the last one, so three failures cost two
        // seconds of waiting on top of the runs themselves.
        if (attempt < 3) co_await c.timing.sleep(std::chrono::seconds(1));
    }
}

// Marks the session completed with its last message; what the end then needs to do.
Result<EndNotes> complete_session(Countdown& c, const std::string& message, bool log_marked) {
    VAM_TRY(auto g, c.sessions->lock_sessions());
    // With the session gone the notes keep their defaults: no update check is asked for and no
    // restart follows, yet the caller still goes on to send its completion event.
    EndNotes notes;
    if (auto* s = find_session(*g, c.session_id)) {
        // The status, the inactive flag and the last message change under one lock, so nobody who
        // takes the lock sees a half-closed session.
        s->shutdown_status = ShutdownStatus::Completed;
        s->is_active = false;
        if (log_marked)
            VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                         "[SERVER][SHUTDOWN] Shutdown marked as completed - Session: {}", c.session_id);
        s->messages_sent.push_back(message);
        notes.check_for_updates = s->check_for_updates;
        if (s->restart_on_complete) notes.restart_profile = s->profile_uuid;
    }
    return notes;
}

// After the server went down: the event, the update check and, when asked, the restart.
[[nodiscard]] awaitable<Status> finish_after_shutdown(Countdown& c, const EndNotes& notes,
                                                      const std::string& tracking_id,
                                                      GracefulRestartVariant variant) {
    (void)ipc::emit::shutdown_complete(c.app, c.session_id);
    // The completion event went out just before this, so its listeners do not wait for the update
    // check or the restart. The uuid is read again from the session and is empty if that was
    // removed meanwhile.
    auto uuid = session_profile_uuid(c);
    if (!uuid.ok()) co_return err(uuid.take_error());
    // Awaited before the restart, so the check is over by the time the server is started again. It
    // is also told whether a restart will follow.
    co_await run_shutdown_update_check(*uuid, c.app, notes.check_for_updates,
                                       notes.restart_profile.has_value());
    if (notes.restart_profile)
        co_await restart_after_graceful_shutdown(c.app, *notes.restart_profile, tracking_id, variant);
    co_return Status{};
}

// How the forced termination's lines name the server: the registry names the profile, the
// database its name; "Unknown" for either when it cannot tell.
struct TerminationLabels {
    std::string server_name = "Unknown";
    std::string profile_id = "Unknown";
    std::string prefix;
};

[[nodiscard]] awaitable<Result<TerminationLabels>> termination_labels(Countdown& c) {
    TerminationLabels labels;
    std::optional<std::string> session_profile;
    {
        // The guard lives in this block alone, because the name lookup below awaits and the
        // session lock must not be held across it.
        auto g = c.sessions->lock_sessions();
        if (!g.ok()) co_return err(g.take_error());
        if (auto* s = find_session(**g, c.session_id)) session_profile = s->profile_uuid;
    }
    // Without a session both names stay "Unknown", and the prefix reads `[SERVER][SHUTDOWN]
    // [Unknown (Unknown)]`.
    if (session_profile) {
        labels.server_name = co_await server_name_for(c.app, *session_profile);
        labels.profile_id = *session_profile;
    }
    labels.prefix = "[SERVER][SHUTDOWN] [" + labels.server_name + " (" + labels.profile_id + ")] ";
    co_return labels;
}

// The server outlived its kills: the session ends inactive and the shutdown fails.
Status fail_forced_termination(Countdown& c, const TerminationLabels& labels, std::size_t killed,
                               const std::string& tracking_id) {
    const std::string& prefix = labels.prefix;
    // `killed` is the length of the list that was worked through, whether or not each single kill
    // reported success.
    VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog,
                  "{}After killing {} processes, server process still detected (tracking_id: {})", prefix,
                  killed, tracking_id);
    VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog,
                  "{}Force-kill failed and process still running (tracking_id: {}) - returning error", prefix,
                  tracking_id);
    print_out("[SHUTDOWN] Force-kill failed - process still running, cannot complete shutdown");
    {
        auto g = c.sessions->lock_sessions();
        if (!g.ok()) return err(g.take_error());
        if (auto* s = find_session(**g, c.session_id)) {
            // Only the active flag falls here. The status keeps the value it had, so the session
            // is not shown as completed.
            s->is_active = false;
            s->messages_sent.push_back("Force-kill failed - server process could not be terminated");
        }
    }
    (void)ipc::emit::shutdown_failed(c.app, c.session_id);
    // `forced_termination` returns this error as it is, before `complete_session`, so neither the
    // update check nor the restart runs while the old process is alive.
    return err("Failed to terminate server process for [" + labels.server_name + "] (" + labels.profile_id +
               ") after timeout. Please run the manager as Administrator or manually stop the server.");
}

// Kills every process of the server, then checks a second later that it is gone.
[[nodiscard]] awaitable<Status> kill_server_processes(Countdown& c,
                                                      const std::vector<ServerProcessEntry>& list,
                                                      const TerminationLabels& labels,
                                                      const std::string& tracking_id,
                                                      std::uint32_t check_limit) {
    const std::string& prefix = labels.prefix;
    auto text = kill_list_text(list);
    VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog,
                 "{}Timeout reached after {} seconds (tracking_id: {}) - force killing {} process(es)",
                 prefix, check_limit, tracking_id, list.size());
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "[SERVER][SHUTDOWN] Processes to kill: {}",
                 text);
    print_out("[SHUTDOWN] Timeout reached - force killing " + std::to_string(list.size()) +
              " process(es): " + text);
    // One process after the other, each with its own fallback and pauses, so with several stubborn
    // processes the waiting adds up.
    for (const auto& e : list) co_await kill_one(c, e, prefix, tracking_id);
    // Gives the system a moment to remove the killed processes before the look below.
    co_await c.timing.sleep(std::chrono::seconds(1));
    // The process lookup decides, not the results of the kills: a kill that reported failure is
    // fine if the server is gone, and a server that is still found fails the shutdown even if all
    // kills reported success.
    if (c.peers.find_server_pid(tracking_id))
        co_return fail_forced_termination(c, labels, list.size(), tracking_id);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "{}All processes terminated successfully (tracking_id: {})", prefix, tracking_id);
    co_return Status{};
}

// Past the exit watch's limit: the server's processes are killed, and the session ends completed
// unless one of them outlived its kills.
[[nodiscard]] awaitable<Status> forced_termination(Countdown& c, const std::string& tracking_id,
                                                   std::uint32_t check_limit) {
    auto labels = co_await termination_labels(c);
    if (!labels.ok()) co_return err(labels.take_error());
    // Listed only now, past the limit, so the kills work from the current processes. The server
    // may have ended since the last look of the watch; an empty list is then treated as success.
    auto list = c.peers.server_processes(tracking_id);
    if (list.empty()) {
        print_out("[SHUTDOWN] Timeout reached but no processes found with tracking_id - already terminated");
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                     "{}Timeout reached, no processes found (tracking_id: {})", labels->prefix, tracking_id);
    } else if (auto killed = co_await kill_server_processes(c, list, *labels, tracking_id, check_limit);
               !killed.ok()) {
        // The session was already closed as failed, and the failure event sent, so nothing more
        // may mark it completed.
        co_return killed;
    }
    // This pause applies to both ways of getting here, including the one where nothing had to be
    // killed.
    co_await c.timing.sleep(std::chrono::seconds(2));
    print_out("Shutdown monitoring timed out - marking as completed");
    // `false` leaves out the log line that reports a normal completion.
    auto notes = complete_session(c, "Shutdown timeout reached - process force terminated", false);
    if (!notes.ok()) co_return err(notes.take_error());
    co_return co_await finish_after_shutdown(c, *notes, tracking_id,
                                             GracefulRestartVariant::AfterForcedTermination);
}

// The session's server as the shutdown phase begins, from the session entering it.
struct ShuttingTarget {
    // Both are empty when the session was gone as the phase began. `send_save_and_exit` then skips
    // the crash detection mark and sends no commands.
    std::optional<std::string> tracking_id;
    std::optional<std::string> install_path;
};

Result<ShuttingTarget> enter_shutting_phase(Countdown& c) {
    ShuttingTarget target;
    VAM_TRY(auto g, c.sessions->lock_sessions());
    if (auto* s = find_session(*g, c.session_id)) {
        print_out("[SHUTDOWN] Countdown complete, entering Shutting phase for session: " + c.session_id +
                  " (is_active: " + bool_text(s->is_active) + ")");
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                     "[SERVER][SHUTDOWN] Entering Shutting phase for session: {} (is_active: {})",
                     c.session_id, bool_text(s->is_active));
        // Set before any command is sent, so whoever reads the session during the save already
        // sees `Shutting` instead of a running countdown.
        s->shutdown_status = ShutdownStatus::Shutting;
        s->messages_sent.push_back("Countdown complete - initiating shutdown");
        // The event carries the last message, so the push above has to come first. The progress is
        // fixed at 100 because the countdown itself is over, although the server still runs.
        emit_progress(c.app, make_shutdown_progress(*s, s->messages_sent.back(), 100.0f));
        target.tracking_id = s->tracking_id;
        target.install_path = s->install_path;
    }
    return target;
}

// The world save message, SaveWorld and DoExit, with the crash detection told first that the
// server's end is ours.
[[nodiscard]] awaitable<void> send_save_and_exit(Countdown& c, const ShuttingTarget& target) {
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] Sending final save and shutdown commands");
    if (target.tracking_id) {
        // Has to come before DoExit: once the process ends, a missing mark could let the planned
        // exit pass for a crash.
        c.peers.mark_user_shutdown(c.app, *target.tracking_id);
        VAM_LOG_INFO(
            kServerManagementGracefulShutdownCommonLog,
            "[SERVER][SHUTDOWN] Refreshed user-initiated shutdown mark for crash detection before DoExit");
    }
    if (!target.install_path) {
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog,
                      "[SERVER][SHUTDOWN] Install path not found for session");
        // This does not end the shutdown. `final_phase` goes on to the exit watch, which falls
        // back to killing the processes if the server does not go by itself.
        co_return;
    }
    const std::string& install_path = *target.install_path;
    // An empty text turns this broadcast off. When it is sent, it is not added to the session's
    // messages, unlike the countdown's warnings.
    if (!c.settings.world_save_message.empty()) {
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                     "[SERVER][SHUTDOWN] Sending world save message");
        (void)co_await c.peers.broadcast_to_players(install_path, c.profile_uuid,
                                                    c.settings.world_save_message, c.db_manager);
    }
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] Executing SaveWorld command");
    // Awaited before DoExit is sent, so the exit command does not overtake the save command.
    auto saved = co_await c.peers.send_save_world(install_path, c.profile_uuid);
    // A failed save is logged and the exit still follows; the shutdown is not held up by it.
    if (!saved.ok())
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "[SERVER][SHUTDOWN] SaveWorld failed: {}",
                      saved.error());
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "[SERVER][SHUTDOWN] Executing DoExit command");
    auto exited = co_await c.peers.send_do_exit(install_path, c.profile_uuid);
    // Logged only, because the exit watch covers this case: a server that never got the command is
    // still found at the limit and is then killed.
    if (!exited.ok())
        VAM_LOG_ERROR(kServerManagementGracefulShutdownCommonLog, "[SERVER][SHUTDOWN] DoExit failed: {}",
                      exited.error());
}

Status note_exit_sent(Countdown& c) {
    VAM_TRY(auto g, c.sessions->lock_sessions());
    if (auto* s = find_session(*g, c.session_id)) {
        print_out("[SHUTDOWN] DoExit command sent, waiting for process termination");
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                     "[SERVER][SHUTDOWN] DoExit command sent - waiting for process termination");
        // Pushed first, since the progress below takes its text from the last message.
        s->messages_sent.push_back("Server shutdown command sent - waiting for process to terminate");
        emit_progress(c.app, make_shutdown_progress(*s, s->messages_sent.back(), 100.0f));
    }
    return {};
}

// Once a second until the server's process is gone, then the session's end; past the limit of
// looks, the forced termination.
[[nodiscard]] awaitable<Status> watch_for_exit(Countdown& c) {
    // Counts looks, not seconds. With a limit of 3 the looks come after about 1, 2 and 3 seconds,
    // and a server still found at the third goes to the forced termination. A limit of 0 still
    // allows one look.
    const std::uint32_t limit = c.timing.exit_check_limit;
    std::uint32_t checks = 0;
    std::string last_tracking_id;
    while (true) {
        co_await c.timing.sleep(kTick);
        {
            // The block releases the lock before the process lookup and before the long awaits of
            // the forced termination.
            auto g = c.sessions->lock_sessions();
            if (!g.ok()) co_return err(g.take_error());
            auto* s = find_session(**g, c.session_id);
            // A removed session ends the watch quietly: no completion event, no update check and
            // no restart.
            if (!s) co_return Status{};
            // Kept outside the block because the process lookup, the forced termination and the
            // restart need it after the lock is released. `is_active` is logged but does not end
            // the watch.
            last_tracking_id = s->tracking_id;
            // Once a second: a trace for the log file, not the console.
            VAM_LOG_DEBUG(kServerManagementGracefulShutdownCommonLog,
                          "[SHUTDOWN] Monitoring loop - attempt {}/{}, is_active: {}, status: {}", checks,
                          limit, bool_text(s->is_active), enum_name(s->shutdown_status));
            // The last message is repeated each second. The test for an empty list is needed
            // because `back()` on an empty vector is undefined.
            emit_progress(
                c.app, make_shutdown_progress(
                           *s, s->messages_sent.empty() ? std::string() : s->messages_sent.back(), 100.0f));
        }
        if (!c.peers.find_server_pid(last_tracking_id)) break;
        // Reached only when the server was found again, so an exit seen on the last allowed look
        // still counts as a normal end.
        if (++checks >= limit) co_return co_await forced_termination(c, last_tracking_id, limit);
    }
    print_out("[SHUTDOWN] Server process terminated - marking shutdown as complete");
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] Server process terminated - shutdown complete");
    auto notes = complete_session(c, "Server shutdown completed", true);
    if (!notes.ok()) co_return err(notes.take_error());
    co_return co_await finish_after_shutdown(c, *notes, last_tracking_id, GracefulRestartVariant::AfterExit);
}

[[nodiscard]] awaitable<Status> final_phase(Countdown& c) {
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] Countdown complete - entering shutdown phase");
    // The order matters: the session enters its new status, the commands go out, that is noted,
    // and only then does the watch start counting. The seconds spent on sending do not use up its
    // limit.
    auto target = enter_shutting_phase(c);
    if (!target.ok()) co_return err(target.take_error());
    co_await send_save_and_exit(c, *target);
    if (auto noted = note_exit_sent(c); !noted.ok()) co_return noted;
    co_return co_await watch_for_exit(c);
}

// The server went away during the countdown: the session ends completed, without save or exit.
[[nodiscard]] awaitable<Status> vanished_end(Countdown& c, EndNotes notes) {
    // The session was already closed by `advance_countdown`, which also took the notes, so what
    // remains is the update check, the restart and the event. Here the event comes after the
    // restart, while `finish_after_shutdown` sends it first.
    auto uuid = session_profile_uuid(c);
    if (!uuid.ok()) co_return err(uuid.take_error());
    co_await run_shutdown_update_check(*uuid, c.app, notes.check_for_updates,
                                       notes.restart_profile.has_value());
    if (notes.restart_profile) {
        std::string tracking_id;
        {
            // A block of its own again, so the lock is released before the restart, which can take
            // many seconds.
            auto g = c.sessions->lock_sessions();
            if (!g.ok()) co_return err(g.take_error());
            if (auto* s = find_session(**g, c.session_id)) tracking_id = s->tracking_id;
        }
        co_await restart_after_graceful_shutdown(c.app, *notes.restart_profile, tracking_id,
                                                 GracefulRestartVariant::Vanished);
    }
    (void)ipc::emit::shutdown_complete(c.app, c.session_id);
    co_return Status{};
}

// Thresholds are whole seconds; a negative share gives 0.
std::uint64_t percentage_threshold(std::int32_t p, std::uint64_t total) {
    // The share is of the time left: 25% of 600 seconds is 150. Fractions are cut off, so 1% of 60
    // seconds, 0.6, gives 0 and is crossed just as the countdown ends.
    double t = static_cast<double>(p) / 100.0 * static_cast<double>(total);
    // The negative case is caught before the cast, because converting a negative double to an
    // unsigned type is undefined.
    return t <= 0 ? 0 : static_cast<std::uint64_t>(t);
}

// The countdown's objects for one session, with the session's profile.
Result<Countdown> open_countdown(std::string session_id, std::string install_path,
                                 database::ServerShutdownSettings settings, ipc::AppHandle app,
                                 std::optional<std::string>& initial_reason) {
    Countdown c;
    c.session_id = std::move(session_id);
    c.install_path = std::move(install_path);
    c.settings = std::move(settings);
    c.app = app;
    c.sessions = shutdown_sessions_handle(app);
    // Needs `session_id` to be set already. The mark travels with `c`, so a failed lock below
    // drops it again on return.
    c.task_mark = c.sessions->mark_task(c.session_id);
    c.timing = shutdown_timing(app);
    c.peers = shutdown_peers(app);
    c.db_manager = app.state->try_get<database::DatabaseManager>();
    c.labels = time_labels_of(c.settings);
    {
        auto g = c.sessions->lock_sessions();
        if (!g.ok()) return err(g.take_error());
        // A missing session is not reported here. The profile and the reason stay empty, and the
        // first tick then ends the task with "Session not found".
        if (auto* s = find_session(**g, c.session_id)) {
            c.profile_uuid = s->profile_uuid;
            initial_reason = s->reason;
        }
    }
    return c;
}

// What one tick of the countdown found due, read with the session held.
struct TickFindings {
    // Filled in the order of the settings. `send_due_warnings` sends them in that order and then
    // adds them to the announced set.
    std::vector<std::int32_t> due;  // the percentage warnings crossed
    bool final_minute_due = false;
    bool ten_seconds_due = false;
    bool player_check_due = false;
    bool complete = false;
    // The server went away: the session is closed and these are its end's notes.
    std::optional<EndNotes> vanished;
};

// Steady time, so a change of the system clock neither shortens nor stretches the countdown.
// `loop_start` stays fixed, while `last_player_check` moves on with each successful count.
struct CountdownClock {
    std::chrono::steady_clock::time_point loop_start;
    std::chrono::steady_clock::time_point last_player_check;
};

// Moves the session's remaining time on (unless an early end forced it to zero), pushes its
// progress and tells what is due; a server no longer running closes the session.
Result<TickFindings> advance_countdown(Countdown& c, const CountdownClock& clock,
                                       const std::set<std::int32_t>& announced) {
    TickFindings f;
    // Held until the return, through the process lookup and the progress event, so that all
    // findings of a tick describe one state of the session.
    auto g = c.sessions->lock_sessions();
    if (!g.ok()) return err(g.take_error());
    auto* s = find_session(**g, c.session_id);
    // An error, unlike in the exit watch: a session removed during the countdown ends the task
    // here, before anything is sent to the server.
    if (!s) return err("Session not found");
    // Comes before the clock is read, so a server that is gone wins over any warning due in the
    // same tick. All other findings then keep their defaults.
    if (!c.peers.find_server_pid(s->tracking_id)) {
        s->shutdown_status = ShutdownStatus::Completed;
        s->is_active = false;
        s->messages_sent.push_back("Server appears offline - shutdown complete");
        EndNotes notes;
        notes.check_for_updates = s->check_for_updates;
        if (s->restart_on_complete) notes.restart_profile = s->profile_uuid;
        emit_progress(c.app,
                      make_shutdown_progress(*s, "Server appears offline - shutdown complete", 100.0f));
        f.vanished = notes;
        return f;
    }
    // The value of the tick before, read before it is overwritten. The tests below look for a
    // crossing between `prev` and `rem`, so a late tick that skips the exact second still finds
    // the warning due.
    const std::uint64_t prev = s->remaining_seconds;
    // Without this test the next tick would compute the time from the clock again and undo the
    // early end. After `check_players` set the time to zero, `prev` is 0 too, so no more warnings
    // fall due and the countdown is simply complete.
    if (!s->force_immediate_shutdown) {
        // Measured from the start instead of counted down by one, so time spent on broadcasts does
        // not lengthen the countdown. At 12.7 seconds into a total of 600 the elapsed time is 12
        // and 588 remain.
        auto elapsed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(c.timing.clock.steady() - clock.loop_start)
                .count());
        // The comparison protects the unsigned subtraction, which would wrap to a huge number once
        // the elapsed time passes the total.
        s->remaining_seconds = s->total_duration_seconds > elapsed ? s->total_duration_seconds - elapsed : 0;
    }
    const auto rem = s->remaining_seconds;
    emit_progress(c.app, make_shutdown_progress(*s));
    for (auto p : c.settings.warning_percentages) {
        if (announced.count(p)) continue;
        auto threshold = percentage_threshold(p, s->total_duration_seconds);
        // With a total of 600 and 50% the threshold is 300, so going from 301 to 300 makes it due.
        // A share of 100% is not crossed when the time starts at the total; the initial warning
        // has covered that moment.
        if (prev > threshold && rem <= threshold) f.due.push_back(p);
    }
    // Strictly more than 60 before: a countdown that starts at exactly 60 seconds gets its initial
    // warning and not this one as well.
    f.final_minute_due = prev > 60 && rem <= 60;
    f.ten_seconds_due = prev > 10 && rem <= 10;
    f.player_check_due =
        s->players_checked && c.timing.clock.steady() - clock.last_player_check >= kPlayerCheckInterval;
    // Also true on the tick after an early end, which is how an empty server reaches the shutdown
    // phase.
    f.complete = rem == 0;
    return f;
}

// The scheduled commands tied to this point of the countdown. false when the session is gone.
[[nodiscard]] awaitable<Result<bool>> run_progress_commands(Countdown& c) {
    std::string tracked_profile;
    float tracked_progress = 0.0f;
    {
        auto g = c.sessions->lock_sessions();
        if (!g.ok()) co_return err(g.take_error());
        auto* s = find_session(**g, c.session_id);
        // The session can be removed between the tick's findings and this second lock, hence the
        // separate answer.
        if (!s) co_return false;
        tracked_profile = s->profile_uuid;
        tracked_progress = shutdown_progress_percentage(*s);
    }
    // The hook may be unset, in which case the tick goes on without it. Profile and progress were
    // copied above so that it runs without the session lock. Its last argument is true only for
    // the early end in `check_players`.
    if (c.peers.shutdown_progress) {
        auto handled =
            co_await c.peers.shutdown_progress(c.app, tracked_profile, c.session_id, tracked_progress, false);
        // Failed commands are logged and the countdown goes on.
        if (!handled.ok())
            VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog,
                         "[SERVER][SHUTDOWN] Failed to handle shutdown progress commands: {}",
                         handled.error());
    }
    co_return true;
}

[[nodiscard]] awaitable<Status> send_due_warnings(Countdown& c, const TickFindings& f,
                                                  std::set<std::int32_t>& announced) {
    // Several shares crossed in one late tick are each sent, all with the time really left.
    for (auto p : f.due) {
        auto sent = co_await send_warning(c, c.settings.warning_message, std::to_string(p) + "%");
        if (!sent.ok()) co_return sent;
        // Added after the warning went through, so that later ticks skip this share.
        announced.insert(p);
    }
    if (f.final_minute_due) co_return co_await send_warning(c, c.settings.final_minute_message, "1 MINUTE");
    if (f.ten_seconds_due) co_return co_await send_warning(c, c.settings.shutdown_now_message, "10 SECONDS");
    co_return Status{};
}

// Counts the players; an empty server ends the countdown early, the commands meant for that first.
[[nodiscard]] awaitable<Status> check_players(Countdown& c, CountdownClock& clock) {
    VAM_LOG_DEBUG(kServerManagementGracefulShutdownCommonLog, "[SERVER][SHUTDOWN] Checking player count");
    auto count = co_await count_players(c);
    if (!count.ok()) {
        print_out("Failed to check player count: " + count.error());
        VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog,
                     "[SERVER][SHUTDOWN] Failed to check player count: {}", count.error());
        // A failed count is not an empty server, so the countdown goes on. `last_player_check` is
        // left alone, which makes the check due again on the next tick instead of 30 seconds
        // later.
        co_return Status{};
    }
    const std::uint32_t n = *count;
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog, "[SERVER][SHUTDOWN] Player count: {}", n);
    // Taken after the answer arrived, so the next check is due 30 seconds from here.
    clock.last_player_check = c.timing.clock.steady();
    std::optional<std::pair<std::string, float>> early;
    {
        auto g = c.sessions->lock_sessions();
        if (!g.ok()) co_return err(g.take_error());
        auto* s = find_session(**g, c.session_id);
        // With 11 seconds left an empty server still ends the countdown early; with 10 it runs out
        // by itself. The values are copied because the commands below are awaited without the
        // lock.
        if (s && n == 0 && s->players_checked && s->remaining_seconds >= 11)
            early.emplace(s->profile_uuid, shutdown_progress_percentage(*s));
    }
    if (early && c.peers.shutdown_progress) {
        VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                     "[SERVER][SHUTDOWN] Executing shutdown commands before early termination");
        // Awaited before the time is set to zero, so these commands are done before the shutdown
        // phase can begin.
        auto handled =
            co_await c.peers.shutdown_progress(c.app, early->first, c.session_id, early->second, true);
        if (!handled.ok())
            VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog,
                         "[SERVER][SHUTDOWN] Failed to handle early shutdown commands: {}", handled.error());
    }
    // Locked and tested a second time, because the session may have been removed or changed while
    // the commands ran. The count of players is recorded whatever it is.
    auto g = c.sessions->lock_sessions();
    if (!g.ok()) co_return err(g.take_error());
    if (auto* s = find_session(**g, c.session_id)) {
        s->last_player_count = n;
        if (n == 0 && s->players_checked && s->remaining_seconds >= 11) {
            print_out("No players online - triggering immediate shutdown");
            VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                         "[SERVER][SHUTDOWN] No players online - triggering immediate shutdown");
            s->messages_sent.push_back("No players online - triggering immediate shutdown");
            s->remaining_seconds = 0;
            // Zero and flag belong together: zero completes the countdown, and the flag keeps the
            // next tick from computing the time again. This tick's findings are already fixed, so
            // the shutdown phase starts one tick later.
            s->force_immediate_shutdown = true;
        }
    }
    co_return Status{};
}

// The first warning, with the countdown's whole length.
[[nodiscard]] awaitable<Status> send_initial_warning(Countdown& c, std::uint64_t total,
                                                     const std::optional<std::string>& reason) {
    // Uses the length and reason handed in instead of `warning_inputs`, so it shows the full time
    // even if the session has already moved on.
    auto initial =
        format_shutdown_message(c.settings.warning_message, total, reason, c.labels, c.settings.reason_label);
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] Sending initial warning message ({} seconds): {}", total, initial);
    (void)co_await c.peers.broadcast_to_players(c.install_path, c.profile_uuid, initial, c.db_manager);
    co_return append_message(c, initial);
}

// One tick a second until the session ends: the time moved on, the scheduled commands, the
// warnings and the player check, then the shutdown phase once the time is up.
[[nodiscard]] awaitable<Status> count_down(Countdown& c) {
    // Started after the initial warning was sent, so the time that broadcast took does not count
    // against the countdown.
    CountdownClock clock{c.timing.clock.steady(), c.timing.clock.steady()};
    std::set<std::int32_t> announced;
    while (true) {
        co_await c.timing.sleep(kTick);
        auto found = advance_countdown(c, clock, announced);
        if (!found.ok()) co_return err(found.take_error());
        // Before commands and warnings, since there is no running server left to receive them.
        if (found->vanished) co_return co_await vanished_end(c, *found->vanished);
        // The scheduled commands of this point come before its warnings.
        auto still_there = co_await run_progress_commands(c);
        if (!still_there.ok()) co_return err(still_there.take_error());
        // Not a way to keep going: the next `advance_countdown` finds no session and ends the task
        // with its error.
        if (!*still_there) continue;
        if (auto sent = co_await send_due_warnings(c, *found, announced); !sent.ok()) co_return sent;
        if (found->player_check_due)
            if (auto checked = co_await check_players(c, clock); !checked.ok()) co_return checked;
        // Comes last, so commands and warnings due on the final tick still go out before the save
        // and exit.
        if (found->complete) co_return co_await final_phase(c);
    }
}

}  // namespace

[[nodiscard]] awaitable<Status> run_shutdown_countdown(std::string session_id, std::string install_path,
                                                       database::ServerShutdownSettings settings,
                                                       ipc::AppHandle app) {
    std::optional<std::string> initial_reason;
    auto opened = open_countdown(std::move(session_id), std::move(install_path), std::move(settings), app,
                                 initial_reason);
    if (!opened.ok()) co_return err(opened.take_error());
    // Lives in this coroutine until the whole shutdown has ended, restart included. The inner
    // coroutines take it by reference and depend on that.
    Countdown c = std::move(*opened);
    // A countdown of a negative length would never end; it counts as none.
    const std::uint64_t initial_total =
        c.settings.timer_minutes > 0 ? static_cast<std::uint64_t>(c.settings.timer_minutes) * 60 : 0;
    // Fails when the session lock does; a broadcast that did not get through does not stop the
    // countdown.
    if (auto s = co_await send_initial_warning(c, initial_total, initial_reason); !s.ok()) co_return s;
    VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                 "[SERVER][SHUTDOWN] Countdown loop started - Duration: {} seconds", initial_total);
    co_return co_await count_down(c);
}

// Takes its own copies and gets peers and timing from the app, so it does not depend on the
// session still being there.
[[nodiscard]] awaitable<void> restart_after_graceful_shutdown(ipc::AppHandle app, std::string profile_uuid,
                                                              std::string tracking_id,
                                                              GracefulRestartVariant variant) {
    auto peers = shutdown_peers(app);
    auto timing = shutdown_timing(app);
    print_out(variant == GracefulRestartVariant::AfterForcedTermination
                  ? "Auto-restarting server after shutdown (timeout) for profile: " + profile_uuid
                  : "Auto-restarting server after graceful shutdown for profile: " + profile_uuid);
    // The marker is set before the wait for Offline begins. A missing marker manager or a failed
    // write does not stop the restart, and a server that vanished by itself gets no marker.
    if (variant != GracefulRestartVariant::Vanished) {
        if (auto markers = app.state->try_get<MarkerManager>()) {
            auto added = markers->add_pending_restart(profile_uuid);
            if (added.ok())
                VAM_LOG_INFO(kServerManagementGracefulShutdownCommonLog,
                             "[SERVER][SHUTDOWN] Set pending restart marker for profile: {}", profile_uuid);
            else
                VAM_LOG_WARN(kServerManagementGracefulShutdownCommonLog,
                             "[SERVER][SHUTDOWN] Failed to set pending restart marker: {}", added.error());
        }
    }
    print_out("Waiting for status monitoring to detect Offline status...");
    for (int reads = 1;; ++reads) {
        auto statuses = peers.get_all_statuses(app);
        auto it = statuses.find(tracking_id);
        // A tracking id that is not in the list counts as not yet Offline, so the wait goes on.
        if (it != statuses.end() && it->second == ServerStatus::Offline) {
            print_out("Status confirmed as Offline - waiting 2 seconds for alerts to propagate");
            co_await timing.sleep(std::chrono::seconds(2));
            break;
        }
        // Twenty reads with 19 pauses of half a second make about 9.5 seconds. After that the
        // restart goes ahead without the confirmed status.
        if (reads >= 20) {
            print_out("Warning: Status didn't update to Offline within 10 seconds, proceeding anyway");
            break;
        }
        co_await timing.sleep(std::chrono::milliseconds(500));
    }
    // Told before the start itself, so the new run is already announced by the time the server
    // comes up.
    peers.mark_server_started(app, profile_uuid);
    auto started = co_await peers.start_server(app, profile_uuid);
    // There is no result to return: the failure is printed and sent as an event, and the shutdown
    // before it still counts as finished.
    if (!started.ok()) {
        print_err("Failed to auto-restart server for profile " + profile_uuid + ": " + started.error());
        (void)ipc::emit::restart_failed(app, profile_uuid);
    }
}

}  // namespace vam::commands::server_management
