#pragma once
// Request records of automated restarts and shutdowns, crash detection, scheduled in-game events
// and scheduled config changes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"
#include "model/stored_json.hpp"

namespace vam {

// The kind of an automated restart or shutdown schedule.
enum class ScheduleType { Weekly, Interval, Daily, Cron };

// The fields that restart and shutdown schedules share; each record adds its time of day and its
// own switches (its description gives the order of the keys).
struct AutomatedScheduleFields {
    std::string profile_uuid;
    bool enabled = false;
    ScheduleType schedule_type = ScheduleType::Weekly;
    std::string schedule_value;  // JSON text of a schedule that is not weekly
    bool monday = false;
    bool tuesday = false;
    bool wednesday = false;
    bool thursday = false;
    bool friday = false;
    bool saturday = false;
    bool sunday = false;
    std::optional<std::string> reason;
    bool operator==(const AutomatedScheduleFields&) const = default;
};

struct CreateAutomatedRestartRequest : AutomatedScheduleFields {
    std::string restart_time;
    bool skip_if_offline = false;
    bool update_before_start = false;
    bool operator==(const CreateAutomatedRestartRequest&) const = default;
};

struct CreateAutomatedShutdownRequest : AutomatedScheduleFields {
    std::string shutdown_time;
    bool check_for_updates = false;
    bool operator==(const CreateAutomatedShutdownRequest&) const = default;
};

// Updates write only the fields that hold a value.
struct AutomatedScheduleUpdateFields {
    std::optional<bool> enabled;
    std::optional<ScheduleType> schedule_type;
    std::optional<std::string> schedule_value;
    std::optional<bool> monday;
    std::optional<bool> tuesday;
    std::optional<bool> wednesday;
    std::optional<bool> thursday;
    std::optional<bool> friday;
    std::optional<bool> saturday;
    std::optional<bool> sunday;
    std::optional<std::string> reason;
    bool operator==(const AutomatedScheduleUpdateFields&) const = default;
};

struct UpdateAutomatedRestartRequest : AutomatedScheduleUpdateFields {
    std::optional<std::string> restart_time;
    std::optional<bool> skip_if_offline;
    std::optional<bool> update_before_start;
    bool operator==(const UpdateAutomatedRestartRequest&) const = default;
};

struct UpdateAutomatedShutdownRequest : AutomatedScheduleUpdateFields {
    std::optional<std::string> shutdown_time;
    std::optional<bool> check_for_updates;
    bool operator==(const UpdateAutomatedShutdownRequest&) const = default;
};

struct UpdateCrashDetectionSettingsRequest {
    bool enabled = false;
    std::optional<std::string> discord_webhook_url;
    std::int32_t check_interval_secs = 0;
    bool auto_restart_enabled = false;
    std::int32_t max_restart_attempts = 0;
    std::int32_t restart_window_minutes = 0;
    std::int32_t grace_period_secs = 0;
    bool ping_everyone = false;
    std::optional<std::string> ping_role_ids;
    bool detect_terminated = false;
    bool detect_hung = false;
    bool offline_restart_enabled = false;
    bool auto_restart_hung_enabled = false;
    bool operator==(const UpdateCrashDetectionSettingsRequest&) const = default;
};

// The update's fields, with the profile named first.
struct CreateCrashDetectionSettingsRequest : UpdateCrashDetectionSettingsRequest {
    std::string profile_uuid;
    bool operator==(const CreateCrashDetectionSettingsRequest&) const = default;
};

// An in-game event between two Unix times (seconds).
struct CreateScheduledEventRequest {
    std::string name;
    std::vector<std::string> mod_ids;
    std::optional<std::vector<std::string>> profile_uuids;
    std::int64_t start_datetime = 0;
    std::int64_t end_datetime = 0;
    std::optional<bool> graceful_shutdown_on_start;
    std::optional<bool> restart_after_start;
    std::optional<std::string> shutdown_reason_on_start;
    std::optional<bool> graceful_shutdown_on_end;
    std::optional<bool> restart_after_end;
    std::optional<std::string> shutdown_reason_on_end;
    bool operator==(const CreateScheduledEventRequest&) const = default;
};

// The create fields, with the event's id first.
struct UpdateScheduledEventRequest : CreateScheduledEventRequest {
    std::int64_t id = 0;
    bool operator==(const UpdateScheduledEventRequest&) const = default;
};

struct CreateConfigScheduledChangeRequest {
    std::string name;
    std::optional<std::vector<std::string>> profile_uuids;
    std::optional<std::int64_t> server_group_id;
    std::optional<std::string> global_group_name;
    std::string config_type;
    std::optional<std::string> section;
    std::optional<std::string> key;
    std::optional<std::string> value;
    std::optional<bool> is_multikey;
    std::optional<std::vector<ConfigEntry>> config_entries;
    std::string schedule_type;
    std::string schedule_value;
    std::optional<bool> apply_immediately;
    std::optional<bool> auto_revert;
    std::optional<std::string> revert_schedule_type;
    std::optional<std::string> revert_schedule_value;
    bool operator==(const CreateConfigScheduledChangeRequest&) const = default;
};

// The create fields, with the change's id first.
struct UpdateConfigScheduledChangeRequest : CreateConfigScheduledChangeRequest {
    std::int64_t id = 0;
    bool operator==(const UpdateConfigScheduledChangeRequest&) const = default;
};

}  // namespace vam

