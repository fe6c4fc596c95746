// What the update service keeps beside its runs: the alert texts of running updates, the mod
// release times recorded when a server goes offline, cancels, and the closing of sessions that no
// task of this run of the application carries on.
#include <cctype>
#include <chrono>

#include "database/auto_update.hpp"
#include "database/mods.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "platform/process_snapshot.hpp"
#include "runtime/periodic.hpp"
#include "services/auto_update_service.hpp"
#include "utils/console.hpp"
#include "utils/process_match.hpp"

namespace vam {

namespace {

constexpr const char* kAutoUpdateServiceHousekeepingLog = "services::auto_update_service";
constexpr const char* kInterruptedCopyAdvice =
    "The update was interrupted while it copied game files: verify the server's files before the next "
    "start";

// Escaping keeps a quote or a line break in a mod name from blurring the list in the log. An empty
// list gives [].
std::string debug_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        std::string quoted;
        json_write_escaped(quoted, names[i]);
        out += quoted;
    }
    return out + "]";
}

// The match is moved out of the list, so its entry must not be relied on afterwards: look up a
// profile once per loaded list, or load the list again.
std::optional<Profile> find_profile(std::vector<Profile>& profiles, const std::string& uuid) {
    for (auto& p : profiles)
        if (p.uuid == uuid) return std::move(p);
    return std::nullopt;
}

}  // namespace

std::int64_t AutoUpdateService::unix_now() const {
    return timings.clock.unix_seconds();
}

// Returns shared ownership, so the run stays valid after the map's lock is released, even if its
// entry is erased meanwhile. Null means either no run or a lock that could not be taken.
std::shared_ptr<UpdateRun> AutoUpdateService::running_task(const std::string& profile_uuid) {
    auto g = update_runs.lock();
    if (!g.ok()) return nullptr;
    auto it = (*g)->find(profile_uuid);
    return it == (*g)->end() ? nullptr : it->second;
}

// Works on a snapshot taken for this call and not on a remembered status. Any detected status
// other than Offline counts as a process that is still there. The process scan blocks, so
// set_offline_if_gone calls it through blocking.
bool AutoUpdateService::server_process_gone(const Profile& profile) const {
    const auto snapshot = commands::server_management::take_game_process_snapshot();
    return status_service->detect_status(profile.tracking_id, std::nullopt, profile.install_path, snapshot)
               .status == ServerStatus::Offline;
}

// Ending an update does not prove that the server stopped, so the status changes only once the
// process is seen to be gone. Failing to load the profiles or to find this one ends the call
// quietly, and the caller is not told.
awaitable<void> AutoUpdateService::set_offline_if_gone(std::string profile_uuid) {
    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return;
    auto profile = find_profile(*profiles, profile_uuid);
    if (!profile) co_return;
    auto self = shared_from_this();
    // The lambda holds the service and its own copy of the profile, so both stay alive for the
    // whole process scan.
    const bool gone = co_await blocking([self, profile] { return self->server_process_gone(*profile); });
    if (gone)
        (void)status_service->update_status(profile->tracking_id, ServerStatus::Offline);
    else
        VAM_LOG_INFO(kAutoUpdateServiceHousekeepingLog,
                     "[AUTO-UPDATE] {} Server process still running, status left as it is",
                     profile_label(profile_uuid));
}

// ---- Alert contexts.

bool AutoUpdateService::has_active_session(const std::string& profile_uuid) const {
    // A lock that cannot be taken reads as no active session.
    auto g = active_sessions.lock();
    return g.ok() && (*g)->count(profile_uuid) > 0;
}

std::optional<UpdateSessionProgress> AutoUpdateService::get_session_progress(
    const std::string& profile_uuid) const {
    auto g = active_sessions.lock();
    if (!g.ok()) return std::nullopt;
    auto it = (*g)->find(profile_uuid);
    if (it == (*g)->end()) return std::nullopt;
    // The values are copied out while the lock is held, so the caller keeps no reference into the
    // map.
    return UpdateSessionProgress{it->second.update_type, it->second.updated_mods};
}

std::optional<UpdateAlertContext> AutoUpdateService::get_alert_context(
    const std::string& profile_uuid) const {
    auto g = alert_contexts.lock();
    if (!g.ok()) return std::nullopt;
    auto it = (*g)->find(profile_uuid);
    if (it == (*g)->end()) return std::nullopt;
    return it->second.context;
}

