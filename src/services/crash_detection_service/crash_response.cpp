// What a health check does after its decision: the crash response (mark, de-duplication, record,
// alert with the crash-stack text, archive, kill and restart within the limit per window) and the
// offline-restart fallback for a server that went away without a sign of a crash.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "database/db_conn.hpp"
#include "database/sqlite.hpp"
#include "runtime/runtime.hpp"
#include "services/alert_service.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"
#include "utils/crashstack_file.hpp"

namespace vam {

namespace {

namespace fs = std::filesystem;

// Compared with whole elapsed seconds: a termination 119 s after the last noted crash is a repeat,
// one at 120 s is a new crash.
constexpr std::int64_t kDuplicateSecs = 120;
// Tries of a kept event after its first write. At the default pause of 5 s they span at least 120
// × 5 s = 10 minutes; after that the event is given up with an error line.
constexpr int kBusyRetries = 120;

// A file that is not a regular one or cannot be read costs the alert its contents, never the alert.
std::optional<std::string> read_crashstack_text(const fs::path& p) {
    auto head = utils::read_crashstack_head(p);
    if (!head.ok()) return std::nullopt;
    std::string text = decode_text_file(head->bytes);
    // The note is added after decoding because the file's bytes may be UTF-16, where plain
    // characters appended to the raw bytes would come out garbled.
    if (head->truncated) text += utils::kCrashstackTruncatedNote;
    return text;
}

// A hang of the same process, or a termination less than two minutes after the last crash, was
// answered already.
bool is_duplicate_crash(CrashType type, const CrashMonitorEntry& entry, std::optional<std::uint32_t> pid,
                        CrashMonitorEntry::Instant t) {
    // `entry` is the copy handed to the response, so this is the time of an earlier crash, not the
    // one being judged. Without one there is nothing to repeat.
    if (!entry.crash_detected_at) return false;
    // No time limit applies here: a process that stays hung is answered once, however long it
    // hangs. Both pids must be known, so a hang without a pid counts as new.
    const bool same_hang = type == CrashType::Hung && entry.hung_pid && pid && *entry.hung_pid == *pid;
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(t - *entry.crash_detected_at).count();
    // The earlier crash may be of any kind, so a hung process that vanishes within two minutes of
    // its hang being noted raises no second alert. The lower bound leaves out a crash time that
    // lies a second or more after `t`.
    const bool recent_termination = type != CrashType::Hung && since >= 0 && since < kDuplicateSecs;
    return same_hang || recent_termination;
}

}  // namespace

// One crash event to be written.
struct CrashDetectionService::CrashRow {
    std::string profile_uuid, tracking_id, crash_type;
    std::optional<std::string> crashstack_file;
    // Set from the limiter's answer before any restart is tried: true means a restart was allowed,
    // not that it succeeded, and a wipe can still skip it. `restart_attempt` stays 0 when none was
    // allowed.
    bool auto_restarted = false;
    std::int32_t restart_attempt = 0;
};

// Another process holding the database past the busy timeout must not cost the record of a crash:
// the event is kept and written again, away from the crash response, until the database is free.
awaitable<void> CrashDetectionService::record_crash_event(CrashRow row, std::string what) {
    // Without a registered database the event is dropped silently and the rest of the response
    // goes on.
    auto db = registered<DbConn>();
    if (!db) co_return;
    // The error text, empty when written.
    auto write_crash_row = [](std::shared_ptr<DbConn> conn, CrashRow r) -> awaitable<std::string> {
        // The row is taken by value and moved into the database work, so each try owns its data.
        // The lambda captures nothing, which lets the retry task below carry a copy of it.
        return with_db(
            std::move(conn),
            [r = std::move(r)](database::Connection& c) -> std::string {
                auto written =
                    database::insert_crash_event(c, r.profile_uuid, r.tracking_id, r.crash_type,
                                                 r.crashstack_file, r.auto_restarted, r.restart_attempt);
                return written.ok() ? std::string() : written.error();
            },
            [](const std::string& cause) { return "Failed to acquire database lock: " + cause; });
    };
    auto failure = co_await write_crash_row(db, row);
    if (failure.empty()) co_return;
    // A retry helps only against a busy database; another error would probably come back each
    // time, so it is reported once and the event dropped.
    if (!database::is_busy_error(failure)) {
        err("Failed to record " + what + ": " + failure);
        co_return;
    }
    // This line must come before the spawn, which moves `what` and `row` away.
    err("Database busy, the " + what + " is kept and written once it is free: " + failure);
    // The task holds the shared state rather than `this`, so it can outlive this copy of the
    // service; that is why it prints through `shared->options` and not through `out` and `err`.
    // The caller returns at once and the crash response is not held up.
    spawn(
        [shared = shared_, db, write_crash_row, row = std::move(row),
         what = std::move(what)]() -> awaitable<void> {
            for (int attempt = 1; attempt <= kBusyRetries; ++attempt) {
                // The pause comes first because a write has just failed as busy.
                co_await sleep_for(shared->options.busy_retry_pause);
                auto again = co_await write_crash_row(db, row);
                if (again.empty()) {
                    shared->options.out("[CRASH DETECTION] Recorded the kept " + what +
                                        " after the database was busy");
                    co_return;
                }
                // An error that stops being a busy one during the retries ends them early.
                if (!database::is_busy_error(again)) {
                    shared->options.err("Failed to record " + what + ": " + again);
                    co_return;
                }
            }
            shared->options.err("Failed to record " + what + ": the database stayed busy");
        },
        "crash event retry");
}

// The watched entry keeps the crash's time (a hang its process, with the heartbeat timeouts counted
// afresh), and a hung server's heartbeat is no longer followed.
void CrashDetectionService::note_crash(CrashType type, const std::string& profile_uuid,
                                       std::optional<std::uint32_t> pid, Instant t) {
    {
        // The change goes to the live record, not to the copy the response works on. The inner
        // block frees the list's lock before the heartbeat tracker is called.
        std::lock_guard l(shared_->m);
        if (auto it = shared_->monitored_servers.find(profile_uuid); it != shared_->monitored_servers.end()) {
            it->second.crash_detected_at = t;
            // A termination leaves the timeout count and the hung pid as they were. For a hang,
            // the pid stored here is what lets `is_duplicate_crash` recognise the same process at
            // the next check.
            if (type == CrashType::Hung) {
                it->second.heartbeat_timeouts = 0;
                it->second.hung_pid = pid;
            }
        }
    }
    if (type == CrashType::Hung) end_heartbeat_tracking(tracker(), profile_uuid);
}

// The number of the restart attempt the limiter allows; none when it allows no restart.
std::optional<std::int32_t> CrashDetectionService::allowed_restart_attempt(
    CrashType type, const CrashMonitorEntry& entry, const CrashDetectionSettings& settings, Instant t) const {
    const bool allowed = should_auto_restart(entry.restart_attempts, settings, type, t);
    // Counted with the same attempts and the same `t` as the decision above, so the logged figures
    // match it.
    const auto recent =
        count_recent_restart_attempts(entry.restart_attempts, t, settings.restart_window_minutes);
    out(std::string("[CRASH DETECTION] Should auto-restart: ") + (allowed ? "true" : "false") +
        " (auto_restart_enabled: " + (settings.auto_restart_enabled ? "true" : "false") +
        ", recent attempts: " + std::to_string(recent) + "/" + std::to_string(settings.max_restart_attempts) +
        ")");
    if (!allowed) return std::nullopt;
    // The attempt about to be made is not in the list yet, hence the 1: with a limit of 3 and two
    // recent attempts the result is 3, shown as "3/3". With three recent attempts the limiter has
    // already returned none.
    return static_cast<std::int32_t>(recent) + 1;
}

// The crash alert to the profile's webhook, when one is set, with the crash-stack's text.
awaitable<void> CrashDetectionService::send_crash_alert(const std::string& display,
                                                        const HealthSample& sample,
                                                        const CrashMonitorEntry& entry,
                                                        const CrashDetectionSettings& settings,
                                                        std::optional<std::int32_t> attempt) {
    // An unset address and an empty one both mean that no alert is wanted.
    if (!settings.discord_webhook_url || settings.discord_webhook_url->empty()) co_return;
    const std::string& name = entry.profile_name;
    std::string description =
        "**Server:** " + name + "\n**Crash Type:** " + display + "\n**Time:** " + alert_local_timestamp();
    if (sample.crashstack_file) {
        description += "\n**Crash File:** `" + *sample.crashstack_file + "`";
        // The sample holds only the file's bare name. The text has to be read from here before
        // `archive_crash_file` moves the file away.
        const fs::path logs = fs::path(entry.install_path) / "ShooterGame" / "Saved" / "Logs";
        auto text =
            co_await blocking([p = logs / *sample.crashstack_file] { return read_crashstack_text(p); });
        if (text)
            description += "\n**Crashstack Contents:**\n```\n" + crashstack_alert_contents(*text) + "\n```";
        else
            description += "\n*(Could not read crashstack file contents)*";
    }
    // The alert goes out before the restart, so "Yes" announces an allowed attempt and says
    // nothing of its outcome.
    if (attempt)
        description += "\n**Auto-Restart:** Yes (Attempt " + std::to_string(*attempt) + "/" +
                       std::to_string(settings.max_restart_attempts) + ")";
    else
        description += "\n**Auto-Restart:** No (manual intervention required)";
    // The mentions are passed as the message's content because Discord notifies people for
    // mentions there, not for those inside an embed.
    auto sent =
        co_await send_webhook(*settings.discord_webhook_url, crash_alert_mentions(settings),
                              "🚨 Server Crash Detected: " + name, std::move(description), "server_crash");
    // A failed alert is only logged; archiving and the restart still follow.
    if (!sent.ok()) err("Failed to send crash notification webhook: " + sent.error());
}

// Must run after the alert has read the file. A failed move is logged and does not stop the
// restart.
awaitable<void> CrashDetectionService::archive_crash_file(const std::string& install_path,
                                                          const std::string& file_name) {
    auto archived = co_await archive_crashstack(install_path, file_name);
    if (archived.ok())
        out("[CRASH DETECTION] Archived crashstack file: " + file_name);
    else
        err("[CRASH DETECTION] Failed to archive crashstack file: " + archived.error());
}

// A process that is still there (a hang, or a crash-stack written by a process that lives on) is
// killed and the server set Offline before the restart.
awaitable<void> CrashDetectionService::kill_before_restart(const CrashMonitorEntry& entry,
                                                           const std::string& display) {
    const std::string& name = entry.profile_name;
    out("[CRASH DETECTION] Process still running after " + display + " for " + name +
        ", killing before restart");
    auto killed = co_await kill_server_processes(entry.tracking_id, name);
    // A failed kill does not end the response: the status is still set to Offline and the restart
    // is still tried.
    if (!killed.ok()) err("[CRASH DETECTION] Failed to kill process for " + name + ": " + killed.error());
    if (auto status = registered<ServerStatusService>()) {
        auto offline = status->update_status(entry.tracking_id, ServerStatus::Offline);
        if (!offline.ok())
            err("[CRASH DETECTION] Failed to update status to Offline after pre-restart kill: " +
                offline.error());
    }
    co_await sleep_for(shared_->options.restart_pause);
}

// The restart the limiter allowed, unless a wipe of the server is under way.
awaitable<void> CrashDetectionService::restart_after_crash(CrashType type, const HealthSample& sample,
                                                           const CrashMonitorEntry& entry,
                                                           const CrashDetectionSettings& settings,
                                                           std::int32_t attempt, const std::string& display) {
    const std::string& name = entry.profile_name;
    // Tested before the attempt is noted, so a restart skipped for a wipe uses up none of the
    // allowance.
    if (MarkerManager::is_marked(marker_manager_.wipe_active, entry.profile_uuid)) {
        out("[CRASH DETECTION] Wipe in progress for " + name + ", skipping auto-restart");
        co_return;
    }
    out("Auto-restarting " + name + " after crash (attempt " + std::to_string(attempt) + ")");
    // Noted before the kill and the start, so an attempt that fails counts too; otherwise a server
    // that cannot start would be restarted without limit.
    note_restart_attempt(entry.profile_uuid, settings.restart_window_minutes);
    // After a plain termination, or a crash-stack whose process was already gone when sampled,
    // there is nothing to kill and the start follows directly.
    if (type == CrashType::Hung || (type == CrashType::TerminatedWithCrashstack && sample.process_running))
        co_await kill_before_restart(entry, display);
    auto restarted = co_await restart_crashed_server(entry.tracking_id, name);
    if (!restarted.ok()) err("Failed to restart server " + name + " after crash: " + restarted.error());
}

// Runs the whole answer to one crash in a fixed order. The arguments are taken by value so that
// they live in the coroutine across its suspensions; the awaited helpers may therefore take them
// by reference.
awaitable<void> CrashDetectionService::respond_to_crash(CrashType type, HealthSample sample,
                                                        CrashMonitorEntry entry,
                                                        CrashDetectionSettings settings,
                                                        std::optional<std::uint32_t> pid) {
    const std::string& name = entry.profile_name;
    const std::string display(crash_type_display(type));
    out("🚨 CRASH DETECTED for " + name + ": " + display);
    // Set before the duplicate test, so a repeated crash renews the marker as well. A failure here
    // is only logged.
    if (auto marked = marker_manager_.mark_crash_detected(entry.profile_uuid); !marked.ok())
        err("Failed to mark crash detected in markers: " + marked.error());

    // One reading of the clock serves the duplicate test, the noted crash time and the limiter.
    const auto t = now();
    if (is_duplicate_crash(type, entry, pid, t)) {
        out("Crash already detected for " + name + ", skipping duplicate alert");
        co_return;
    }
    // Comes before the first `co_await`, so the crash is in the live record before the database or
    // the webhook can take any time.
    note_crash(type, entry.profile_uuid, pid, t);
    const std::optional<std::int32_t> attempt = allowed_restart_attempt(type, entry, settings, t);
    // Written ahead of the alert and the restart, so neither can cost the event its first write.
    co_await record_crash_event(
        CrashRow{entry.profile_uuid, entry.tracking_id, std::string(crash_type_column(type)),
                 sample.crashstack_file, attempt.has_value(), attempt.value_or(0)},
        "crash event");
    co_await send_crash_alert(display, sample, entry, settings, attempt);
    if (sample.crashstack_file) co_await archive_crash_file(entry.install_path, *sample.crashstack_file);
    if (!attempt) {
        out("Auto-restart disabled or max attempts reached for " + name);
        co_return;
    }
    co_await restart_after_crash(type, sample, entry, settings, *attempt, display);
}

// Each test below can call the restart off with a line saying why; the event, the alert and the
// start come after all of them have passed.
awaitable<void> CrashDetectionService::check_offline_restart(HealthSample sample, CrashMonitorEntry entry,
                                                             CrashDetectionSettings settings) {
    if (!settings.offline_restart_enabled) co_return;
    const std::string& name = entry.profile_name;
    auto status_service = registered<ServerStatusService>();
    // The status is read afresh here. With no status service or no known status the check goes on
    // as if the server were offline.
    const auto status = status_service ? status_service->get_status(entry.tracking_id) : std::nullopt;
    if (status && *status != ServerStatus::Offline) {
        out("[OFFLINE RESTART] Server " + name + " has status " + std::string(enum_name(*status)) +
            ", skipping offline restart");
        co_return;
    }
    if (sample.process_running) {
        out("[OFFLINE RESTART] Server " + name + " process is running, skipping offline restart");
        co_return;
    }
    const auto t = now();
    // A negative grace period never ends once a start is known, while a server without a known
    // start has none. With 300 s, a start 299 s ago still skips the restart and one 300 s ago does
    // not.
    if (entry.started_at && (settings.grace_period_secs < 0 ||
                             std::chrono::duration_cast<std::chrono::seconds>(t - *entry.started_at).count() <
                                 settings.grace_period_secs)) {
        out("[OFFLINE RESTART] Server " + name + " is within grace period, skipping offline restart");
        co_return;
    }
    if (sample.graceful_exit) {
        out("[OFFLINE RESTART] Server " + name + " shutdown gracefully, skipping offline restart");
        co_return;
    }
    if (entry.user_shutdown_at) {
        out("[OFFLINE RESTART] User initiated shutdown for " + name + ", skipping offline restart");
        co_return;
    }
    // Judged as a plain termination against the same list of attempts as crash restarts, so both
    // kinds draw on one allowance per window.
    if (!should_auto_restart(entry.restart_attempts, settings, CrashType::Terminated, t)) {
        out("[OFFLINE RESTART] Max restart attempts reached for " + name + ", skipping offline restart");
        co_return;
    }
    if (MarkerManager::is_marked(marker_manager_.wipe_active, entry.profile_uuid)) {
        out("[OFFLINE RESTART] Wipe in progress for " + name + ", skipping offline restart");
        co_return;
    }
    out("[OFFLINE RESTART] Server " + name + " detected offline, triggering restart");
    const auto attempt = static_cast<std::int32_t>(count_recent_restart_attempts(
                             entry.restart_attempts, t, settings.restart_window_minutes)) +
                         1;

    // "offline" is a value of its own beside those of `crash_type_column`. No crash time is noted
    // on this path, so a later termination is not taken for a repeat of it.
    co_await record_crash_event(
        CrashRow{entry.profile_uuid, entry.tracking_id, "offline", std::nullopt, true, attempt},
        "offline restart event");
    // Counted before the alert and the start, so a start that fails still uses up an attempt.
    note_restart_attempt(entry.profile_uuid, settings.restart_window_minutes);

    if (settings.discord_webhook_url && !settings.discord_webhook_url->empty()) {
        std::string description = "**Server:** " + name + "\n**Detection:** Offline (fallback)\n**Time:** " +
                                  alert_local_timestamp() + "\n**Auto-Restart:** Yes (Attempt " +
                                  std::to_string(attempt) + "/" +
                                  std::to_string(settings.max_restart_attempts) + ")";
        auto sent = co_await send_webhook(*settings.discord_webhook_url, crash_alert_mentions(settings),
                                          "🔌 Server Offline Restart: " + name, std::move(description),
                                          "server_offline");
        if (!sent.ok()) err("Failed to send offline restart notification webhook: " + sent.error());
    }
    // No kill comes first, since the sample showed no running process. A failure is logged and not
    // retried here.
    auto restarted = co_await restart_crashed_server(entry.tracking_id, name);
    if (!restarted.ok())
        err("Failed to restart server " + name + " after offline detection: " + restarted.error());
}

}  // namespace vam
