/*
 * Watches game servers that have crash detection turned on and starts a health check for those
 * that are due. A periodic pass reads the watched settings rows, lets the database go, reads the
 * process table, and brings one in-memory record per profile up to date. Rows that get past the
 * interval, grace period and status filters have their check spawned as a separate task, one at a
 * time per server. Starts, launches and user shutdowns are reported into the same records from
 * outside the pass. Copies of the service share one state, whose records are read and changed
 * under its mutex m. A running counter numbers table readings and marked starts, so that an older
 * observation never overrides a newer one.
 */
#include "services/crash_detection_service.hpp"

#include <unordered_map>

#include "database/db_conn.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "platform/server_process.hpp"
#include "runtime/periodic.hpp"
#include "services/alert_service.hpp"
#include "services/server_control.hpp"
#include "services/server_status_service.hpp"
#include "utils/console.hpp"
#include "utils/console_lines.hpp"
#include "utils/process_match.hpp"
#include "utils/rcon_text.hpp"

namespace vam {

namespace {

constexpr const char* kTraceModule = "services::crash_detection_service";

// Seconds of a duration, the fraction dropped.
std::int64_t whole_secs(std::chrono::steady_clock::duration d) {
    // With the fraction dropped, a limit is met only once it has fully passed: 299.9 s counts as
    // 299, so a grace period of 300 s is still open.
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// Seconds between two passes, to the nearest: a pass that wakes a little earlier on its grid than
// the one before it still finds a whole interval.
std::int64_t secs_between_passes(std::chrono::steady_clock::duration d) {
    // An interval of 10 s is met by a pass 9.98 s after the last check, since that rounds to 10.
    // Truncating would give 9 and put the check off to the following pass.
    return std::chrono::round<std::chrono::seconds>(d).count();
}

std::string status_debug(const std::optional<ServerStatus>& s) {
    if (!s) return "None";
    return "Some(" + std::string(enum_name(*s)) + ")";
}

}  // namespace

CrashDetectionService::CrashDetectionService(MarkerManager markers)
    : CrashDetectionService(ipc::AppHandle{}, std::move(markers)) {}

// Options that the caller left empty get the real console, process table, kill and webhook
// functions. Filled ones stay, so each can be replaced on its own. After this the hooks are called
// without testing them for empty.
CrashDetectionService::CrashDetectionService(ipc::AppHandle app, MarkerManager markers,
                                             CrashDetectionOptions options)
    : marker_manager_(std::move(markers)) {
    shared_->app = std::move(app);
    shared_->options = std::move(options);
    auto& o = shared_->options;
    if (!o.out) o.out = [](std::string_view l) { utils::print_out(l); };
    if (!o.err) o.err = [](std::string_view l) { utils::print_err(l); };
    if (!o.processes) o.processes = platform::system_processes();
    if (!o.kill_process)
        o.kill_process = [](std::uint32_t pid) { return platform::force_kill_process(pid) == 0; };
    if (!o.send_webhook)
        o.send_webhook = [](std::string url, std::string content, std::string title, std::string description,
                            std::string event_type) -> awaitable<Status> {
            // A fresh client per message, with the usual bounds.
            WebhookClient client;
            // The inner co_await keeps the client, a local of this coroutine, alive until the
            // message is done. Returning the inner awaitable directly would destroy the client
            // first.
            co_return co_await send_discord_webhook_simple(client, std::move(url), std::move(content),
                                                           std::move(title), std::move(description),
                                                           std::move(event_type));
        };
}

void CrashDetectionService::out(std::string_view line) const {
    shared_->options.out(line);
}
void CrashDetectionService::err(std::string_view line) const {
    shared_->options.err(line);
}

// Prefers the registered tracker and looks it up on each call, so one registered later takes over.
// The fallback is made once, under the lock, and kept in the shared state, so that copies of the
// service count heartbeats in the same place.
HeartbeatTracker& CrashDetectionService::tracker() const {
    if (auto t = registered<HeartbeatTracker>()) return *t;
    std::lock_guard l(shared_->m);
    if (!shared_->own_tracker) shared_->own_tracker = std::make_shared<HeartbeatTracker>();
    return *shared_->own_tracker;
}

// Returns false for a profile that is already watched and leaves its record as it was. A new
// record counts its check interval from now, and takes over a launch that was marked before the
// watch began.
bool CrashDetectionService::watch(const std::string& profile_uuid, const std::string& tracking_id,
                                  const std::string& profile_name, const std::string& install_path) {
    CrashMonitorEntry e;
    e.profile_uuid = profile_uuid;
    e.tracking_id = tracking_id;
    e.profile_name = profile_name;
    e.install_path = install_path;
    e.last_check = now();
    std::lock_guard l(shared_->m);
    if (shared_->monitored_servers.count(profile_uuid)) return false;
    adopt_unwatched_start(e);
    shared_->monitored_servers.emplace(profile_uuid, std::move(e));
    return true;
}

// Call with m held. The remembered start moves into the record and is erased, so it is used once.
// Its sequence number comes along unchanged, which lets a table read after the launch count as
// newer and one read before it as older.
void CrashDetectionService::adopt_unwatched_start(CrashMonitorEntry& e) {
    auto s = shared_->unwatched_starts.find(e.profile_uuid);
    if (s == shared_->unwatched_starts.end()) return;
    e.started_at = s->second.at;
    e.seen_pid = s->second.pid;
    e.seen_seq = s->second.seq;
    shared_->unwatched_starts.erase(s);
}

// Hands out a copy made under the lock; later changes to the record do not show in it.
std::optional<CrashMonitorEntry> CrashDetectionService::entry(const std::string& profile_uuid) const {
    std::lock_guard l(shared_->m);
    auto it = shared_->monitored_servers.find(profile_uuid);
    if (it == shared_->monitored_servers.end()) return std::nullopt;
    return it->second;
}

// The callback runs with m held, so it must be short and must not call methods here that take m
// again. Returns false, without calling it, when the profile is not watched.
bool CrashDetectionService::edit_entry(const std::string& profile_uuid,
                                       const std::function<void(CrashMonitorEntry&)>& edit) {
    std::lock_guard l(shared_->m);
    auto it = shared_->monitored_servers.find(profile_uuid);
    if (it == shared_->monitored_servers.end()) return false;
    edit(it->second);
    return true;
}

// Call with m held. Clears what belonged to the previous run, but leaves restart_attempts alone:
// attempts have to add up across restarts to be counted within their window.
void CrashDetectionService::open_grace_period(CrashMonitorEntry& e, Instant t) const {
    e.started_at = t;
    e.crash_detected_at.reset();
    e.health_history.clear();
    e.user_shutdown_at.reset();
    e.heartbeat_timeouts = 0;
    e.hung_pid.reset();
    // A new run begins: whatever process was seen before it ended as this manager meant.
    e.seen_pid.reset();
    // The fresh number makes process tables read before this start older than the record, so a
    // pass already under way cannot put the old run's pid back.
    e.seen_seq = ++shared_->readings;
    out("Marked server as started with grace period: " + e.profile_name + " (" + e.profile_uuid + ")");
}

// For a start whose pid is not known. An unwatched profile gets no record from it, and an earlier
// launch remembered for that profile is dropped as out of date.
void CrashDetectionService::mark_server_started(const std::string& profile_uuid) {
    const auto t = now();
    std::lock_guard l(shared_->m);
    shared_->unwatched_starts.erase(profile_uuid);
    auto it = shared_->monitored_servers.find(profile_uuid);
    if (it == shared_->monitored_servers.end()) return;
    open_grace_period(it->second, t);
}

// For a start whose pid is known. With the pid on record, a process that dies before any pass has
// seen it can still be noticed as gone. For a profile not yet watched the launch is remembered
// until a watch adopts it; a second launch replaces the first.
void CrashDetectionService::mark_server_launched(const std::string& profile_uuid,
                                                 const std::string& tracking_id, std::uint32_t pid) {
    const auto t = now();
    std::lock_guard l(shared_->m);
    auto it = shared_->monitored_servers.find(profile_uuid);
    if (it == shared_->monitored_servers.end()) {
        shared_->unwatched_starts[profile_uuid] = {tracking_id, pid, t, ++shared_->readings};
        return;
    }
    open_grace_period(it->second, t);
    // Must follow open_grace_period, which clears the pid.
    it->second.seen_pid = pid;
    it->second.seen_seq = ++shared_->readings;
}

// Records are keyed by profile, so the tracking id is searched for, and the first match takes the
// mark. An unknown id changes no record.
void CrashDetectionService::mark_user_shutdown(const std::string& tracking_id) {
    const auto t = now();
    std::lock_guard l(shared_->m);
    // A server stopped before its watch began was not seen by the watch: its start no longer counts.
    std::erase_if(shared_->unwatched_starts,
                  [&](const auto& s) { return s.second.tracking_id == tracking_id; });
    for (auto& [uuid, e] : shared_->monitored_servers) {
        if (e.tracking_id != tracking_id) continue;
        e.user_shutdown_at = t;
        out("[CRASH DETECTION] Marked user-initiated shutdown for: " + e.profile_name);
        return;
    }
}

void CrashDetectionService::clear_user_shutdown(const std::string& tracking_id) {
    std::lock_guard l(shared_->m);
    for (auto& [uuid, e] : shared_->monitored_servers) {
        if (e.tracking_id != tracking_id || !e.user_shutdown_at) continue;
        e.user_shutdown_at.reset();
        out("[CRASH DETECTION] Shutdown cancelled, cleared user-initiated shutdown flag for: " +
            e.profile_name);
        return;
    }
}

// The starter works by profile uuid, so the tracking id is looked up in the database first.
// Success means only that the start path accepted the restart, not that the server is up. A failed
// lookup or a missing starter is just returned, while a failure of the starter itself is logged
// here as well. The strings are taken by value because the coroutine can outlive the caller's own.
awaitable<Status> CrashDetectionService::restart_crashed_server(std::string tracking_id,
                                                                std::string profile_name) {
    out("Attempting to restart crashed server: " + profile_name + " (" + tracking_id + ")");
    auto db = registered<DbConn>();
    if (!db) co_return vam::err("Failed to acquire database lock: database connection not registered");
    auto uuid = co_await with_db(
        db,
        [tracking_id](database::Connection& c) {
            return database::find_profile_uuid_by_tracking_id(c, tracking_id);
        },
        [](const std::string& cause) -> Result<std::string> {
            return vam::err("Failed to acquire database lock: " + cause);
        });
    if (!uuid.ok()) co_return vam::err(uuid.take_error());
    auto starter = registered<ServerStarter>();
    if (!starter) co_return vam::err("Failed to restart server: no start path is available");
    auto started = co_await starter->restart_server(*uuid);
    if (!started.ok()) {
        err("Failed to restart server " + profile_name + ": " + started.error());
        co_return vam::err("Failed to restart server: " + started.error());
    }
    out("Successfully initiated restart for server: " + profile_name);
    co_return Status{};
}

// The loop works on its own copy of the service and so does not need the original object to stay
// alive. The stop flag sits in the shared state, where another copy can reach it.
awaitable<void> CrashDetectionService::monitor_loop() {
    auto self = *this;
    auto shared = shared_;
    co_await run_periodically(
        PeriodicSchedule{shared_->options.period, MissedTicks::CatchUp},
        [shared] { return !shared->stopped; }, [self]() mutable { return self.run_monitor_pass(); });
}

awaitable<void> CrashDetectionService::run_monitor_pass() {
    // The intervals count from the passes' starts, so that a check's own time never delays the next.
    const auto pass_at = now();
    // Looked up anew on each pass: without a database this pass does nothing, and a later one
    // picks it up once it is registered.
    auto db = registered<DbConn>();
    if (!db) co_return;
    // One job on the blocking pool: the watched rows with their profiles in one read, the lock let
    // go, then the process table and the records.
    co_await blocking([this, db, pass_at] {
        // The shared buffers are reused from pass to pass. If another pass still holds them, this
        // one works in local buffers rather than wait or overwrite rows in use.
        std::unique_lock kept(shared_->buffers_m, std::try_to_lock);
        PassBuffers own;
        PassBuffers& b = kept.owns_lock() ? shared_->buffers : own;
        b.pass_at = pass_at;
        {
            auto g = db->lock_db([](const std::string& cause) {
                return vam::err("Failed to acquire database lock: " + cause);
            });
            // Here err is the member that logs a line and returns nothing, unlike vam::err, which
            // builds an error result. A failed lock or read thus ends this pass with one line, and
            // the loop goes on.
            if (!g.ok()) return err(g.error());
            auto read = database::read_watched_crash_detection_settings(**g, b.rows);
            if (!read.ok()) return err("Failed to get enabled crash detection settings: " + read.error());
        }
        check_watched_servers(b);
    });
}

// Entries of pids match rows by index. A row without a profile may still have a record from
// earlier with a tracking id; the pid then comes from another row whose profile has that id. If
// row 2 has no profile and its record says "a", and the profile of row 0 has "a", the result is
// pids[0]. Without such a row there is no pid.
std::optional<std::uint32_t> CrashDetectionService::row_pid(const PassBuffers& b, std::size_t i,
                                                            const std::string& tracking_id) {
    // A row with a profile gave its record this tracking id.
    if (b.rows[i].profile) return b.pids[i];
    for (std::size_t j = 0; j < b.rows.size(); ++j)
        if (b.rows[j].profile && b.rows[j].profile->tracking_id == tracking_id) return b.pids[j];
    return std::nullopt;
}

void CrashDetectionService::check_watched_servers(PassBuffers& b) {
    std::uint64_t table_seq = 0;
    {
        std::lock_guard l(shared_->m);
        // Numbered before the table is read, not after. If this pass takes 12 and a launch is
        // marked during the read, the launch takes 13 and counts as newer, so a table that lacks
        // its process proves nothing against it.
        table_seq = ++shared_->readings;
    }
    // Ending here leaves the records and their last_check untouched, so the rows are just as due
    // on the next pass.
    if (!watched_game_processes(b)) return;
    auto status_service = registered<ServerStatusService>();

    for (std::size_t i = 0; i < b.rows.size(); ++i) {
        const auto& row = b.rows[i].settings;
        CrashMonitorEntry* live = watch_row(b, i, table_seq, status_service.get());
        if (!live) continue;
        // A snapshot taken under m, so the filters below can read it without the lock. The live
        // record is touched again only with m held.
        CrashMonitorEntry& e = b.entry;
        const auto pid = row_pid(b, i, e.tracking_id);
        // Seen running, and no process now: it died, perhaps while starting.
        const bool vanished = !pid && e.seen_pid && e.seen_seq < table_seq;

        // The pass's own steps run every few seconds: traces for the log file, not the console.
        const auto elapsed = secs_between_passes(b.pass_at - e.last_check);
        // A negative interval turns checks off and zero allows one on each pass. This test comes
        // before the grace period, so a vanished process waits for its interval too.
        if (row.check_interval_secs < 0 || elapsed < row.check_interval_secs) {
            VAM_LOG_DEBUG(kTraceModule, "[CRASH DETECTION] Skipping {} - check interval not met ({}s / {}s)",
                          e.profile_name, elapsed, row.check_interval_secs);
            continue;
        }
        if (e.started_at) {
            const auto since = whole_secs(now() - *e.started_at);
            // A negative grace period never runs out; only a vanished process gets past it.
            // Without started_at there is no grace period at all.
            if (row.grace_period_secs < 0 || since < row.grace_period_secs) {
                // The grace period spares a starting server the checks that it cannot pass yet; a
                // process that is gone is no start-up state but the common crash (a mod that fails
                // to load, an out-of-memory kill while the map loads).
                if (!vanished) {
                    VAM_LOG_DEBUG(
                        kTraceModule,
                        "[CRASH DETECTION] Server {} is within grace period, skipping crash detection",
                        e.profile_name);
                    continue;
                }
                out("[CRASH DETECTION] Server " + e.profile_name +
                    " process is gone within its grace period, checking it now");
            }
        }
        std::optional<ServerStatus> status;
        if (status_service) status = status_service->get_status(e.tracking_id);
        VAM_LOG_DEBUG(kTraceModule, "[CRASH DETECTION] Server {} status: {}", e.profile_name,
                      status_debug(status));
        // In these states a missing process can be part of the work in hand. An absent status
        // equals none of them, so the check goes ahead without one.
        if (status == ServerStatus::Stopping || status == ServerStatus::Updating ||
            status == ServerStatus::CheckingUpdates || status == ServerStatus::Verifying) {
            VAM_LOG_DEBUG(kTraceModule,
                          "[CRASH DETECTION] Server {} is in {} state, skipping crash detection",
                          e.profile_name, enum_name(*status));
            continue;
        }
        // One check per server at a time: a second one would record, alert and restart twice.
        {
            std::lock_guard l(shared_->m);
            if (live->check_running) {
                b.line.assign("[CRASH DETECTION] Skipping ")
                    .append(e.profile_name)
                    .append(" - previous health check still running");
                out(b.line);
                continue;
            }
            // Tested and set under one lock on the live record, since the snapshot may be out of
            // date. It stays set until finish_check.
            live->check_running = true;
            // Moved on only when a check really starts. A server skipped for its grace period,
            // status or running check is looked at again on the next pass instead of a whole
            // interval later.
            live->last_check = b.pass_at;
        }
        // On a copy of the service that the task owns: the task may outlive this pass and its loop.
        spawn(
            [self = *this, row, e = std::move(e), status, pid, table_seq]() mutable -> awaitable<void> {
                co_await self.check_server_health(std::move(row), std::move(e), status, pid, table_seq);
            },
            "crash detection health check");
    }
}

// Finds or creates the record for row i, refreshes it from the profile and the process table, and
// leaves a copy in b.entry. Returns the live record, or null when there is neither a record nor a
// profile to make one from. A record whose profile is gone keeps its last known names and path.
CrashMonitorEntry* CrashDetectionService::watch_row(PassBuffers& b, std::size_t i, std::uint64_t table_seq,
                                                    ServerStatusService* status_service) {
    const auto& row = b.rows[i].settings;
    const auto& profile = b.rows[i].profile;
    bool fresh = false;
    CrashMonitorEntry* live = nullptr;
    CrashMonitorEntry& e = b.entry;
    {
        std::lock_guard l(shared_->m);
        auto& servers = shared_->monitored_servers;
        if (b.records.size() < b.rows.size()) b.records.resize(b.rows.size(), servers.end());
        auto& it = b.records[i];
        // The position kept for this index may belong to another profile when the rows have
        // changed since, so its key is compared before it is used.
        if (it == servers.end() || it->first != row.profile_uuid) it = servers.find(row.profile_uuid);
        if (it == servers.end()) {
            if (!profile) {
                err("Could not find profile " + row.profile_uuid + " for crash detection");
                return nullptr;
            }
            out("Auto-registering server for crash detection: " + profile->name + " (" + row.profile_uuid +
                ")");
            CrashMonitorEntry entry;
            entry.profile_uuid = row.profile_uuid;
            // Counts as checked now, so a newly registered server waits one interval before its
            // first check.
            entry.last_check = b.pass_at;
            // A start made before the watch began (its settings saved with it) keeps its grace
            // period and its process.
            adopt_unwatched_start(entry);
            // No launch was marked for this server, so the status service is asked below whether
            // it has seen a process.
            fresh = !entry.seen_pid;
            it = servers.emplace(row.profile_uuid, std::move(entry)).first;
        }
        live = &it->second;
        if (profile) {
            live->tracking_id = profile->tracking_id;
            live->profile_name = profile->name;
            live->install_path = profile->install_path;
        }
        // A launch marked after the table was read is newer than what the table shows.
        if (auto pid = row_pid(b, i, live->tracking_id); pid && live->seen_seq < table_seq) {
            // Only a pid that was found is written. When the table shows none, the old pid stays,
            // and that is what lets the caller see that the process vanished.
            live->seen_pid = pid;
            live->seen_seq = table_seq;
        }
        e = *live;
    }
    // A server found running before the watch began: what the status service saw of it counts.
    if (fresh && !e.seen_pid && status_service)
        if (auto seen = status_service->running_pid(e.tracking_id)) {
            // The status service was asked without m held, so a launch may have been marked
            // meanwhile; its pid is then kept.
            std::lock_guard l(shared_->m);
            // Newer than this pass's table: the next pass's tells whether it is still there.
            if (!live->seen_pid) {
                live->seen_pid = seen;
                live->seen_seq = ++shared_->readings;
            }
            // Copied back because the snapshot was taken before this, and the caller judges by the
            // snapshot.
            e.seen_pid = live->seen_pid;
            e.seen_seq = live->seen_seq;
        }
    return live;
}

// Lets the next check of this server start. Until it runs, passes skip the server. The record is
// found again by uuid, and a missing one is ignored.
void CrashDetectionService::finish_check(const std::string& profile_uuid) {
    std::lock_guard l(shared_->m);
    if (auto it = shared_->monitored_servers.find(profile_uuid); it != shared_->monitored_servers.end())
        it->second.check_running = false;
}

// Wraps run_check so that the running flag is cleared afterwards, also when the check throws a
// std::exception, which is logged and goes no further. A caller without a table number gets a new
// one, which makes the pid it passes the latest reading.
awaitable<void> CrashDetectionService::check_server_health(CrashDetectionSettings settings,
                                                           CrashMonitorEntry entry,
                                                           std::optional<ServerStatus> status,
                                                           std::optional<std::uint32_t> pid,
                                                           std::optional<std::uint64_t> table_seq) {
    // Copied first, because entry is moved into run_check and finish_check still needs the id.
    const std::string uuid = entry.profile_uuid;
    if (!table_seq) {
        std::lock_guard l(shared_->m);
        table_seq = ++shared_->readings;
    }
    try {
        co_await run_check(std::move(settings), std::move(entry), status, pid, *table_seq);
    } catch (const std::exception& e) {
        err("[CRASH DETECTION] Health check failed: " + std::string(e.what()));
    }
    finish_check(uuid);
}

void CrashDetectionService::note_restart_attempt(const std::string& profile_uuid,
                                                 std::int32_t window_minutes) {
    const auto t = now();
    std::lock_guard l(shared_->m);
    auto it = shared_->monitored_servers.find(profile_uuid);
    if (it == shared_->monitored_servers.end()) return;
    auto& attempts = it->second.restart_attempts;
    attempts.push_back(t);
    // Widened before multiplying: 40,000,000 minutes is 2,400,000,000 seconds, more than 32 signed
    // bits hold.
    const std::int64_t window = static_cast<std::int64_t>(window_minutes) * 60;
    // With a window of 10 minutes, an attempt 599 s old stays and one 600 s old goes. An age below
    // zero, possible when another attempt took its time later but got the lock first, counts as
    // zero. A window of zero or less drops even the attempt just added.
    std::erase_if(attempts,
                  [&](Instant a) { return std::max<std::int64_t>(0, whole_secs(t - a)) >= window; });
}

// The url is taken by reference, so the caller's string must last until this coroutine has passed
// it on; the other texts are owned here.
awaitable<Status> CrashDetectionService::send_webhook(const std::string& url, std::string content,
                                                      std::string title, std::string description,
                                                      std::string event_type) const {
    co_return co_await shared_->options.send_webhook(url, std::move(content), std::move(title),
                                                     std::move(description), std::move(event_type));
}

void build_crash_detection_service(SetupContext& ctx) {
    auto service = std::make_shared<CrashDetectionService>(ctx.app, ctx.markers);
    // The loop runs on a copy, which shares its state with the managed service, so servers marked
    // through one are seen by the other. The copy has to be made before the pointer is moved into
    // ctx.manage.
    spawn([copy = *service]() mutable -> awaitable<void> { co_await copy.monitor_loop(); },
          "crash detection monitor loop");
    print_line_out("Crash detection monitoring service started");
    ctx.manage(std::move(service));
}

}  // namespace vam