// Replaces the profile's earlier context, if there is one. The returned stamp names this very
// context, and the caller has to hand it to clear_alert_context to have it removed.
std::uint64_t AutoUpdateService::store_alert_context(const std::string& profile_uuid,
                                                     UpdateAlertContext context) {
    // Drawn before the lock is tried, so the caller gets a stamp of its own even when nothing
    // could be stored; a later clear with it then matches nothing.
    const std::uint64_t stamp = ++alert_context_stamps;
    auto g = alert_contexts.lock();
    if (!g.ok()) return stamp;
    // Logged before the context is moved into the map below.
    VAM_LOG_INFO(kAutoUpdateServiceHousekeepingLog,
                 "[AUTO-UPDATE] Storing alert context for {}: update_type={}, mods={}", profile_uuid,
                 context.update_type, debug_list(context.mods));
    (**g)[profile_uuid] = StoredAlertContext{std::move(context), stamp};
    return stamp;
}

// Returns at once and removes the context after alert_clear_delay. Suppose an update stored stamp
// 4 and a new one stores stamp 5 during the delay: the first clear then finds 5 instead of 4 and
// leaves the new texts in place.
void AutoUpdateService::clear_alert_context(const std::string& profile_uuid, std::uint64_t stamp) {
    auto self = shared_from_this();
    // The lambda captures nothing and gets its values as parameters. Parameters are kept in the
    // coroutine's frame, while captures would disappear with the temporary lambda before the sleep
    // ends.
    spawn(
        [](std::shared_ptr<AutoUpdateService> s, std::string uuid, std::uint64_t own) -> awaitable<void> {
            co_await sleep_for(s->timings.alert_clear_delay);
            s->drop_alert_context(uuid, own);
        }(self, profile_uuid, stamp),
        "clear alert context");
}

// Returns true only if this call removed the context. A failed lock, a missing entry and a
// different stamp all give false.
bool AutoUpdateService::drop_alert_context(const std::string& profile_uuid, std::uint64_t stamp) {
    auto g = alert_contexts.lock();
    if (!g.ok()) return false;
    auto it = (*g)->find(profile_uuid);
    // A newer update's context stays until its own clear.
    if (it == (*g)->end() || it->second.stamp != stamp) return false;
    (*g)->erase(it);
    VAM_LOG_INFO(kAutoUpdateServiceHousekeepingLog, "[AUTO-UPDATE] Cleared alert context for {}",
                 profile_uuid);
    return true;
}

// ---- Mod release times of a server that went offline.

void AutoUpdateService::on_server_status_changed(const std::string& payload) {
    // With exceptions switched off, broken JSON gives a discarded value. That is not an object, so
    // the test below drops it together with payloads that lack either string.
    auto j = Json::parse(payload, nullptr, false);
    if (!j.is_object() || !j.contains("tracking_id") || !j["tracking_id"].is_string() ||
        !j.contains("new_status") || !j["new_status"].is_string())
        return;
    // The text must match exactly; other statuses leave the pending mod times waiting.
    if (j["new_status"].get<std::string>() != "Offline") return;
    spawn(update_cached_mod_timestamps(j["tracking_id"].get<std::string>()), "update cached mod timestamps");
}

