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

// The records of this file; their codecs are compiled once, in config_scheduler.cpp.
#define VAM_CONFIG_SCHEDULER_RECORDS(X) X(vam::ConfigScheduledChange)
VAM_CONFIG_SCHEDULER_RECORDS(VAM_RECORD_EXTERN)
