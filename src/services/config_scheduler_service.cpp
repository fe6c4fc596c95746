/*
 * Applies and reverts scheduled config changes from a periodic loop. Each pass takes one reading
 * of the clock, lists the candidate changes and filters them with needs_pass(). process_change()
 * then locks a change, reads it again and asks due_time() when it is due. What is due goes through
 * hand_on() to apply_change() or revert_change(). A change with no stored time gets one computed
 * and saved first, so later passes compare against a fixed moment.
 */
#include "services/config_scheduler_service.hpp"

#include <string>

#include "database/config_scheduler.hpp"
#include "logging/log.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

constexpr const char* kConfigSchedulerServiceLog = "services::config_scheduler_service";

Result<std::vector<ConfigScheduledChange>> read_changes_for_pass(database::Connection& c, std::int64_t now) {
    auto changes = database::list_config_changes_for_pass(c, now);
    if (!changes.ok()) return err("Failed to get scheduled changes: " + changes.error());
    return changes;
}

// Whether a pass has anything to do with a change: a due time to compute, or one that has come.
bool needs_pass(const ConfigScheduledChange& c, std::int64_t now) {
    // A missing time and 0 both mean "not computed yet", and that test comes first so the
    // dereference only happens on a set value. With now = 1000, a stored 0 or 1000 needs the pass
    // and 1001 does not.
    if (!c.is_currently_applied) return c.next_apply_at.value_or(0) == 0 || *c.next_apply_at <= now;
    if (!c.auto_revert) return false;
    // Without both parts of a revert schedule no time can be computed, so such a change is left
    // alone.
    if (c.next_revert_at.value_or(0) == 0) return c.revert_schedule_type && c.revert_schedule_value;
    return *c.next_revert_at <= now;
}

}  // namespace

ConfigSchedulerService::ConfigSchedulerService(ipc::AppHandle app,
                                               std::shared_ptr<database::DatabaseManager> db,
                                               MarkerManager markers,
                                               std::shared_ptr<ConfigSchedulerConsole> console)
    : app_(std::move(app)),
      db_(std::move(db)),
      loop_(std::move(markers), &MarkerManager::config_scheduler_running,
            &MarkerManager::set_config_scheduler_running,
            {"config_scheduler_running", "Config scheduler service is already running",
             "Config scheduler service is not running", "config scheduler loop"}),
      console_(std::move(console)) {}

bool ConfigSchedulerService::is_running() const {
    return loop_.is_running();
}

Status ConfigSchedulerService::start() {
    // VAM_TRY_VOID returns early on a refusal, so the line below is logged only when the loop did
    // start.
    VAM_TRY_VOID(loop_.start(
        [self = shared_from_this()](LoopGeneration::Ticket t) { return self->run_loop(std::move(t)); }));
    VAM_LOG_INFO(kConfigSchedulerServiceLog, "[CONFIG_SCHEDULER] Service started");
    return {};
}

Status ConfigSchedulerService::stop() {
    VAM_TRY_VOID(loop_.stop());
    VAM_LOG_INFO(kConfigSchedulerServiceLog, "[CONFIG_SCHEDULER] Service stopped");
    return {};
}

bool ConfigSchedulerService::loop_is_current(const LoopGeneration::Ticket& ticket) const {
    return loop_.is_current(ticket);
}

std::int64_t ConfigSchedulerService::now_seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count();
}

awaitable<void> ConfigSchedulerService::run_loop(LoopGeneration::Ticket ticket) {
    auto self = shared_from_this();
    VAM_LOG_INFO(kConfigSchedulerServiceLog, "[CONFIG_SCHEDULER] Scheduler loop started");
    // An error of one pass is logged inside the callback and does not end the loop; the next pass
    // starts from a fresh list.
    co_await loop_.run(ticket, period, [self]() -> awaitable<void> {
        auto done = co_await self->process_scheduled_changes();
        if (!done.ok())
            VAM_LOG_ERROR(kConfigSchedulerServiceLog,
                          "[CONFIG_SCHEDULER] Error processing scheduled changes: {}", done.error());
    });
    VAM_LOG_INFO(kConfigSchedulerServiceLog, "[CONFIG_SCHEDULER] Scheduler loop ended");
}

Result<std::int64_t> ConfigSchedulerService::calculate_next_run(std::string_view kind,
                                                                std::string_view schedule_value,
                                                                std::int64_t now) {
    return database::config_schedule::calculate_next_run(kind, schedule_value, now);
}

// The same `now` serves the query, the filter and every due time, so a slow change does not alter
// what counts as due for those after it. Changes are handled one at a time, and a failure on one
// does not show in the returned Status.
awaitable<Status> ConfigSchedulerService::process_scheduled_changes() {
    const std::int64_t now = now_seconds();
    auto changes =
        co_await db_->read([now](database::Connection& c) { return read_changes_for_pass(c, now); });
    if (!changes.ok()) co_return err(changes.error());
    for (const auto& change : *changes)
        if (needs_pass(change, now)) co_await process_change(change, now);
    co_return Status{};
}

