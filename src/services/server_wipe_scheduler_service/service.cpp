// The wipe scheduler's loop and its two passes: due schedules run through the wipe run, and the
// sessions the operator confirmed are carried through the deletion.
#include "database/profiles.hpp"
#include "database/server_wipe.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "services/server_wipe_scheduler_service.hpp"
#include "services/server_wipe_scheduler_service/operations.hpp"
#include "services/server_wipe_scheduler_service/run.hpp"
#include "services/server_wipe_scheduler_service/run_times.hpp"
#include "services/setup_context.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

using wipe_run::kLogModule;
namespace stage = database::wipe_stage;

constexpr const char* kServerRunning = "Server is running; stop it before confirming the wipe";

SchedulerLoop::Texts loop_texts() {
    return {"wipe_scheduler_running", "Wipe scheduler service is already running",
            "Wipe scheduler service is not running", "wipe scheduler loop"};
}

}  // namespace

ServerWipeSchedulerService::ServerWipeSchedulerService(MarkerManager markers)
    : ServerWipeSchedulerService(ipc::AppHandle{}, nullptr, std::move(markers)) {}

// markers_ copies the parameter and loop_ then moves from it, so markers_ must be declared before
// loop_ in the class: members are initialised in declaration order.
ServerWipeSchedulerService::ServerWipeSchedulerService(ipc::AppHandle app,
                                                       std::shared_ptr<database::DatabaseManager> db,
                                                       MarkerManager markers)
    : app_(std::move(app)),
      db_(std::move(db)),
      markers_(markers),
      loop_(std::move(markers), &MarkerManager::wipe_scheduler_running,
            &MarkerManager::set_wipe_scheduler_running, loop_texts()) {}

// An id of 0 stands for no listener. stop() leaves the listener registered, so it is removed here.
ServerWipeSchedulerService::~ServerWipeSchedulerService() {
    if (confirmed_listener_ != 0 && app_.events) app_.events->unlisten(confirmed_listener_);
}

const std::string& ServerWipeSchedulerService::db_path() const {
    static const std::string none;
    return db_ ? db_->db_path() : none;
}

// The object must be owned by a shared_ptr, since the loop coroutine and the listener both start
// from shared ownership. When loop_ refuses to start, the call ends before the listener is
// touched.
Status ServerWipeSchedulerService::start() {
    VAM_TRY_VOID(loop_.start(
        [self = shared_from_this()](LoopGeneration::Ticket t) { return self->run_loop(std::move(t)); }));
    // A confirmation from the pages starts the next pass at once instead of at the end of the sleep.
    if (confirmed_listener_ == 0 && app_.events)
        confirmed_listener_ = app_.events->listen(std::string(ipc::event::wipe_confirmed),
                                                  [weak = weak_from_this()](const std::string&) {
                                                      // The listener holds only a weak pointer: a strong
                                                      // one would keep the service alive, and its
                                                      // destructor, which removes the listener, would not
                                                      // run.
                                                      if (auto self = weak.lock()) {
                                                          self->confirmed_pending_ = true;
                                                          self->loop_.wake();
                                                      }
                                                  });
    VAM_LOG_INFO(kLogModule, "Server wipe scheduler service started");
    return {};
}

Status ServerWipeSchedulerService::stop() {
    VAM_TRY_VOID(loop_.stop());
    VAM_LOG_INFO(kLogModule, "Server wipe scheduler service stopped");
    return {};
}

