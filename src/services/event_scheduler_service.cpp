/*
 * Carries out scheduled events on their target servers: a pass reads the due events once, takes a
 * guard per event, edits each server through the handed-in EventServerWork and only then marks the
 * event started or ended in the database. That order makes the marks the retry state, because an
 * event whose step returns an error stays unmarked. Trouble on a single server is recorded in the
 * history and does not stop the work on the others. A command that releases an event takes the
 * same guard, but waits for it where the loop skips. File work and blocking database reads are
 * sent through blocking(), and state shared with it is held by shared_ptr copies.
 */
#include "services/event_scheduler_service.hpp"

#include <algorithm>

#include "database/event_scheduler.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "logging/log.hpp"
#include "model/quoted_list.hpp"

namespace vam {

namespace {

constexpr const char* kEventSchedulerServiceLog = "services::event_scheduler_service";
constexpr const char* kAlreadyRunning = "Event scheduler service is already running";

bool lists(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// An absent list means every server, while a list that is present but empty targets none.
bool targets(const ScheduledEvent& event, const std::string& profile_uuid) {
    return !event.profile_uuids || lists(*event.profile_uuids, profile_uuid);
}

// The event's ids that another running event lists and runs on this server: they stay there.
std::vector<std::string> protected_on(const ScheduledEvent& event, const std::vector<ScheduledEvent>& others,
                                      const std::string& profile_uuid) {
    // Example: for ids {A, B} and another event with {B, C} that targets this server, the result
    // is {B}. The check against `out` keeps an id single when several events list it.
    std::vector<std::string> out;
    for (const auto& id : event.mod_ids)
        for (const auto& other : others)
            if (targets(other, profile_uuid) && lists(other.mod_ids, id) && !lists(out, id))
                out.push_back(id);
    return out;
}

}  // namespace

void emit_event_scheduler_action(const ipc::AppHandle& app, const ScheduledEvent& event,
                                 const std::string& profile_uuid, const std::string& action,
                                 const std::optional<std::string>& error_message) {
    // Without an event sink nothing is pushed; the history rows are written elsewhere and do not
    // depend on it.
    if (!app.events) return;
    (void)ipc::emit::event_scheduler_action(
        app, EventSchedulerActionPayload{event.id, event.name, profile_uuid, action, error_message});
}

Status log_event_failure(database::Connection& conn, std::int64_t event_id, const std::string& event_name,
                         const std::string& profile_uuid, const std::string& error_message,
                         std::int64_t now) {
    // The nullopt stands in the place of the mod ids: a failure row carries the error text and no
    // id list.
    auto r = database::log_event_history(conn, event_id, event_name, profile_uuid, "failed", std::nullopt,
                                         error_message, now);
    if (!r.ok()) return err("Failed to log history: " + r.error());
    return {};
}

// The loop object gets the marker's getter and setter as member pointers, along with the texts it
// reports, so the running flag is read and changed through `loop_` and not here.
EventSchedulerService::EventSchedulerService(ipc::AppHandle app,
                                             std::shared_ptr<database::DatabaseManager> db,
                                             MarkerManager markers, std::shared_ptr<EventServerWork> servers)
    : app_(std::move(app)),
      db_(std::move(db)),
      loop_(std::move(markers), &MarkerManager::event_scheduler_running,
            &MarkerManager::set_event_scheduler_running,
            {"event_scheduler_running", kAlreadyRunning, "Event scheduler service is not running",
             "event scheduler loop"}),
      servers_(std::move(servers)) {}

bool EventSchedulerService::is_running() const {
    return loop_.is_running();
}

std::int64_t EventSchedulerService::now_seconds() const {
    // The cast cuts fractions off, so a clock at 1000.9 s gives 1000. Event times are compared
    // with this value in whole seconds.
    return std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count();
}

Status EventSchedulerService::start() {
    // shared_from_this() needs the service to be owned by a shared_ptr already; on a plain object
    // it throws std::bad_weak_ptr. The captured pointer keeps the service alive for as long as the
    // loop's callable exists.
    VAM_TRY_VOID(loop_.start(
        [self = shared_from_this()](LoopGeneration::Ticket t) { return self->run_loop(std::move(t)); }));
    VAM_LOG_INFO(kEventSchedulerServiceLog, "[EVENT_SCHEDULER] Service started");
    return {};
}

Status EventSchedulerService::stop() {
    VAM_TRY_VOID(loop_.stop());
    VAM_LOG_INFO(kEventSchedulerServiceLog, "[EVENT_SCHEDULER] Service stopped");
    return {};
}

bool EventSchedulerService::loop_is_current(const LoopGeneration::Ticket& ticket) const {
    return loop_.is_current(ticket);
}

awaitable<void> EventSchedulerService::run_loop(LoopGeneration::Ticket ticket) {
    // Held in the coroutine frame, so the service cannot be destroyed while the loop sleeps or a
    // pass is suspended.
    auto self = shared_from_this();
    VAM_LOG_INFO(kEventSchedulerServiceLog, "[EVENT_SCHEDULER] Scheduler loop started");
    co_await loop_.run(ticket, period, [self]() -> awaitable<void> {
        // A failed pass is only logged. The callback returns nothing, so the error does not reach
        // the loop and cannot end it.
        auto done = co_await self->process_pending_events();
        if (!done.ok())
            VAM_LOG_ERROR(kEventSchedulerServiceLog, "[EVENT_SCHEDULER] Error processing events: {}",
                          done.error());
    });
    VAM_LOG_INFO(kEventSchedulerServiceLog, "[EVENT_SCHEDULER] Scheduler loop ended");
}

// Gives all callers working on one event the same mutex. The table holds weak pointers only, so
// ownership lies with the callers, and lookup and insertion happen under one lock so that two
// callers cannot create rival guards for an id.
std::shared_ptr<AsyncMutex> EventSchedulerService::event_guard(std::int64_t id) {
    std::lock_guard l(guards_->m);
    // A new id gets an empty slot here. An empty slot and an expired one both give null from
    // lock(), and both are then filled with a fresh guard.
    auto& slot = guards_->by_id[id];
    if (auto held = slot.lock()) return held;
    // The last owner's release takes the entry out, unless a newer guard of the id stands there.
    std::shared_ptr<AsyncMutex> guard(new AsyncMutex, [table = std::weak_ptr(guards_), id](AsyncMutex* m) {
        delete m;
        // The table is captured weakly because a guard may outlive the service; there is then no
        // entry left to clean up. This deleter locks the table's mutex, which is not recursive, so
        // the last reference to a guard must never be dropped while that mutex is held.
        auto t = table.lock();
        if (!t) return;
        std::lock_guard l(t->m);
        auto it = t->by_id.find(id);
        // Between the last owner letting go and this lock, another caller may have found the
        // expired slot and stored a new guard. That slot is no longer expired and has to stay, or
        // a third caller would get a second mutex for the same event.
        if (it != t->by_id.end() && it->second.expired()) t->by_id.erase(it);
    });
    slot = guard;
    return guard;
}

std::size_t EventSchedulerService::guarded_event_count() const {
    std::lock_guard l(guards_->m);
    return guards_->by_id.size();
}

awaitable<Status> EventSchedulerService::process_pending_events() {
    // One time is used for the whole pass, so every event is judged against the same moment
    // however long the earlier ones take.
    const std::int64_t now = now_seconds();
    auto events =
        co_await db_->read([now](database::Connection& c) { return database::get_due_events(c, now); });
    if (!events.ok()) co_return err(events.error());
    for (const auto& event : *events) {
        // Both bounds are inclusive. The two conditions ask for opposite values of is_started, so
        // a pass never starts and ends the same event. With start 100, end 200 and a first pass at
        // 250, this pass can only start it; the end has to wait for a later pass that reads it as
        // started.
        const bool start_due = now >= event.start_datetime && !event.is_started;
        const bool end_due = now >= event.end_datetime && event.is_started && !event.is_ended;
        if (!start_due && !end_due) continue;
        // A command is taking this event off its servers: the next pass sees what it left.
        auto guard_m = event_guard(event.id);
        if (guard_m->held()) continue;
        // Held to the end of this iteration, which covers the server edits, the shutdown requests
        // and the mark in the database. A release of the same event cannot come in between.
        auto guard = co_await guard_m->lock();
        if (start_due) {
            // An error is logged and the pass moves on to the next event. This event keeps its old
            // flags, so its start remains due.
            auto r = co_await process_event_start(event);
            if (!r.ok())
                VAM_LOG_ERROR(kEventSchedulerServiceLog,
                              "[EVENT_SCHEDULER] Failed to process start for event '{}' (id={}): {}",
                              event.name, event.id, r.error());
        }
        if (end_due) {
            auto r = co_await process_event_end(event);
            if (!r.ok())
                VAM_LOG_ERROR(kEventSchedulerServiceLog,
                              "[EVENT_SCHEDULER] Failed to process end for event '{}' (id={}): {}",
                              event.name, event.id, r.error());
        }
    }
    // Failures of single events do not show in the result; only a failure to read the list does.
    co_return Status{};
}

// Reads the database synchronously, so the coroutines here call it inside blocking() and capture
// the shared_ptr that keeps `db` alive.
Result<std::vector<Profile>> EventSchedulerService::resolve_event_profiles(database::DatabaseManager& db,
                                                                           const ScheduledEvent& event) {
    auto all = db.read_blocking([](database::Connection& c) -> Result<std::vector<Profile>> {
        auto r = database::get_all_profiles(c);
        if (!r.ok()) return err("Failed to list profiles: " + r.error());
        return r;
    });
    if (!all.ok() || !event.profile_uuids) return all;
    std::vector<Profile> kept;
    // Walking the profiles and not the list sets the order and drops unknown uuids: the list {u3,
    // u9, u1} against profiles u1, u2, u3 gives u1, u3.
    for (auto& p : *all)
        if (lists(*event.profile_uuids, p.uuid)) kept.push_back(std::move(p));
    // No match is a warning and an empty result, not an error. The caller's loop then has nothing
    // to do and the event is still marked.
    if (kept.empty())
        VAM_LOG_WARN(kEventSchedulerServiceLog,
                     "[EVENT_SCHEDULER] No matching profiles found for event '{}' with UUIDs {}", event.name,
                     log_quoted_list(*event.profile_uuids));
    return kept;
}

// Writes the history row first and pushes the event afterwards, whether or not the write
// succeeded. `event` is a reference kept across the wait, so the caller must hold it until this
// finishes.
awaitable<void> EventSchedulerService::record(const ScheduledEvent& event, const std::string& profile_uuid,
                                              const std::string& action,
                                              std::optional<std::vector<std::string>> mod_ids,
                                              std::optional<std::string> error) {
    const std::int64_t now = now_seconds();
    // Best effort: a lost history row never changes the outcome it reports.
    (void)co_await db_->execute_write([id = event.id, name = event.name, profile_uuid, action, mod_ids, error,
                                       now](database::Connection& c) -> Status {
        // The two row shapes exclude each other: "failed" stores the error and drops the ids,
        // while other actions store the ids and no error.
        if (action == "failed") return log_event_failure(c, id, name, profile_uuid, error.value_or(""), now);
        auto r = database::log_event_history(c, id, name, profile_uuid, action, mod_ids, std::nullopt, now);
        if (!r.ok()) return err("Failed to log history: " + r.error());
        return {};
    });
    emit_event_scheduler_action(app_, event, profile_uuid, action, error);
}

// Takes the event by value so that the copy lives in the coroutine frame through all its
// suspensions.
awaitable<Status> EventSchedulerService::process_event_start(ScheduledEvent event) {
    VAM_LOG_INFO(kEventSchedulerServiceLog, "[EVENT_SCHEDULER] Processing start for event '{}' (id={})",
                 event.name, event.id);
    auto db = db_;
    auto profiles = co_await blocking([db, event] { return resolve_event_profiles(*db, event); });
    if (!profiles.ok()) co_return err(profiles.error());
    for (const auto& p : *profiles) {
        // No ids: counted as added, the file untouched.
        Status edited;
        if (!event.mod_ids.empty()) {
            auto servers = servers_;
            // `event` may be captured by reference because this coroutine stays suspended, with
            // its frame intact, until the blocking call returns.
            edited = co_await blocking([servers, path = p.install_path, &event] {
                return servers->add_mod_ids(path, event.mod_ids);
            });
        }
        // With an empty id list `edited` keeps its default success, so a "mods_added" row with no
        // ids is written.
        if (edited.ok()) {
            VAM_LOG_INFO(kEventSchedulerServiceLog,
                         "[EVENT_SCHEDULER] Added mods {} for profile '{}' (event: {})",
                         log_quoted_list(event.mod_ids), p.name, event.name);
            co_await record(event, p.uuid, "mods_added", event.mod_ids, std::nullopt);
        } else {
            VAM_LOG_ERROR(kEventSchedulerServiceLog,
                          "[EVENT_SCHEDULER] Failed to add mods for profile '{}': {}", p.name,
                          edited.error());
            co_await record(event, p.uuid, "failed", std::nullopt, edited.error());
        }
        // Comes after the edit, so that a requested restart follows the change to the launch
        // options. It does not depend on the edit's outcome.
        if (event.graceful_shutdown_on_start)
            co_await trigger_event_shutdown(
                event, p.uuid, event.restart_after_start,
                event.shutdown_reason_on_start.value_or("Event starting: " + event.name));
    }
    // The clock is read again because the server work may have taken long; the stored time is that
    // of completion. If this write fails, the event stays unstarted and a later pass repeats the
    // work on every server.
    const std::int64_t now = now_seconds();
    VAM_CO_TRY_VOID(co_await db_->execute_write(
        [id = event.id, now](database::Connection& c) { return database::mark_event_started(c, id, now); }));
    VAM_LOG_INFO(kEventSchedulerServiceLog, "[EVENT_SCHEDULER] Event '{}' (id={}) started successfully",
                 event.name, event.id);
    co_return Status{};
}

// Shared by the regular end and by a command's release; the callers hold the event's guard and
// keep `event` alive. An error is returned only before the first server is touched, while failures
// on a server are recorded there and the loop goes on.
awaitable<Status> EventSchedulerService::remove_from_servers(const ScheduledEvent& event, bool shutdown) {
    auto db = db_;
    auto profiles = co_await blocking([db, event] { return resolve_event_profiles(*db, event); });
    if (!profiles.ok()) co_return err(profiles.error());
    auto others =
        co_await db_->read([id = event.id](database::Connection& c) -> Result<std::vector<ScheduledEvent>> {
            // The event's own id is passed to leave it out: it is not yet marked ended at this
            // point, and its own list would otherwise protect every one of its ids.
            auto r = database::get_running_events_except(c, id);
            if (!r.ok()) return err("Failed to check overlapping events: " + r.error());
            return r;
        });
    if (!others.ok()) co_return err(others.error());
    for (const auto& p : *profiles) {
        // Worked out per server, since another event may target only some of them. If this event
        // has {A, B} on p1 and p2 and another runs {B} on p1 alone, p1 loses A and p2 loses both.
        const auto kept = protected_on(event, *others, p.uuid);
        if (!kept.empty())
            VAM_LOG_INFO(
                kEventSchedulerServiceLog,
                "[EVENT_SCHEDULER] Mod IDs {} protected by other active events on '{}', skipping removal",
                log_quoted_list(kept), p.name);
        std::vector<std::string> remove;
        for (const auto& id : event.mod_ids)
            if (!lists(kept, id)) remove.push_back(id);
        // When every id is protected, or there were none, the file is left alone and no
        // "mods_removed" row is written; the shutdown below can still follow.
        if (!remove.empty()) {
            auto servers = servers_;
            auto removed = co_await blocking(
                [servers, path = p.install_path, &remove] { return servers->remove_mod_ids(path, remove); });
            if (removed.ok()) {
                VAM_LOG_INFO(kEventSchedulerServiceLog,
                             "[EVENT_SCHEDULER] Removed mods {} for profile '{}' (event: {})",
                             log_quoted_list(remove), p.name, event.name);
                co_await record(event, p.uuid, "mods_removed", remove, std::nullopt);
            } else {
                VAM_LOG_ERROR(kEventSchedulerServiceLog,
                              "[EVENT_SCHEDULER] Failed to remove mods for profile '{}': {}", p.name,
                              removed.error());
                co_await record(event, p.uuid, "failed", std::nullopt, removed.error());
            }
        }
        if (shutdown && event.graceful_shutdown_on_end)
            co_await trigger_event_shutdown(
                event, p.uuid, event.restart_after_end,
                event.shutdown_reason_on_end.value_or("Event ended: " + event.name));
    }
    co_return Status{};
}

awaitable<Status> EventSchedulerService::process_event_end(ScheduledEvent event) {
    VAM_LOG_INFO(kEventSchedulerServiceLog, "[EVENT_SCHEDULER] Processing end for event '{}' (id={})",
                 event.name, event.id);
    // Removal precedes the mark. If the profiles or the overlapping events cannot be read, the
    // event stays unended and its end remains due.
    VAM_CO_TRY_VOID(co_await remove_from_servers(event, true));
    const std::int64_t now = now_seconds();
    VAM_CO_TRY_VOID(co_await db_->execute_write(
        [id = event.id, now](database::Connection& c) { return database::mark_event_ended(c, id, now); }));
    VAM_LOG_INFO(kEventSchedulerServiceLog, "[EVENT_SCHEDULER] Event '{}' (id={}) ended successfully",
                 event.name, event.id);
    co_return Status{};
}

awaitable<Status> EventSchedulerService::release_started_event(ScheduledEvent event) {
    // Waits for the guard, where the loop would skip the event, because the caller is about to
    // change the row and needs the servers dealt with first.
    auto guard = co_await event_guard(event.id)->lock([&event] {
        VAM_LOG_INFO(kEventSchedulerServiceLog,
                     "[EVENT_SCHEDULER] Waiting for the work under way on event '{}' (id={})", event.name,
                     event.id);
    });
    // The loop may have ended it while the command waited: then there is nothing left to take back.
    auto stored = co_await db_->read(
        [id = event.id](database::Connection& c) { return database::find_scheduled_event(c, id); });
    if (!stored.ok() || !stored->is_started || stored->is_ended) co_return Status{};
    VAM_LOG_INFO(kEventSchedulerServiceLog,
                 "[EVENT_SCHEDULER] Releasing mods of event '{}' (id={}) from its servers", stored->name,
                 stored->id);
    // Works from the row just read and not from the argument, so the ids and targets are those
    // stored after the wait. The started and ended flags are left as they are.
    co_return co_await remove_from_servers(*stored, false);
}

awaitable<void> EventSchedulerService::trigger_event_shutdown(ScheduledEvent event, std::string profile_uuid,
                                                              bool restart, std::string reason) {
    VAM_LOG_INFO(kEventSchedulerServiceLog,
                 "[EVENT_SCHEDULER] Triggering graceful shutdown for profile '{}' (restart={}, reason='{}')",
                 profile_uuid, restart ? "true" : "false", reason);
    auto servers = servers_;
    auto sessions = co_await blocking([servers] { return servers->active_shutdown_sessions(); });
    // A failed listing does not stop the shutdown; the attempt below is then made without this
    // check.
    if (sessions.ok()) {
        for (const auto& s : *sessions) {
            // Finished sessions, and those of other servers, do not count. When an active one is
            // found, the request is dropped with a log line only, without a history row or a push.
            if (s.profile_uuid == profile_uuid && s.is_active) {
                VAM_LOG_WARN(kEventSchedulerServiceLog,
                             "[EVENT_SCHEDULER] Skipping shutdown for profile '{}' \u2014 shutdown already "
                             "in progress",
                             profile_uuid);
                co_return;
            }
        }
    }
    auto session = co_await servers_->begin_shutdown(profile_uuid, reason, restart);
    if (session.ok()) {
        VAM_LOG_INFO(kEventSchedulerServiceLog,
                     "[EVENT_SCHEDULER] Graceful shutdown started for profile '{}', session: {}",
                     profile_uuid, *session);
        co_await record(event, profile_uuid, "shutdown_started", std::nullopt, std::nullopt);
        co_return;
    }
    VAM_LOG_ERROR(kEventSchedulerServiceLog,
                  "[EVENT_SCHEDULER] Failed to start graceful shutdown for profile '{}': {}", profile_uuid,
                  session.error());
    // A shutdown that did not begin is recorded but not pushed.
    const std::int64_t now = now_seconds();
    (void)co_await db_->execute_write(
        [id = event.id, name = event.name, profile_uuid, error = session.error(),
         now](database::Connection& c) { return log_event_failure(c, id, name, profile_uuid, error, now); });
}

}  // namespace vam