// Returns the stored time, or computes one and saves it. nullopt means that failed and has been
// logged, so the caller has nothing to report. For a revert without a stored time, both revert
// schedule fields must be set, because they are dereferenced here; process_change() checks that.
awaitable<std::optional<std::int64_t>> ConfigSchedulerService::due_time(const ConfigScheduledChange& change,
                                                                        bool revert, std::int64_t now) {
    const char* what = revert ? "revert" : "apply";
    const auto stored = revert ? change.next_revert_at : change.next_apply_at;
    // A stored time is returned even when it is past: 900 at now = 1000 makes the change due at
    // once.
    if (stored.value_or(0) != 0) co_return *stored;
    const std::string& kind = revert ? *change.revert_schedule_type : change.schedule_type;
    const std::string& value = revert ? *change.revert_schedule_value : change.schedule_value;
    auto next = calculate_next_run(kind, value, now);
    if (!next.ok()) {
        VAM_LOG_ERROR(kConfigSchedulerServiceLog,
                      "[CONFIG_SCHEDULER] Failed to calculate next {} time for change {}: {}", what,
                      change.id, next.error());
        co_return std::nullopt;
    }
    const std::int64_t time = *next;
    auto stored_now =
        co_await db_->execute_write([id = change.id, time, now, revert](database::Connection& c) -> Status {
            auto done = revert ? database::update_next_revert_at(c, id, time, now)
                               : database::update_next_apply_at(c, id, time, now);
            if (!done.ok()) return err("Failed to update: " + done.error());
            return {};
        });
    if (!stored_now.ok()) {
        VAM_LOG_ERROR(kConfigSchedulerServiceLog,
                      "[CONFIG_SCHEDULER] Failed to update next_{}_at for change {}: {}", what, change.id,
                      stored_now.error());
        // A time that could not be saved is not acted on; the change keeps its old row and is
        // computed again on a later pass.
        co_return std::nullopt;
    }
    co_return time;
}

awaitable<void> ConfigSchedulerService::process_change(const ConfigScheduledChange& listed,
                                                       std::int64_t now) {
    // A change a command works on is left for the next pass; one the command finished since the
    // list was read is judged as stored now.
    auto guard_m = change_guard(listed.id);
    // The test avoids waiting behind a command, while the lock keeps commands out for the rest of
    // this pass over the change.
    if (guard_m->held()) co_return;
    auto guard = co_await guard_m->lock();
    auto stored = co_await reread(listed.id);
    // The change may have been deleted, switched off or already handled since the list was read,
    // so the filter runs again on the fresh row.
    if (!stored || !stored->is_active || !needs_pass(*stored, now)) co_return;
    // From here on only the fresh row counts; `listed` may be out of date.
    const ConfigScheduledChange& change = *stored;
    if (!change.is_currently_applied) {
        auto due = co_await due_time(change, false, now);
        if (!due) co_return;
        // A time just computed usually lies ahead, so the change waits for a later pass; one that
        // has come is handed on now.
        if (*due <= now) co_await hand_on(change, false);
    }
    // Only a change applied when the pass began is reverted, so the earliest revert is a pass later.
    if (!change.is_currently_applied || !change.auto_revert) co_return;
    // Guards the dereferences in due_time(): without a stored time, both schedule fields are
    // needed.
    if (change.next_revert_at.value_or(0) == 0 &&
        (!change.revert_schedule_type || !change.revert_schedule_value))
        co_return;
    auto due = co_await due_time(change, true, now);
    if (due && *due <= now) co_await hand_on(change, true);
}

// The outcome is only logged and not returned, so the pass goes on with the next change. It is
// called with the change's guard held.
awaitable<void> ConfigSchedulerService::hand_on(const ConfigScheduledChange& change, bool revert) {
    VAM_LOG_INFO(kConfigSchedulerServiceLog, "[CONFIG_SCHEDULER] {} scheduled change: {} (id={})",
                 revert ? "Reverting" : "Applying", change.name, change.id);
    Status done;
    if (revert)
        done = co_await revert_change(change);
    else
        done = co_await apply_change(change);
    if (!done.ok())
        VAM_LOG_ERROR(kConfigSchedulerServiceLog, "[CONFIG_SCHEDULER] Failed to {} change {}: {}",
                      revert ? "revert" : "apply", change.id, done.error());
}

void build_config_scheduler_service(SetupContext& ctx) {
    // The console is the RCON manager's, registered with the server control before any service.
    ctx.manage(std::make_shared<ConfigSchedulerService>(ctx.app, ctx.db_manager, ctx.markers,
                                                        ctx.app.state->try_get<ConfigSchedulerConsole>()));
}

// start() is an ordinary call, and co_return makes this function a coroutine. A refusal is printed
// and does not reach the launch.
[[nodiscard]] awaitable<void> start_config_scheduler_at_launch(SetupContext ctx) {
    auto started = ctx.get<ConfigSchedulerService>()->start();
    if (started.ok())
        print_line_out("Config scheduler service started");
    else
        print_line_err("Failed to start config scheduler service: " + started.error());
    co_return;
}

}  // namespace vam
