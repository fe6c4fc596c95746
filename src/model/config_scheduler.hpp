#pragma once
// A scheduled configuration change as stored and as the config scheduler page reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"
#include "model/stored_json.hpp"

namespace vam {

// One row of config_scheduled_changes. Times are whole seconds since 1970-01-01 UTC; the schedule
// values and the captured original values stay the JSON texts they were stored as.
struct ConfigScheduledChange {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::vector<std::string>> profile_uuids;
    std::optional<std::int64_t> server_group_id;
    std::optional<std::string> global_group_name;
    std::string config_type;
    std::optional<std::string> section;
    std::string key;
    std::string value;
    bool is_multikey = false;
    std::optional<std::vector<ConfigEntry>> config_entries;
    std::string schedule_type;
    std::string schedule_value;
    bool apply_immediately = false;
    bool auto_revert = false;
    std::optional<std::string> revert_schedule_type;
    std::optional<std::string> revert_schedule_value;
    std::optional<std::string> original_values;
    bool original_values_captured = false;
    bool is_active = false;
    bool is_currently_applied = false;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::optional<std::int64_t> last_applied_at;
    std::optional<std::int64_t> last_reverted_at;
    std::optional<std::int64_t> next_apply_at;
    std::optional<std::int64_t> next_revert_at;
    bool operator==(const ConfigScheduledChange&) const = default;
};

// One row of config_scheduler_history: an entry of a change applied, reverted or failed on one
// target (a profile uuid, or "global:" and the group name).
struct ConfigSchedulerHistoryEntry {
    std::int64_t id = 0;
    std::int64_t scheduled_change_id = 0;
    std::string scheduled_change_name;
    std::string profile_uuid;
    std::string action;  // "applied", "reverted" or "failed"
    std::string config_type;
    std::optional<std::string> section;
    std::string key;
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
    std::optional<std::string> error_message;
    std::int64_t timestamp = 0;
    bool operator==(const ConfigSchedulerHistoryEntry&) const = default;
};

// The payload of "config_change_event": one report of a history row, pushed at once.
struct ConfigChangeEvent {
    std::int64_t change_id = 0;
    std::string change_name;
    std::string profile_uuid;
    std::string action;
    std::string config_type;
    std::string key;
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
    std::optional<std::string> error_message;
    bool operator==(const ConfigChangeEvent&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::ConfigScheduledChange, "ConfigScheduledChange", VAM_FIELD(id), VAM_FIELD(name),
           VAM_FIELD(profile_uuids), VAM_FIELD(server_group_id), VAM_FIELD(global_group_name),
           VAM_FIELD(config_type), VAM_FIELD(section), VAM_FIELD(key), VAM_FIELD(value),
           VAM_FIELD(is_multikey), VAM_FIELD(config_entries), VAM_FIELD(schedule_type),
           VAM_FIELD(schedule_value), VAM_FIELD(apply_immediately), VAM_FIELD(auto_revert),
           VAM_FIELD(revert_schedule_type), VAM_FIELD(revert_schedule_value), VAM_FIELD(original_values),
           VAM_FIELD(original_values_captured), VAM_FIELD(is_active), VAM_FIELD(is_currently_applied),
           VAM_FIELD(created_at), VAM_FIELD(updated_at), VAM_FIELD(last_applied_at),
           VAM_FIELD(last_reverted_at), VAM_FIELD(next_apply_at), VAM_FIELD(next_revert_at));

VAM_RECORD(vam::ConfigSchedulerHistoryEntry, "ConfigSchedulerHistoryEntry", VAM_FIELD(id),
           VAM_FIELD(scheduled_change_id), VAM_FIELD(scheduled_change_name), VAM_FIELD(profile_uuid),
           VAM_FIELD(action), VAM_FIELD(config_type), VAM_FIELD(section), VAM_FIELD(key),
           VAM_FIELD(old_value), VAM_FIELD(new_value), VAM_FIELD(error_message), VAM_FIELD(timestamp));
VAM_RECORD(vam::ConfigChangeEvent, "ConfigChangeEvent", VAM_FIELD(change_id), VAM_FIELD(change_name),
           VAM_FIELD(profile_uuid), VAM_FIELD(action), VAM_FIELD(config_type), VAM_FIELD(key),
           VAM_FIELD(old_value), VAM_FIELD(new_value), VAM_FIELD(error_message));

// The records of this file; their codecs are compiled once, in config_scheduler.cpp.
#define VAM_CONFIG_SCHEDULER_RECORDS(X) \
    X(vam::ConfigScheduledChange) X(vam::ConfigSchedulerHistoryEntry) X(vam::ConfigChangeEvent)
VAM_CONFIG_SCHEDULER_RECORDS(VAM_RECORD_EXTERN)
