#pragma once
// The event scheduler's tables (scheduled events and their history), the seasonal presets and the
// row operations that the scheduler and its commands share. Every operation runs on a connection
// the caller lends and holds; none opens one. Times are Unix seconds, "now" the caller's clock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "database/time_text.hpp"
#include "model/event_scheduler.hpp"
#include "model/schedule_requests.hpp"

namespace vam::database {

struct PresetEvent {
    std::string_view name;
    std::string_view mod_id;
    unsigned start_month, start_day;
    unsigned end_month, end_day;
};
// The seasonal presets, in seeding order.
const std::vector<PresetEvent>& preset_events();

// Creates both tables and their five indexes.
Status init_event_scheduler_tables(Connection& conn);
// Inserts each preset of the current local year unless a preset row of that name exists.
Status seed_preset_events(Connection& conn);

// ---- Events. Each operation that gives the stored event reads the row back, so a missing id
// fails there with kNoRows.
Result<ScheduledEvent> find_scheduled_event(Connection& conn, std::int64_t id);
// Active, not ended events, earliest start first; errors read "Failed to get pending events: ...".
Result<std::vector<ScheduledEvent>> get_pending_events(Connection& conn);
// The pending events whose start or end has come by `now` (earliest start first), with the texts of
// get_pending_events.
Result<std::vector<ScheduledEvent>> get_due_events(Connection& conn, std::int64_t now);
// The events that run now (active, started, not ended) other than `id`, in the database's order;
// a row that cannot be read is passed over.
Result<std::vector<ScheduledEvent>> get_running_events_except(Connection& conn, std::int64_t id);
// Every event, or only the active ones, earliest start first.
Result<std::vector<ScheduledEvent>> list_scheduled_events(Connection& conn, bool active_only);
// A new event, disabled, not started and not ended.
Result<ScheduledEvent> insert_scheduled_event(Connection& conn, const CreateScheduledEventRequest& request,
                                              std::int64_t now = unix_seconds_now());
// Replaces the whole definition (a field left out takes its default) and clears started and ended;
// active, preset and the action times are kept.
Result<ScheduledEvent> update_scheduled_event_definition(Connection& conn,
                                                         const UpdateScheduledEventRequest& request,
                                                         std::int64_t now = unix_seconds_now());
Result<ScheduledEvent> set_scheduled_event_active(Connection& conn, std::int64_t id, bool active,
                                                  std::int64_t now = unix_seconds_now());
// Not started, not ended and disabled.
Result<ScheduledEvent> reset_scheduled_event_state(Connection& conn, std::int64_t id,
                                                   std::int64_t now = unix_seconds_now());
// Its history goes with it (the foreign key cascades); a missing id is no failure.
Status delete_scheduled_event_row(Connection& conn, std::int64_t id);
// The marks of start and end processing; an id that matches no row succeeds all the same. Ending
// also disables the event.
Status mark_event_started(Connection& conn, std::int64_t id, std::int64_t now = unix_seconds_now());
Status mark_event_ended(Connection& conn, std::int64_t id, std::int64_t now = unix_seconds_now());

// ---- History.
// The new row's id. No list stores NULL, an empty one "[]".
Result<std::int64_t> log_event_history(Connection& conn, std::int64_t event_id, const std::string& event_name,
                                       const std::string& profile_uuid, const std::string& action,
                                       const std::optional<std::vector<std::string>>& mod_ids,
                                       const std::optional<std::string>& error_message,
                                       std::int64_t now = unix_seconds_now());
// Newest first; an offset counts only with a limit.
Result<std::vector<EventSchedulerHistoryEntry>> get_event_history(Connection& conn,
                                                                  std::optional<std::int64_t> event_id,
                                                                  std::optional<std::uint32_t> limit,
                                                                  std::optional<std::uint32_t> offset);
// The time before which rows are older than `days` days: refused for a negative count ("Days must
// not be negative") and for one whose seconds leave 64 bits ("Days value out of range").
Result<std::int64_t> history_cutoff(std::int64_t days, std::int64_t now);
// Deletes the rows stamped before the cut-off; how many went.
Result<std::int64_t> delete_event_history_before(Connection& conn, std::int64_t cutoff, std::int64_t days);

}  // namespace vam::database
