/*
 * Keeps wipe schedules and sessions in the database and lets the page confirm or cancel a staged
 * wipe. Creating and updating a schedule share one path: gather the settings, work out the next
 * run, store, read back. Most other commands run a single store operation and put a prefix before
 * its error. Confirm and cancel first change the active session's row and then emit an event, so
 * listeners hear of a change that is already stored. No server files are deleted by the code here.
 */
#include "commands/server_wipe_commands.hpp"

#include "database/server_wipe.hpp"
#include "ipc/event_list.hpp"
#include "services/server_wipe_scheduler_service.hpp"
#include "utils/time.hpp"

namespace vam::commands::server_wipe_commands {

namespace {

namespace db = database;

// The wipe feature's clock: the registered scheduler's, else the system's.
std::int64_t now_of(const ipc::AppHandle& app) {
    // Both the state and the scheduler in it may be absent, and either case leads to the system
    // clock.
    auto scheduler = app.state ? app.state->try_get<ServerWipeSchedulerService>() : nullptr;
    // Taking the scheduler's own clock keeps a stored next run on the same time base as the
    // service that will compare against it.
    return scheduler ? scheduler->now_seconds() : unix_seconds_now();
}

// A schedule without a next run would never run; the reason goes back to the page instead.
Result<std::int64_t> first_run(const std::string& type, const std::string& value, std::int64_t now) {
    // The run is worked out from the caller's now, not from a second reading of the clock.
    auto next = wipe_timing::calculate_next_wipe_run(type, value, now);
    if (!next.ok()) return err("Invalid wipe schedule: " + next.error());
    return next;
}

// Puts the prefix before an error and lets a success through untouched. The two texts are joined
// directly, so each prefix has to bring its own colon and space: "Failed to get schedules: " and
// "locked" give "Failed to get schedules: locked".
template <class T>
Result<T> with_wipe_prefix(const char* what, Result<T> r) {
    if (!r.ok()) return err(what + r.error());
    return r;
}

// One store operation on the shared connection, its failure worded with `failed`.
template <class F>
[[nodiscard]] auto worded(Db db, const char* failed, F operation)
    -> awaitable<std::invoke_result_t<F, db::Connection&>> {
    // The operation is moved into the closure, but the prefix is held as a bare pointer, so it
    // must outlive the call. The string literals passed in this file do.
    co_return co_await with_db(db.ptr, [failed, operation = std::move(operation)](db::Connection& conn) {
        return with_wipe_prefix(failed, operation(conn));
    });
}

// Judges the schedule, then stores it with `write` (which gives the row's id) and reads the row
// back, every failure of the two worded with `failed`. Nothing is stored for a schedule refused.
template <class Write>
[[nodiscard]] awaitable<Result<ServerWipeSchedule>> store_schedule(Db db, ipc::AppHandle app,
                                                                   const char* failed,
                                                                   db::WipeScheduleSettings settings,
                                                                   Write write) {
    // The clock is read once, and the same second serves to compute the next run and to stamp the
    // write, so the two can't disagree.
    const std::int64_t now = now_of(app);
    auto next = first_run(settings.schedule_type, settings.schedule_value, now);
    // Returns before with_db is reached, which is what keeps a refused schedule from touching the
    // database.
    if (!next.ok()) co_return err(next.take_error());
    // Capturing by reference works because the call is awaited right here: settings, next and now
    // stay in this coroutine's frame until it is done.
    co_return co_await with_db(db.ptr, [&](db::Connection& conn) -> Result<ServerWipeSchedule> {
        // The write has to return the row's id, since the read-back below finds the row by it.
        auto id = write(conn, settings, *next, now);
        if (!id.ok()) return err(failed + id.error());
        // Reading the row back gives the page what the database now holds, not an echo of the
        // request.
        return with_wipe_prefix(failed, db::find_wipe_schedule(conn, *id));
    });
}

// What create and update both write: every setting, an absent optional one as false or NULL.
db::WipeScheduleSettings settings_of(std::string schedule_type, std::string schedule_value,
                                     WipeOptions options, std::optional<std::string> shutdown_reason,
                                     bool auto_restart, bool backup_before_wipe,
                                     std::optional<bool> change_map_after_wipe,
                                     std::optional<std::string> map_after_wipe) {
    // Filled by position, so the order must follow WipeScheduleSettings. The two bools side by
    // side would swap without a compile error. A missing change_map_after_wipe becomes false,
    // while the missing reason and map stay empty optionals.
    return {std::move(schedule_type),
            std::move(schedule_value),
            std::move(options),
            std::move(shutdown_reason),
            auto_restart,
            backup_before_wipe,
            change_map_after_wipe.value_or(false),
            std::move(map_after_wipe)};
}

// The active session of the profile, or the refusal of a confirm or cancel without one.
Result<ServerWipeSession> active_session(db::Connection& conn, const std::string& profile_uuid) {
    // Two layers are opened in turn: the Result tells whether the query worked, the optional
    // inside it whether there is a session. An empty optional is no store failure, so it gets its
    // own message without the prefix.
    auto found = db::find_active_wipe_session(conn, profile_uuid);
    if (!found.ok()) return err("Failed to get active wipe session: " + found.error());
    if (!*found) return err("No active wipe session found");
    // The first star opens the Result and the second the optional; the session is then moved out
    // of the local.
    return std::move(**found);
}

// Words a failed event. By then the session row has been changed, so this error does not mean that
// the confirm or cancel was undone.
Status emitted(Status s) {
    if (!s.ok()) return err("Failed to emit event: " + s.error());
    return s;
}

}  // namespace

[[nodiscard]] awaitable<Result<ServerWipeSchedule>> create_server_wipe_schedule(
    std::string profile_uuid, std::string schedule_type, std::string schedule_value, WipeOptions wipe_options,
    std::optional<std::string> shutdown_reason, bool auto_restart, bool backup_before_wipe,
    std::optional<bool> change_map_after_wipe, std::optional<std::string> map_after_wipe, Db db,
    ipc::AppHandle app) {
    auto settings = settings_of(std::move(schedule_type), std::move(schedule_value), std::move(wipe_options),
                                std::move(shutdown_reason), auto_restart, backup_before_wipe,
                                change_map_after_wipe, std::move(map_after_wipe));
    co_return co_await store_schedule(
        db, app, "Failed to create wipe schedule: ", std::move(settings),
        [&](db::Connection& conn, const db::WipeScheduleSettings& s, std::int64_t next, std::int64_t now) {
            // The insert gives the new row's id, which store_schedule needs for its read-back.
            // profile_uuid is used by reference and lives in this coroutine's frame until the
            // await ends.
            return db::insert_wipe_schedule(conn, profile_uuid, s, next, now);
        });
}

// Replaces the settings as a whole, so an optional left out clears the old value and does not keep
// it. The next run is computed anew from the current time.
[[nodiscard]] awaitable<Result<ServerWipeSchedule>> update_server_wipe_schedule(
    std::int64_t id, std::string schedule_type, std::string schedule_value, WipeOptions wipe_options,
    std::optional<std::string> shutdown_reason, bool auto_restart, bool backup_before_wipe,
    std::optional<bool> change_map_after_wipe, std::optional<std::string> map_after_wipe, Db db,
    ipc::AppHandle app) {
    auto settings = settings_of(std::move(schedule_type), std::move(schedule_value), std::move(wipe_options),
                                std::move(shutdown_reason), auto_restart, backup_before_wipe,
                                change_map_after_wipe, std::move(map_after_wipe));
    // An id without a row changes nothing and ends at the read-back with "Query returned no rows".
    co_return co_await store_schedule(db, app, "Failed to update wipe schedule: ", std::move(settings),
                                      [id](db::Connection& conn, const db::WipeScheduleSettings& s,
                                           std::int64_t next, std::int64_t now) -> Result<std::int64_t> {
                                          // A failed update returns its error here, and
                                          // store_schedule adds the prefix.
                                          VAM_TRY_VOID(db::update_wipe_schedule(conn, id, s, next, now));
                                          // The update yields no id of its own, so the one given
                                          // is handed back for the read-back.
                                          return id;
                                      });
}

[[nodiscard]] awaitable<Result<ServerWipeSchedule>> toggle_server_wipe_schedule(std::int64_t id, bool enabled,
                                                                                Db db, ipc::AppHandle app) {
    // Read before the database call and passed in, so the store works with the wipe feature's
    // clock. Type and value are not judged here as they are on create and update.
    const std::int64_t now = now_of(app);
    co_return co_await worded(db, "Failed to toggle wipe schedule: ", [&](db::Connection& conn) {
        return db::set_wipe_schedule_enabled(conn, id, enabled, now);
    });
}

[[nodiscard]] awaitable<Status> delete_server_wipe_schedule(std::int64_t id, Db db) {
    // The bare Status of the delete passes through the same wording helper as the operations that
    // return rows.
    co_return co_await worded(db, "Failed to delete wipe schedule: ", [&](db::Connection& conn) {
        return db::delete_wipe_schedule(conn, id);
    });
}

[[nodiscard]] awaitable<Result<std::vector<ServerWipeSchedule>>> get_server_wipe_schedules(
    std::string profile_uuid, Db db) {
    // The uuid is captured by reference, which holds because the operation is awaited before this
    // coroutine ends.
    co_return co_await worded(db, "Failed to get wipe schedules: ", [&](db::Connection& conn) {
        return db::list_wipe_schedules_for_profile(conn, profile_uuid);
    });
}

[[nodiscard]] awaitable<Result<std::vector<ServerWipeSchedule>>> get_all_server_wipe_schedules(Db db) {
    co_return co_await worded(db, "Failed to get wipe schedules: ", [](db::Connection& conn) {
        return db::list_all_wipe_schedules(conn);
    });
}

[[nodiscard]] awaitable<Result<std::vector<ServerWipeSchedule>>> get_all_enabled_server_wipe_schedules(
    Db db) {
    // Has its own prefix, so a failure here can be told from one in the unfiltered listing.
    co_return co_await worded(db, "Failed to get enabled wipe schedules: ", [](db::Connection& conn) {
        return db::list_enabled_wipe_schedules(conn);
    });
}

[[nodiscard]] awaitable<Result<WipeSchedulerStatus>> get_server_wipe_scheduler_status(Db db,
                                                                                      ipc::AppHandle app) {
    auto schedules = co_await worded(db, "Failed to get schedules: ", [](db::Connection& conn) {
        return db::list_all_wipe_schedules(conn);
    });
    // Without the list there are no counts to give, so the error is returned and no partly filled
    // status.
    if (!schedules.ok()) co_return err(schedules.take_error());
    auto scheduler = app.state ? app.state->try_get<ServerWipeSchedulerService>() : nullptr;
    WipeSchedulerStatus status;
    // A missing scheduler counts as not running and is no error, so the counts still reach the
    // page.
    status.is_running = scheduler && scheduler->is_running();
    status.total_schedules = schedules->size();
    // Both numbers come from the same list: with five schedules of which three are enabled, the
    // total is 5 and the enabled count 3.
    for (const auto& s : *schedules) status.enabled_schedules += s.enabled ? 1 : 0;
    co_return status;
}

// No active session is a normal answer here, a success holding nullopt, whereas confirm and cancel
// turn the same finding into an error.
[[nodiscard]] awaitable<Result<std::optional<ServerWipeSession>>> get_active_server_wipe_session(
    std::string profile_uuid, Db db) {
    co_return co_await worded(db, "Failed to get active wipe session: ", [&](db::Connection& conn) {
        return db::find_active_wipe_session(conn, profile_uuid);
    });
}

[[nodiscard]] awaitable<Result<std::vector<ServerWipeSession>>> get_all_wipe_sessions(Db db) {
    // Covers the sessions of all profiles; the command below narrows them to one and uses the same
    // error prefix.
    co_return co_await worded(db, "Failed to get wipe sessions: ", [](db::Connection& conn) {
        return db::list_wipe_sessions(conn);
    });
}

[[nodiscard]] awaitable<Result<std::vector<ServerWipeSession>>> get_wipe_sessions(std::string profile_uuid,
                                                                                  Db db) {
    co_return co_await worded(db, "Failed to get wipe sessions: ", [&](db::Connection& conn) {
        return db::list_wipe_sessions_for_profile(conn, profile_uuid);
    });
}

[[nodiscard]] awaitable<Status> confirm_staged_server_wipe(std::string profile_uuid, Db db, Markers markers,
                                                           ipc::AppHandle app) {
    // Checked before the database is touched, so a second confirm during a marked wipe can't set
    // that session's stage and progress back to the starting values.
    if (MarkerManager::is_marked(markers->wipe_active, profile_uuid))
        co_return err("A wipe is already running for this server");
    // Finding the session and updating it happen inside one with_db call, on the same connection.
    auto confirmed = co_await with_db(db.ptr, [&](db::Connection& conn) -> Status {
        // A missing session or a failed query leaves the closure here with active_session's
        // wording, and no row is changed.
        VAM_TRY(ServerWipeSession session, active_session(conn, profile_uuid));
        return with_wipe_prefix("Failed to update wipe session: ",
                                db::update_wipe_session_progress(
                                    conn, session.id, db::wipe_stage::deleting, db::kWipeConfirmedProgress,
                                    "User confirmed wipe, starting deletion operations..."));
    });
    // A failed update returns before the event, so wipe_confirmed is not announced for a session
    // that is still unconfirmed.
    if (!confirmed.ok()) co_return confirmed;
    co_return emitted(ipc::emit::wipe_confirmed(app, profile_uuid));
}

[[nodiscard]] awaitable<Status> cancel_staged_server_wipe(std::string profile_uuid, Db db,
                                                          ipc::AppHandle app) {
    // Taken before the database call; it is the time passed along when the session is ended.
    const std::int64_t now = now_of(app);
    auto cancelled = co_await with_db(db.ptr, [&](db::Connection& conn) -> Status {
        VAM_TRY(ServerWipeSession session, active_session(conn, profile_uuid));
        // The session is ended through complete_wipe_session, and the text passed with it records
        // that the user cancelled.
        return with_wipe_prefix(
            "Failed to cancel wipe session: ",
            db::complete_wipe_session(conn, session.id, "User cancelled staged wipe", now));
    });
    // As with confirming, the event follows a stored change and is skipped when storing failed.
    if (!cancelled.ok()) co_return cancelled;
    co_return emitted(ipc::emit::wipe_cancelled(app, profile_uuid));
}

}  // namespace vam::commands::server_wipe_commands
