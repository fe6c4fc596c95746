#pragma once
// The scheduled in-game events and their history, as the event scheduler page reads them. Times
// are Unix seconds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

// One row of `event_scheduled_events`.
struct ScheduledEvent {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> mod_ids;
    std::optional<std::vector<std::string>> profile_uuids;  // none: every profile
    std::int64_t start_datetime = 0;
    std::int64_t end_datetime = 0;
    bool graceful_shutdown_on_start = false;
    bool restart_after_start = true;
    std::optional<std::string> shutdown_reason_on_start;
    bool graceful_shutdown_on_end = false;
    bool restart_after_end = true;
    std::optional<std::string> shutdown_reason_on_end;
    bool is_preset = false;
    bool is_active = false;
    bool is_started = false;
    bool is_ended = false;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::optional<std::int64_t> last_start_action_at;
    std::optional<std::int64_t> last_end_action_at;
    bool operator==(const ScheduledEvent&) const = default;
};

// One row of `event_scheduler_history`: an action on one profile.
struct EventSchedulerHistoryEntry {
    std::int64_t id = 0;
    std::int64_t event_id = 0;
    std::string event_name;
    std::string profile_uuid;
    std::string action;  // "mods_added", "mods_removed", "failed" or "shutdown_started"
    std::optional<std::vector<std::string>> mod_ids;
    std::optional<std::string> error_message;
    std::int64_t timestamp = 0;
    bool operator==(const EventSchedulerHistoryEntry&) const = default;
};

// The payload of "event-scheduler-action": what the scheduler did for an event on one profile.
struct EventSchedulerActionPayload {
    std::int64_t event_id = 0;
    std::string event_name;
    std::string profile_uuid;
    std::string action;  // "mods_added", "mods_removed", "failed" or "shutdown_started"
    std::optional<std::string> error_message;
    bool operator==(const EventSchedulerActionPayload&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::ScheduledEvent, "ScheduledEvent", VAM_FIELD(id), VAM_FIELD(name), VAM_FIELD(mod_ids),
           VAM_FIELD(profile_uuids), VAM_FIELD(start_datetime), VAM_FIELD(end_datetime),
           VAM_FIELD(graceful_shutdown_on_start), VAM_FIELD(restart_after_start),
           VAM_FIELD(shutdown_reason_on_start), VAM_FIELD(graceful_shutdown_on_end),
           VAM_FIELD(restart_after_end), VAM_FIELD(shutdown_reason_on_end), VAM_FIELD(is_preset),
           VAM_FIELD(is_active), VAM_FIELD(is_started), VAM_FIELD(is_ended), VAM_FIELD(created_at),
           VAM_FIELD(updated_at), VAM_FIELD(last_start_action_at), VAM_FIELD(last_end_action_at));
VAM_RECORD(vam::EventSchedulerHistoryEntry, "EventSchedulerHistoryEntry", VAM_FIELD(id), VAM_FIELD(event_id),
           VAM_FIELD(event_name), VAM_FIELD(profile_uuid), VAM_FIELD(action), VAM_FIELD(mod_ids),
           VAM_FIELD(error_message), VAM_FIELD(timestamp));

VAM_RECORD(vam::EventSchedulerActionPayload, "EventSchedulerActionPayload", VAM_FIELD(event_id),
           VAM_FIELD(event_name), VAM_FIELD(profile_uuid), VAM_FIELD(action), VAM_FIELD(error_message));

// The records of this file; their codecs are compiled once, in event_scheduler.cpp.
#define VAM_EVENT_SCHEDULER_RECORDS(X) \
    X(vam::ScheduledEvent) X(vam::EventSchedulerHistoryEntry) X(vam::EventSchedulerActionPayload)
VAM_EVENT_SCHEDULER_RECORDS(VAM_RECORD_EXTERN)