awaitable<void> ServerWipeSchedulerService::run_loop(LoopGeneration::Ticket ticket) {
    auto self = shared_from_this();
    VAM_LOG_INFO(kLogModule, "[WIPE] Scheduler loop started");
    // Due schedules come first, then confirmed sessions, one after the other on this loop. Errors
    // of a pass are logged and not passed on, so a failed pass does not end the loop.
    co_await loop_.run(ticket, timings.period, [self]() -> awaitable<void> {
        if (auto done = co_await self->process_scheduled_wipes(); !done.ok())
            VAM_LOG_ERROR(kLogModule, "[WIPE] Error processing scheduled wipes: {}", done.error());
        // A confirmation that lands while the pass runs finds no sleep to wake: it is taken up here.
        do {
            // Cleared before the pass, not after it: a confirmation that arrives once the sessions
            // are listed sets it again and brings another round. Cleared afterwards, that
            // confirmation would have to wait for the next period.
            self->confirmed_pending_ = false;
            if (auto done = co_await self->process_confirmed_wipes(); !done.ok())
                VAM_LOG_ERROR(kLogModule, "[WIPE] Error processing confirmed wipes: {}", done.error());
        } while (self->confirmed_pending_);
    });
    VAM_LOG_INFO(kLogModule, "[WIPE] Scheduler loop ended");
}

// One clock reading serves the whole pass. Schedules are awaited one by one, so a wipe with a long
// countdown holds back those after it, and they are still judged by the time the pass began.
awaitable<Status> ServerWipeSchedulerService::process_scheduled_wipes() {
    if (!db_) co_return err("Failed to acquire read lock: no database");
    const std::int64_t now = now_seconds();
    auto schedules = co_await db_->read(
        [now](database::Connection& c) { return database::list_wipe_schedules_for_pass(c, now); });
    if (!schedules.ok()) co_return err("Failed to get wipe schedules: " + schedules.error());
    for (auto& schedule : *schedules) {
        // A schedule without a next run gets one computed and stored first. When either step
        // fails, this schedule is skipped and the rest of the list goes on.
        if (!schedule.next_run_at) {
            auto next =
                wipe_timing::calculate_next_wipe_run(schedule.schedule_type, schedule.schedule_value, now);
            if (!next.ok()) {
                VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to calculate next run time for schedule {}: {}",
                              schedule.id, next.error());
                continue;
            }
            auto stored =
                co_await db_->execute_write([id = schedule.id, at = *next, now](database::Connection& c) {
                    auto s = database::update_wipe_next_run_at(c, id, at, now);
                    return s.ok() ? s : err("Failed to update next_run_at: " + s.error());
                });
            if (!stored.ok()) {
                VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to update next_run_at for schedule {}: {}",
                              schedule.id, stored.error());
                continue;
            }
            schedule.next_run_at = *next;
        }
        // Overdue runs count as due: with now at 1000, a next run of 940 or 1000 starts at once
        // and one of 1001 waits.
        if (*schedule.next_run_at <= now) co_await run_due_schedule(schedule, now);
    }
    co_return Status{};
}

awaitable<void> ServerWipeSchedulerService::run_due_schedule(const ServerWipeSchedule& schedule,
                                                             std::int64_t now) {
    VAM_LOG_INFO(kLogModule, "[WIPE] Executing scheduled wipe: {} (ID: {})",
                 database::schedule_display_name(schedule.schedule_type), schedule.id);
    // The result decides whether the schedule moves on: a failure returns before the update below,
    // so the schedule stays due for the next pass, while a success and a cancelled countdown both
    // reach it.
    auto ran = co_await execute_scheduled_wipe(schedule);
    if (!ran.ok()) {
        // A cancelled countdown is the operator's answer to this run: starting a new one every
        // minute would overrule it, so the schedule moves on as after a run.
        if (ran.error() != wipe_run::kCancelledByUser) {
            VAM_LOG_ERROR(kLogModule,
                          "[WIPE] Failed to execute scheduled wipe {}: {} — will retry on next cycle",
                          schedule.id, ran.error());
            co_return;
        }
        VAM_LOG_INFO(kLogModule, "[WIPE] Wipe skipped: shutdown cancelled by user");
    }
    // After a success execute_scheduled_wipe has already stored run times from its own clock
    // reading; these, worked out from the start of the pass, replace them. After a cancelled
    // countdown this is the only write.
    if (auto kept = co_await update_schedule_execution_times(schedule, now); !kept.ok())
        VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to update wipe execution times: {}", kept.error());
}