VAM_ENUM(vam::ScheduleType, "weekly", "interval", "daily", "cron");

#define VAM_SCHEDULE_DAYS                                                                                \
    VAM_FIELD(monday), VAM_FIELD(tuesday), VAM_FIELD(wednesday), VAM_FIELD(thursday), VAM_FIELD(friday), \
        VAM_FIELD(saturday), VAM_FIELD(sunday)
VAM_RECORD(vam::CreateAutomatedRestartRequest, "CreateAutomatedRestartRequest", VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type, vam::kDefault),
           VAM_FIELD(schedule_value, vam::kDefault), VAM_FIELD(restart_time), VAM_SCHEDULE_DAYS,
           VAM_FIELD(reason), VAM_FIELD(skip_if_offline), VAM_FIELD(update_before_start, vam::kDefault));
VAM_RECORD(vam::CreateAutomatedShutdownRequest, "CreateAutomatedShutdownRequest", VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type, vam::kDefault),
           VAM_FIELD(schedule_value, vam::kDefault), VAM_FIELD(shutdown_time), VAM_SCHEDULE_DAYS,
           VAM_FIELD(reason), VAM_FIELD(check_for_updates, vam::kDefault));
VAM_RECORD(vam::UpdateAutomatedRestartRequest, "UpdateAutomatedRestartRequest", VAM_FIELD(enabled),
           VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(restart_time), VAM_SCHEDULE_DAYS,
           VAM_FIELD(reason), VAM_FIELD(skip_if_offline), VAM_FIELD(update_before_start));
VAM_RECORD(vam::UpdateAutomatedShutdownRequest, "UpdateAutomatedShutdownRequest", VAM_FIELD(enabled),
           VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(shutdown_time), VAM_SCHEDULE_DAYS,
           VAM_FIELD(reason), VAM_FIELD(check_for_updates));
#undef VAM_SCHEDULE_DAYS

#define VAM_CRASH_DETECTION_FIELDS                                                                           \
    VAM_FIELD(enabled), VAM_FIELD(discord_webhook_url), VAM_FIELD(check_interval_secs),                      \
        VAM_FIELD(auto_restart_enabled), VAM_FIELD(max_restart_attempts), VAM_FIELD(restart_window_minutes), \
        VAM_FIELD(grace_period_secs), VAM_FIELD(ping_everyone), VAM_FIELD(ping_role_ids),                    \
        VAM_FIELD(detect_terminated), VAM_FIELD(detect_hung), VAM_FIELD(offline_restart_enabled),            \
        VAM_FIELD(auto_restart_hung_enabled)