// Writes the times and sizes noted in pending_mod_updates to the cached mod rows of the server
// that went offline. With no matching profile or nothing pending it ends without output.
awaitable<void> AutoUpdateService::update_cached_mod_timestamps(std::string tracking_id) {
    auto self = shared_from_this();  // the task outlives its caller
    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return;
    std::optional<Profile> profile;
    for (auto& p : *profiles)
        if (p.tracking_id == tracking_id) profile = std::move(p);
    if (!profile) co_return;
    std::vector<ModUpdateInfo> mods;
    {
        // The list is taken out and its entry erased under one lock, so a second offline event for
        // the same server finds nothing to write twice. The block ends before the database call,
        // which keeps the lock from being held across a suspension.
        auto g = pending_mod_updates.lock();
        if (!g.ok()) co_return;
        auto it = (*g)->find(profile->uuid);
        if (it == (*g)->end()) co_return;
        mods = std::move(it->second);
        (*g)->erase(it);
    }
    print_line_out("Server " + profile->uuid + " went offline, updating mod timestamps for " +
                   std::to_string(mods.size()) + " mods");
    (void)co_await with_db(db, [mods = std::move(mods)](database::Connection& c) -> Status {
        for (const auto& m : mods) {
            const std::string key = std::to_string(m.mod_id);
            auto row = database::get_cached_mod(c, key);
            // Only rows that already exist are updated; a mod without a cached row is passed over
            // and none is created for it.
            if (!row.ok() || !row->has_value()) continue;
            // Starts from a copy of the whole stored row, so that writing it back changes just the
            // time and the size.
            auto updated = **row;
            updated.last_updated = m.last_updated;
            updated.file_size_on_disk = m.file_size_on_disk;
            // A failed write is printed and the loop goes on, so one bad row does not hold back
            // the others. The status returned at the end is a success either way.
            if (auto w = database::store_mod_data(c, updated); w.ok())
                print_line_out("Updated timestamp for mod " + m.name + " (" + key + ")");
            else
                print_line_err("Failed to update mod " + key + " timestamp in database: " + w.error());
        }
        return {};
    });
}

// ---- Closing sessions.

awaitable<Status> AutoUpdateService::cancel_update(std::string profile_uuid) {
    // The order runs from memory to storage: first the running task is told to stop, then the
    // session leaves the map, then the database row is cancelled, and the server status comes
    // last. If the database step fails, the first two have already taken effect and the status is
    // not touched.
    VAM_LOG_WARN(kAutoUpdateServiceHousekeepingLog,
                 "[AUTO-UPDATE] Cancelling update session (profile_uuid: {})", profile_uuid);
    // The running task stops at its next step and ends the session itself.
    if (auto run = running_task(profile_uuid)) run->cancel_requested = true;
    // From here has_active_session answers false, even while the task is still on its way to its
    // next step.
    if (auto g = active_sessions.lock(); g.ok()) (*g)->erase(profile_uuid);
    auto cancelled = co_await with_db(db, [profile_uuid](database::Connection& c) {
        return database::cancel_active_auto_update_session(c, profile_uuid);
    });
    if (!cancelled.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceHousekeepingLog,
                      "[AUTO-UPDATE] Failed to cancel session in database (profile_uuid: {}): {}",
                      profile_uuid, cancelled.error());
        co_return cancelled;
    }
    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceHousekeepingLog,
                      "[AUTO-UPDATE] Failed to list profiles when cancelling update (profile_uuid: {}): {}",
                      profile_uuid, profiles.error());
        co_return err(profiles.take_error());
    }
    // Only asks whether the profile exists. The lookup empties the entry, which does no harm
    // because set_offline_if_gone loads its own list.
    if (!find_profile(*profiles, profile_uuid)) {
        VAM_LOG_ERROR(kAutoUpdateServiceHousekeepingLog,
                      "[AUTO-UPDATE] Profile not found when cancelling update (profile_uuid: {})",
                      profile_uuid);
        co_return err(std::string("Profile not found"));
    }
    co_await set_offline_if_gone(profile_uuid);
    co_return Status{};
}