awaitable<Status> ServerWipeSchedulerService::update_schedule_execution_times(ServerWipeSchedule schedule,
                                                                              std::int64_t now) {
    co_return co_await blocking([path = db_path(), schedule = std::move(schedule), now]() -> Status {
        auto conn = database::open_wipe_connection(path);
        if (!conn.ok()) return err(conn.error());
        return wipe_times::store_run_times(*conn, schedule, now, wipe_times::kBookkeepingTexts);
    });
}

// Two levels: the outer one is empty when no outcome is remembered for the session, the inner one
// is empty when its operations succeeded and holds their error otherwise. For session 7 with a
// failed deletion the result holds the error text; for an unknown session it is std::nullopt.
std::optional<std::optional<std::string>> ServerWipeSchedulerService::operations_outcome(
    std::int64_t session_id) {
    std::lock_guard l(ran_m_);
    auto it = operations_ran_.find(session_id);
    if (it == operations_ran_.end()) return std::nullopt;
    return it->second;
}
void ServerWipeSchedulerService::remember_operations(std::int64_t session_id,
                                                     std::optional<std::string> error) {
    std::lock_guard l(ran_m_);
    operations_ran_[session_id] = std::move(error);
}
// To be called once the session row is closed: while it still stands at "deleting", a later pass
// without the outcome would run the deletion a second time.
void ServerWipeSchedulerService::forget_operations(std::int64_t session_id) {
    std::lock_guard l(ran_m_);
    operations_ran_.erase(session_id);
}

awaitable<Status> ServerWipeSchedulerService::process_confirmed_wipes() {
    auto opened = co_await blocking([path = db_path()] { return database::open_wipe_connection(path); });
    if (!opened.ok()) co_return err(opened.error());
    database::Connection& conn = *opened;
    auto sessions = co_await blocking([&] { return database::list_wipe_sessions(conn); });
    if (!sessions.ok()) co_return err("Failed to get wipe sessions: " + sessions.error());
    for (const auto& session : *sessions) {
        if (session.current_stage != stage::deleting) continue;
        // An error ends the pass and leaves the sessions after it for a later one; a profile
        // already being wiped or work that was cut returns success, and the pass goes on.
        VAM_CO_TRY_VOID(co_await process_confirmed_session(conn, session));
    }
    co_return Status{};
}

awaitable<Status> ServerWipeSchedulerService::fail_confirmed(database::Connection& conn,
                                                             std::int64_t session_id,
                                                             const std::string& error,
                                                             const std::string& event_text) {
    // Closed first, forgotten second: when the row cannot be written, a remembered outcome stays,
    // and the next pass repeats only this write and not the deletion.
    VAM_CO_TRY_VOID(co_await wipe_run::close_as_failed(*this, conn, session_id, error, event_text));
    forget_operations(session_id);
    co_return Status{};
}

