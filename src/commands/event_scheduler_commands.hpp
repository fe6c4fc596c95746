#pragma once
// The event scheduler page's commands: the scheduled in-game events (create, edit, enable, reset,
// delete, read) and their history. They change rows only; the scheduler acts on them at its next
// pass. Argument keys are snake case.
#include <cstdint>
#include <optional>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/event_scheduler.hpp"
#include "model/schedule_requests.hpp"
#include "services/event_scheduler_service.hpp"

namespace vam::commands::event_scheduler_commands {

using Db = ipc::State<DbConn>;

// ---- Events. Create and update refuse a mod id that is not a whole number, storing nothing.
// A new event is disabled.
[[nodiscard]] awaitable<Result<ScheduledEvent>> create_scheduled_event(CreateScheduledEventRequest request,
                                                                       Db db);
// Replaces the definition (a field left out takes its default) and clears started and ended. A
// started event whose ids or targets change is released from its servers first.
[[nodiscard]] awaitable<Result<ScheduledEvent>> update_scheduled_event(UpdateScheduledEventRequest request,
                                                                       Db db, ipc::AppHandle app);
// Enabling is refused for an event whose end is not after now; disabling never is. An event that
// started and has not ended is released from its servers first (StartedEventRelease).
[[nodiscard]] awaitable<Result<ScheduledEvent>> toggle_scheduled_event(std::int64_t id, bool is_active, Db db,
                                                                       ipc::AppHandle app);
// Not started, not ended and disabled; a started event is released first.
[[nodiscard]] awaitable<Result<ScheduledEvent>> reset_scheduled_event(std::int64_t id, Db db,
                                                                      ipc::AppHandle app);
// With its history; a missing id is no failure. A started event is released first, as on disabling.
[[nodiscard]] awaitable<Status> delete_scheduled_event(std::int64_t id, Db db, ipc::AppHandle app);
[[nodiscard]] awaitable<Result<ScheduledEvent>> get_scheduled_event(std::int64_t id, Db db);
// Earliest start first.
[[nodiscard]] awaitable<Result<std::vector<ScheduledEvent>>> get_all_scheduled_events(
    std::optional<bool> active_only, Db db);

// ---- History, newest first; an offset counts only with a limit.
[[nodiscard]] awaitable<Result<std::vector<EventSchedulerHistoryEntry>>> get_event_scheduler_history(
    std::optional<std::int64_t> event_id, std::optional<std::uint32_t> limit,
    std::optional<std::uint32_t> offset, Db db);
// How many rows older than `days` days went; a negative count, or one too large to count in seconds,
// is refused with nothing deleted.
[[nodiscard]] awaitable<Result<std::int64_t>> delete_old_event_scheduler_history(std::int64_t days, Db db);

// ---- The scheduler service.
using Scheduler = ipc::State<EventSchedulerService>;
// "Event scheduler service is already running" when it runs.
[[nodiscard]] awaitable<Status> start_event_scheduler_service(Scheduler scheduler);
// "Event scheduler service is not running" when it does not; the loop ends at once.
[[nodiscard]] awaitable<Status> stop_event_scheduler_service(Scheduler scheduler);
// {"is_running": ...}; never fails.
[[nodiscard]] awaitable<Result<Json>> get_event_scheduler_service_status(Scheduler scheduler);

}  // namespace vam::commands::event_scheduler_commands