// Closes sessions that the database still calls active though nothing here carries them on. They
// are first sorted out against the running tasks and the watched copies, then closed one by one,
// with extra care where a file copy has survived. Only a failure to list the sessions is returned;
// later trouble is logged on the way.
awaitable<Status> AutoUpdateService::cleanup_stuck_sessions() {
    auto active = co_await with_db(
        db, [](database::Connection& c) { return database::list_active_auto_update_sessions(c); });
    if (!active.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceHousekeepingLog,
                      "[AUTO-UPDATE] Failed to get active sessions during stuck session cleanup: {}",
                      active.error());
        co_return err(active.take_error());
    }
    std::vector<AutoUpdateSession> stuck;
    // The session ID has to match as well as the profile: a task that now runs session 8 does not
    // protect a leftover row of session 7 for the same profile.
    for (auto& s : *active) {
        // A session whose task runs here is not stuck: it ends by itself, bounded by its time limits.
        if (auto run = running_task(s.profile_uuid); run && run->session_id == s.id) continue;
        // Closed by its own watch once its copy has ended.
        if (auto g = copies_outliving_sessions.lock(); g.ok() && (*g)->count(s.profile_uuid)) continue;
        stuck.push_back(std::move(s));
    }
    if (!stuck.empty())
        VAM_LOG_WARN(kAutoUpdateServiceHousekeepingLog,
                     "[AUTO-UPDATE] Found {} stuck update sessions from previous run, cleaning up...",
                     stuck.size());
    // A failure here does not stop the cleanup. Without profiles there is no install path to look
    // for, so the sessions are closed without the search for a running copy.
    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    for (auto& s : stuck) {
        std::optional<Profile> profile;
        if (profiles.ok()) profile = find_profile(*profiles, s.profile_uuid);
        // An empty path could not identify a copy, so such a profile goes straight to the plain
        // close below.
        if (profile && !profile->install_path.empty()) {
            const std::string path = profile->install_path;
            if (co_await blocking([path] { return copy_into_running(path); })) {
                // The session is over (its task died with the earlier run), but the server must not
                // start on a build that is still being copied: its files count as being updated
                // until the copy ends.
                if (auto g = copies_outliving_sessions.lock(); g.ok()) (*g)->insert(s.profile_uuid);
                VAM_LOG_WARN(kAutoUpdateServiceHousekeepingLog,
                             "[AUTO-UPDATE] {} A file copy of the interrupted update still runs; no start "
                             "until it has ended",
                             profile_label(s.profile_uuid));
                // The watch gets its own copies of the uuid and the path, since the session is
                // moved away on the next line.
                spawn(release_after_leftover_copy(s.profile_uuid, path), "release files after leftover copy");
                // The true marks the files as mixed whatever stage the row names, because the copy
                // was seen running.
                co_await close_interrupted_session(std::move(s), true);
                continue;
            }
        }
        // No copy was seen, so the stored stage alone decides whether the files count as mixed.
        co_await close_interrupted_session(std::move(s), false);
    }
    co_return Status{};
}

// Holds the profile's mark in copies_outliving_sessions for as long as the copy is seen, and then
// removes it. While the mark is there, cleanup_stuck_sessions also passes over this profile's
// sessions.
awaitable<void> AutoUpdateService::release_after_leftover_copy(std::string profile_uuid,
                                                               std::string install_path) {
    auto self = shared_from_this();  // the watch outlives its caller
    // Sleeps before the first look because the caller has only just seen the copy running.
    do {
        co_await sleep_for(timings.leftover_copy_poll);
    } while (co_await blocking([install_path] { return copy_into_running(install_path); }));
    // Marked unverified when its session was closed, so no start slips in once this goes.
    if (auto g = copies_outliving_sessions.lock(); g.ok()) (*g)->erase(profile_uuid);
    VAM_LOG_INFO(kAutoUpdateServiceHousekeepingLog,
                 "[AUTO-UPDATE] {} The file copy of the interrupted update has ended",
                 profile_label(profile_uuid));
}

// Ends the session row as interrupted and sets the server's status to Offline. copy_seen tells
// that a copy tool was found still working on the install path.
awaitable<void> AutoUpdateService::close_interrupted_session(AutoUpdateSession s, bool copy_seen) {
    // Stopped while it copied: some files may be of the new build and some of the old.
    const bool files_mixed = copy_seen || s.current_stage == auto_update::kStageUpdatingGame;
    s.is_active = false;
    s.current_stage = std::string(auto_update::kStageInterrupted);
    if (files_mixed) {
        s.error_message = std::string(kInterruptedCopyAdvice);
        // Set in memory before the database is written, so needs_verification reports the profile
        // even if that write fails.
        if (auto g = unverified_installations.lock(); g.ok()) (*g)->insert(s.profile_uuid);
        VAM_LOG_WARN(kAutoUpdateServiceHousekeepingLog, "[AUTO-UPDATE] {} {}", profile_label(s.profile_uuid),
                     kInterruptedCopyAdvice);
    }
    // The lambda takes a copy of the session because the uuid is still needed for the log and the
    // status below.
    auto written = co_await with_db(
        db, [s](database::Connection& c) { return database::update_active_auto_update_session(c, s); });
    // Logged only: the server's status is reset even if the row could not be written.
    if (!written.ok())
        VAM_LOG_ERROR(kAutoUpdateServiceHousekeepingLog,
                      "[AUTO-UPDATE] Failed to update stuck session in database (profile_uuid: {}): {}",
                      s.profile_uuid, written.error());
    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return;
    if (auto p = find_profile(*profiles, s.profile_uuid)) {
        (void)status_service->update_status(p->tracking_id, ServerStatus::Offline);
        print_line_out("Reset status to Offline for profile: " + p->name);
    }
}