awaitable<Status> ServerWipeSchedulerService::process_confirmed_session(database::Connection& conn,
                                                                        const ServerWipeSession& session) {
    VAM_LOG_INFO(kLogModule, "[WIPE] Processing confirmed wipe session: {} (ID: {})", session.schedule_name,
                 session.id);
    auto schedules = co_await blocking(
        [&] { return database::list_wipe_schedules_for_profile(conn, session.profile_uuid); });
    if (!schedules.ok()) co_return err("Failed to get wipe schedules: " + schedules.error());
    const ServerWipeSchedule* schedule = nullptr;
    for (const auto& s : *schedules)
        if (s.id == session.schedule_id) schedule = &s;
    if (!schedule) co_return err("Schedule not found for session: " + std::to_string(session.id));
    auto profiles = co_await blocking([&] { return database::list_profiles_sorted(conn); });
    if (!profiles.ok()) co_return err("Failed to get profiles: " + profiles.error());
    const Profile* profile = nullptr;
    for (const auto& p : *profiles)
        if (p.uuid == session.profile_uuid) profile = &p;
    if (!profile) co_return err("Profile not found: " + session.profile_uuid);

    auto mark = wipe_times::WipeMark::claim(markers_, profile->uuid);
    if (!mark.ok()) {
        // Left at "deleting" for a later pass.
        VAM_LOG_ERROR(kLogModule, "[WIPE] Confirmed wipe session {} not processed: {}", session.id,
                      mark.error());
        co_return Status{};
    }
    const auto work = track_profile_work(app_, long_work::kWipe, profile->uuid, "the wipe");
    // A stored outcome means that an earlier pass ran the operations but did not get the session
    // past "deleting". Deletion and map change are then skipped, and only the closing steps are
    // tried again.
    auto outcome = operations_outcome(session.id);
    // Operations that an earlier pass ran whole: the wipe has its outcome.
    if (outcome && !*outcome) (void)work.finish();
    if (!outcome) {
        // Files are never deleted under a running server.
        if (co_await blocking([t = profile->tracking_id] { return wipe_run::server_process_exists(t); })) {
            VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to execute confirmed wipe operations: {}",
                          kServerRunning);
            // No outcome is remembered, as nothing was deleted; the session is closed as failed
            // instead of waiting for the server to stop.
            co_return co_await fail_confirmed(conn, session.id, kServerRunning, kServerRunning);
        }
        auto wiped = co_await blocking([&] {
            return wipe_operations::execute_wipe_operations(
                {*this, app_, *profile, *schedule, conn, session.wipe_id, session.id, &work});
        });
        // Checked before the outcome is remembered: cut work is neither a success nor a failure of
        // the wipe, and remembering it would let a later pass close the session as failed.
        if (!wiped.ok() && work.cut()) {
            // Left under way, as a kill leaves it: the next launch closes it as interrupted.
            VAM_LOG_WARN(kLogModule, "[WIPE] Confirmed wipe session {} ended unfinished: {}", session.id,
                         wiped.error());
            co_return Status{};
        }
        // The typed empty optional fills the outer level and leaves the inner one empty, which
        // stands for success. Assigning std::nullopt would empty the outer level, and *outcome
        // below would have no value to read.
        outcome = wiped.ok() ? std::optional<std::string>() : std::optional<std::string>(wiped.error());
        // Stored before the map change and the closing steps, so that a failed write there does
        // not lead to a second deletion.
        remember_operations(session.id, *outcome);
        if (wiped.ok() && schedule->change_map_after_wipe && schedule->map_after_wipe)
            co_await wipe_run::change_map_after_wipe(*this, *profile, *schedule->map_after_wipe, conn);
    }
    if (*outcome) {
        VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to execute confirmed wipe operations: {}", **outcome);
        co_return co_await fail_confirmed(conn, session.id, **outcome, "Wipe failed: " + **outcome);
    }
    co_return co_await complete_confirmed(conn, session, *schedule, *profile);
}

awaitable<Status> ServerWipeSchedulerService::complete_confirmed(database::Connection& conn,
                                                                 const ServerWipeSession& session,
                                                                 const ServerWipeSchedule& schedule,
                                                                 const Profile& profile) {
    // The restart step puts the session at "restarting" with 90 percent; without a restart the row
    // goes straight to the completed stage at 100. A start that fails is only logged, so the
    // session is completed in that case too.
    if (schedule.auto_restart) {
        VAM_CO_TRY_VOID(co_await wipe_run::restart_after_wipe(*this, conn, session.id, profile, 90, false));
    } else {
        auto done = co_await wipe_run::record_progress(*this, conn, session.id, stage::completed, 100,
                                                       "Wipe completed successfully", false);
        if (!done.ok()) co_return err("Failed to update session progress: " + done.error());
    }
    const auto now = now_seconds();
    auto completed = co_await blocking(
        [&] { return database::complete_wipe_session(conn, session.id, std::nullopt, now); });
    if (!completed.ok()) co_return err("Failed to mark session as completed: " + completed.error());
    forget_operations(session.id);
    VAM_LOG_INFO(kLogModule, "[WIPE] Confirmed wipe completed successfully for server: {}", profile.name);
    auto row = co_await wipe_run::read_session(conn, session.id);
    (void)ipc::emit::wipe_completed(app_, row ? *row : database::without_passwords(session));
    co_return Status{};
}