VAM_RECORD(vam::UpdateCrashDetectionSettingsRequest, "UpdateCrashDetectionSettingsRequest",
           VAM_CRASH_DETECTION_FIELDS);
VAM_RECORD(vam::CreateCrashDetectionSettingsRequest, "CreateCrashDetectionSettingsRequest",
           VAM_FIELD(profile_uuid), VAM_CRASH_DETECTION_FIELDS);
#undef VAM_CRASH_DETECTION_FIELDS

#define VAM_SCHEDULED_EVENT_FIELDS                                                                      \
    VAM_FIELD(name), VAM_FIELD(mod_ids), VAM_FIELD(profile_uuids), VAM_FIELD(start_datetime),           \
        VAM_FIELD(end_datetime), VAM_FIELD(graceful_shutdown_on_start), VAM_FIELD(restart_after_start), \
        VAM_FIELD(shutdown_reason_on_start), VAM_FIELD(graceful_shutdown_on_end),                       \
        VAM_FIELD(restart_after_end), VAM_FIELD(shutdown_reason_on_end)
VAM_RECORD(vam::CreateScheduledEventRequest, "CreateScheduledEventRequest", VAM_SCHEDULED_EVENT_FIELDS);
VAM_RECORD(vam::UpdateScheduledEventRequest, "UpdateScheduledEventRequest", VAM_FIELD(id),
           VAM_SCHEDULED_EVENT_FIELDS);
#undef VAM_SCHEDULED_EVENT_FIELDS

#define VAM_CONFIG_CHANGE_FIELDS                                                                         \
    VAM_FIELD(name), VAM_FIELD(profile_uuids), VAM_FIELD(server_group_id), VAM_FIELD(global_group_name), \
        VAM_FIELD(config_type), VAM_FIELD(section), VAM_FIELD(key), VAM_FIELD(value),                    \
        VAM_FIELD(is_multikey), VAM_FIELD(config_entries), VAM_FIELD(schedule_type),                     \
        VAM_FIELD(schedule_value), VAM_FIELD(apply_immediately), VAM_FIELD(auto_revert),                 \
        VAM_FIELD(revert_schedule_type), VAM_FIELD(revert_schedule_value)
VAM_RECORD(vam::CreateConfigScheduledChangeRequest, "CreateConfigScheduledChangeRequest",
           VAM_CONFIG_CHANGE_FIELDS);
VAM_RECORD(vam::UpdateConfigScheduledChangeRequest, "UpdateConfigScheduledChangeRequest", VAM_FIELD(id),
           VAM_CONFIG_CHANGE_FIELDS);
#undef VAM_CONFIG_CHANGE_FIELDS

// The records of this file; their codecs are compiled once, in schedule_requests.cpp.
#define VAM_SCHEDULE_REQUEST_RECORDS(X)         \
    X(vam::CreateAutomatedRestartRequest)       \
    X(vam::CreateAutomatedShutdownRequest)      \
    X(vam::UpdateAutomatedRestartRequest)       \
    X(vam::UpdateAutomatedShutdownRequest)      \
    X(vam::UpdateCrashDetectionSettingsRequest) \
    X(vam::CreateCrashDetectionSettingsRequest) \
    X(vam::CreateScheduledEventRequest)         \
    X(vam::UpdateScheduledEventRequest)         \
    X(vam::CreateConfigScheduledChangeRequest)  \
    X(vam::UpdateConfigScheduledChangeRequest)
VAM_SCHEDULE_REQUEST_RECORDS(VAM_RECORD_EXTERN)
#define VAM_SCHEDULE_REQUEST_ENUMS(X) X(vam::ScheduleType)
VAM_SCHEDULE_REQUEST_ENUMS(VAM_ENUM_EXTERN)
