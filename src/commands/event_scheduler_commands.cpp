#include "commands/event_scheduler_commands.hpp"

#include <algorithm>
#include <functional>

#include "database/event_scheduler.hpp"
#include "logging/log.hpp"
#include "services/started_event_release.hpp"

namespace vam::commands::event_scheduler_commands {

namespace {

using database::Connection;

constexpr const char* kEventSchedulerCommandsLog = "commands::event_scheduler_commands";
constexpr const char* kToggleFailed = "Failed to toggle scheduled event: ";
constexpr const char* kDeleteFailed = "Failed to delete scheduled event: ";
constexpr const char* kUpdateFailed = "Failed to update scheduled event: ";
constexpr const char* kResetFailed = "Failed to reset scheduled event: ";

// A database failure as the command words it; the lock's own failure (from with_db) stays as it is.
template <class T>
Result<T> prefixed_result(Result<T> r, const char* prefix) {
    if (!r.ok()) return err(prefix + r.error());
    return r;
}

// The servers' `mods` argument lists whole numbers only: anything else would reach every target's
// command line.
Status check_mod_ids(const std::vector<std::string>& mod_ids) {
    for (const auto& id : mod_ids)
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return err("Mod IDs must be whole numbers: " + id);
    return {};
}

// Before a disable or a delete: an event that started and has not ended is released from its
// servers, with the database lock let go for the file work. Nothing to do without a registered
// release, or for a row that is missing or already ended; whether it started is read by the
// release itself, after any start under way has ended.
[[nodiscard]] awaitable<Status> release_if_started(const Db& db, const ipc::AppHandle& app, std::int64_t id,
                                                   const char* failure_prefix,
                                                   std::function<bool(const ScheduledEvent&)> changes = {}) {
    auto release = app.state ? app.state->try_get<StartedEventRelease>() : nullptr;
    if (!release) co_return Status{};
    VAM_CO_TRY(
        auto started,
        co_await with_db(
            db.ptr, [id, failure_prefix, changes](Connection& c) -> Result<std::optional<ScheduledEvent>> {
                auto event = database::find_scheduled_event(c, id);
                if (!event.ok() && event.error() == database::kNoRows) return std::optional<ScheduledEvent>{};
                if (!event.ok()) return err(failure_prefix + event.error());
                // Whether it has started is the service's to say, under the event's lock: a start
                // under way marks the event started only after its servers have the mods, and a
                // release decided before that mark would leave them there.
                if (event->is_ended || (changes && !changes(*event))) return std::optional<ScheduledEvent>{};
                return std::optional<ScheduledEvent>(std::move(event).value());
            }));
    if (!started) co_return Status{};
    co_return co_await release->release_started_event(std::move(*started));
}

}  // namespace

[[nodiscard]] awaitable<Result<ScheduledEvent>> create_scheduled_event(CreateScheduledEventRequest request,
                                                                       Db db) {
    VAM_LOG_INFO(kEventSchedulerCommandsLog, "[EVENT_SCHEDULER] Creating scheduled event: {}", request.name);
    if (auto checked = check_mod_ids(request.mod_ids); !checked.ok()) co_return err(checked.take_error());
    co_return co_await with_db(db.ptr, [request = std::move(request)](Connection& c) {
        return prefixed_result(database::insert_scheduled_event(c, request),
                               "Failed to create scheduled event: ");
    });
}

[[nodiscard]] awaitable<Result<ScheduledEvent>> update_scheduled_event(UpdateScheduledEventRequest request,
                                                                       Db db, ipc::AppHandle app) {
    VAM_LOG_INFO(kEventSchedulerCommandsLog, "[EVENT_SCHEDULER] Updating scheduled event: {} (id={})",
                 request.name, request.id);
    if (auto checked = check_mod_ids(request.mod_ids); !checked.ok()) co_return err(checked.take_error());
    // New ids or targets would leave the old ones on the servers for good.
    VAM_CO_TRY_VOID(co_await release_if_started(
        db, app, request.id, kUpdateFailed, [&request](const ScheduledEvent& stored) {
            return stored.mod_ids != request.mod_ids || stored.profile_uuids != request.profile_uuids;
        }));
    co_return co_await with_db(db.ptr, [request = std::move(request)](Connection& c) {
        return prefixed_result(database::update_scheduled_event_definition(c, request), kUpdateFailed);
    });
}

[[nodiscard]] awaitable<Result<ScheduledEvent>> toggle_scheduled_event(std::int64_t id, bool is_active, Db db,
                                                                       ipc::AppHandle app) {
    VAM_LOG_INFO(kEventSchedulerCommandsLog, "[EVENT_SCHEDULER] Toggling event id={} active={}", id,
                 is_active);
    if (is_active) {
        // The check and the change under one hold of the lock.
        co_return co_await with_db(db.ptr, [id](Connection& c) -> Result<ScheduledEvent> {
            auto event = database::find_scheduled_event(c, id);
            if (!event.ok()) return err("Failed to fetch event: " + event.error());
            if (event->end_datetime <= database::unix_seconds_now())
                return err("Cannot enable an event whose end date is in the past. Edit the dates first.");
            return prefixed_result(database::set_scheduled_event_active(c, id, true), kToggleFailed);
        });
    }
    VAM_CO_TRY_VOID(co_await release_if_started(db, app, id, kToggleFailed));
    co_return co_await with_db(db.ptr, [id](Connection& c) {
        return prefixed_result(database::set_scheduled_event_active(c, id, false), kToggleFailed);
    });
}

[[nodiscard]] awaitable<Result<ScheduledEvent>> reset_scheduled_event(std::int64_t id, Db db,
                                                                      ipc::AppHandle app) {
    VAM_LOG_INFO(kEventSchedulerCommandsLog, "[EVENT_SCHEDULER] Resetting event id={}", id);
    VAM_CO_TRY_VOID(co_await release_if_started(db, app, id, kResetFailed));
    co_return co_await with_db(db.ptr, [id](Connection& c) {
        return prefixed_result(database::reset_scheduled_event_state(c, id), kResetFailed);
    });
}

[[nodiscard]] awaitable<Status> delete_scheduled_event(std::int64_t id, Db db, ipc::AppHandle app) {
    VAM_LOG_INFO(kEventSchedulerCommandsLog, "[EVENT_SCHEDULER] Deleting event id={}", id);
    VAM_CO_TRY_VOID(co_await release_if_started(db, app, id, kDeleteFailed));
    co_return co_await with_db(db.ptr, [id](Connection& c) {
        return prefixed_result(database::delete_scheduled_event_row(c, id), kDeleteFailed);
    });
}

[[nodiscard]] awaitable<Result<ScheduledEvent>> get_scheduled_event(std::int64_t id, Db db) {
    co_return co_await with_db(db.ptr, [id](Connection& c) {
        return prefixed_result(database::find_scheduled_event(c, id), "Failed to get scheduled event: ");
    });
}

[[nodiscard]] awaitable<Result<std::vector<ScheduledEvent>>> get_all_scheduled_events(
    std::optional<bool> active_only, Db db) {
    co_return co_await with_db(db.ptr, [active = active_only.value_or(false)](Connection& c) {
        return prefixed_result(database::list_scheduled_events(c, active),
                               "Failed to get scheduled events: ");
    });
}

[[nodiscard]] awaitable<Result<std::vector<EventSchedulerHistoryEntry>>> get_event_scheduler_history(
    std::optional<std::int64_t> event_id, std::optional<std::uint32_t> limit,
    std::optional<std::uint32_t> offset, Db db) {
    co_return co_await with_db(db.ptr, [=](Connection& c) {
        return prefixed_result(database::get_event_history(c, event_id, limit, offset),
                               "Failed to get event history: ");
    });
}

[[nodiscard]] awaitable<Result<std::int64_t>> delete_old_event_scheduler_history(std::int64_t days, Db db) {
    auto cutoff = database::history_cutoff(days, database::unix_seconds_now());
    if (!cutoff.ok()) co_return err(cutoff.take_error());
    co_return co_await with_db(db.ptr, [cutoff = *cutoff, days](Connection& c) {
        return prefixed_result(database::delete_event_history_before(c, cutoff, days),
                               "Failed to delete old event history: ");
    });
}

[[nodiscard]] awaitable<Status> start_event_scheduler_service(Scheduler scheduler) {
    co_return scheduler->start();
}

[[nodiscard]] awaitable<Status> stop_event_scheduler_service(Scheduler scheduler) {
    co_return scheduler->stop();
}

[[nodiscard]] awaitable<Result<Json>> get_event_scheduler_service_status(Scheduler scheduler) {
    co_return Json{{"is_running", scheduler->is_running()}};
}

}  // namespace vam::commands::event_scheduler_commands