void build_server_wipe_scheduler_service(SetupContext& ctx) {
    ctx.manage(std::make_shared<ServerWipeSchedulerService>(ctx.app, ctx.db_manager, ctx.markers));
}

// Asks first whether the loop runs, since stopping an idle one is refused with an error.
void stop_server_wipe_scheduler_service(const ipc::AppHandle& app) {
    if (auto service = app.state->try_get<ServerWipeSchedulerService>(); service && service->is_running())
        (void)service->stop();
}

// Must finish before the loop starts: the session of a wipe that is really running is active too
// and would be closed here as interrupted. A failed write to a session ends the sweep, is logged,
// and leaves the remaining sessions as they are.
[[nodiscard]] awaitable<void> ServerWipeSchedulerService::close_interrupted_sessions() {
    auto closed = co_await blocking([path = db_path(), now = now_seconds()]() -> Status {
        VAM_TRY(auto conn, database::open_wipe_connection(path));
        VAM_TRY(auto sessions, database::list_wipe_sessions(conn));
        for (const auto& s : sessions) {
            if (!s.is_active) continue;
            // Still at the progress of a confirmation, so its operations have not moved it on: the
            // session is left for process_confirmed_wipes to carry out.
            if (s.current_stage == stage::deleting &&
                s.progress_percentage == database::kWipeConfirmedProgress)
                continue;
            // The percentage tells the endings apart: a row at the deleting stage with 100 is
            // completed, while one at the preparing_shutdown stage with 5 is closed as
            // interrupted.
            if (s.current_stage == stage::deleting && s.progress_percentage == 100) {
                // Its operations had ended, its backup folder named whole: only the completion was
                // left when the application ended.
                VAM_TRY_VOID(database::complete_wipe_session(conn, s.id, std::nullopt, now));
                VAM_LOG_WARN(kLogModule,
                             "[WIPE] Wipe session {} (Wipe ID: {}) had finished its operations when the "
                             "application ended; closed as completed",
                             s.id, s.wipe_id);
            } else {
                VAM_TRY_VOID(database::close_interrupted_wipe_session(conn, s.id, now));
                VAM_LOG_WARN(kLogModule,
                             "[WIPE] Wipe session {} (Wipe ID: {}) was interrupted when the application "
                             "ended; closed as interrupted",
                             s.id, s.wipe_id);
            }
            // Both endings move the schedule on. Otherwise its old next_run_at could still be due,
            // and the first pass after launch would start the same wipe again.
            auto schedule = database::find_wipe_schedule(conn, s.schedule_id);
            if (!schedule.ok()) continue;  // removed since
            if (auto kept = wipe_times::store_run_times(conn, *schedule, now, wipe_times::kRunTexts);
                !kept.ok())
                VAM_LOG_ERROR(kLogModule,
                              "[WIPE] Failed to move schedule {} on after its interrupted wipe: {}",
                              schedule->id, kept.error());
        }
        return {};
    });
    if (!closed.ok())
        VAM_LOG_ERROR(kLogModule, "[WIPE] Failed to close interrupted wipe sessions: {}", closed.error());
}

[[nodiscard]] awaitable<void> close_interrupted_wipe_sessions_at_launch(SetupContext ctx) {
    co_await ctx.get<ServerWipeSchedulerService>()->close_interrupted_sessions();
}

// A refused start is printed and the launch goes on without the scheduler. The co_return makes
// this a coroutine, as nothing else in the body awaits.
[[nodiscard]] awaitable<void> start_server_wipe_scheduler_at_launch(SetupContext ctx) {
    auto started = ctx.get<ServerWipeSchedulerService>()->start();
    if (!started.ok()) print_line_err("Failed to start server wipe scheduler: " + started.error());
    co_return;
}

}  // namespace vam