bool AutoUpdateService::copy_into_running(const std::string& install_path) {
    auto trimmed = [](std::string_view p) {
        while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
        return p;
    };
    auto is_copy_tool = [](std::string_view name) {
        std::string lower(name);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char may hold for bytes above 127.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower == "robocopy" || lower == "robocopy.exe";
    };
    auto table = platform::system_processes()->snapshot(is_copy_tool);
    if (!table.ok()) return false;
    const std::string_view target = trimmed(install_path);
    for (const auto& p : table->processes) {
        // A zombie has already ended and is listed only until its parent collects it, so it copies
        // nothing any more.
        if (p.state == "zombie") continue;
        // Starts at 1 to skip the program's own name.
        for (std::size_t i = 1; i < p.cmd.size(); ++i)
            if (trimmed(p.cmd[i]) == target) return true;
    }
    return false;
}

// True from the moment an interrupted copy was noted until files_verified is called for the
// profile. The set is kept in memory, and a lock that cannot be taken reads as no need.
bool AutoUpdateService::needs_verification(const std::string& profile_uuid) {
    auto g = unverified_installations.lock();
    return g.ok() && (*g)->count(profile_uuid) > 0;
}

// Lifts the mark set by close_interrupted_session. Calling it for a profile without a mark changes
// nothing.
void AutoUpdateService::files_verified(const std::string& profile_uuid) {
    if (auto g = unverified_installations.lock(); g.ok()) (*g)->erase(profile_uuid);
}

// One pass over the active sessions, cancelling those older than expiry_age_seconds that no task
// here is running. A failure to list them ends only this pass.
awaitable<void> AutoUpdateService::expire_timed_out_sessions_once() {
    // Read once, so that all sessions of a pass are measured against the same moment, however long
    // the cancels take.
    const std::int64_t now = unix_now();
    const std::int64_t limit = timings.expiry_age_seconds;
    auto active = co_await with_db(
        db, [](database::Connection& c) { return database::list_active_auto_update_sessions(c); });
    if (!active.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceHousekeepingLog,
                      "[AUTO-UPDATE] Failed to get active sessions during timeout cleanup: {}",
                      active.error());
        print_line_err("Failed to cleanup timed-out update sessions: " + active.error());
        co_return;
    }
    for (const auto& s : *active) {
        // With a limit of 7200 seconds, a session started at 1000 and seen at 9000 is 8000 seconds
        // old and goes on to the next test. One of exactly 7200 seconds stays. The log would show
        // 133 minutes against 120, since the division drops the rest.
        const std::int64_t age = now - s.start_time;
        if (age <= limit) continue;
        // A legal session may outlast the age limit (a long countdown, a queue of copies); its own
        // time limits end it.
        if (auto run = running_task(s.profile_uuid); run && run->session_id == s.id) continue;
        VAM_LOG_WARN(kAutoUpdateServiceHousekeepingLog,
                     "[AUTO-UPDATE] Found timed-out update session (profile_uuid: {}, duration: {} minutes, "
                     "threshold: {} minutes)",
                     s.profile_uuid, age / 60, limit / 60);
        // An error is logged and the loop moves on, so one session that cannot be cancelled does
        // not keep the others open.
        if (auto c = co_await cancel_update(s.profile_uuid); !c.ok())
            VAM_LOG_ERROR(kAutoUpdateServiceHousekeepingLog,
                          "[AUTO-UPDATE] Failed to cancel timed-out session (profile_uuid: {}): {}",
                          s.profile_uuid, c.error());
    }
}

// Repeats the pass above every expiry_period. The condition given is constantly true, so it does
// not end the loop, and the captured pointer keeps the service alive for as long as the loop
// exists.
[[nodiscard]] awaitable<void> expire_timed_out_update_sessions(std::shared_ptr<AutoUpdateService> service) {
    co_await run_periodically(
        PeriodicSchedule(service->timings.expiry_period, MissedTicks::Skip), [] { return true; },
        [service]() -> awaitable<void> { co_await service->expire_timed_out_sessions_once(); });
}

}  // namespace vam
