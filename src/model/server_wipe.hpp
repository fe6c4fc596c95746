#pragma once
// The wipe schedules and the record of every wipe run, as the pages read them: a schedule row, a
// session row (also the payload of "wipe_started" and "wipe_completed") and the scheduler's status.
// `schedule_value` and `wipe_options` stay the stored JSON texts, not objects.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

// The wipe schedules' types. A schedule keeps its stored text as it is: one of another type is
// listed, and never runs ("Unknown schedule type").
enum class WipeScheduleType { OneTime, Interval, Daily, Cron };

// One row of `server_wipe_schedules`; times are whole seconds since 1970-01-01 UTC.
struct ServerWipeSchedule {
    std::int64_t id = 0;
    std::string profile_uuid;
    bool enabled = true;
    std::string schedule_type;  // a WipeScheduleType's name
    std::string schedule_value;
    std::string wipe_options;  // passwords in the clear here; sealed only at rest
    std::optional<std::string> shutdown_reason;
    bool auto_restart = false;
    bool backup_before_wipe = false;
    bool change_map_after_wipe = false;
    std::optional<std::string> map_after_wipe;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::optional<std::int64_t> last_run_at;
    std::optional<std::int64_t> next_run_at;
    bool operator==(const ServerWipeSchedule&) const = default;
};

// One row of `server_wipe_sessions`: one wipe run.
struct ServerWipeSession {
    std::int64_t id = 0;
    std::string profile_uuid;
    std::int64_t schedule_id = 0;
    std::string schedule_name;
    std::string wipe_id;
    std::string current_stage;  // a value of database::wipe_stage
    std::uint32_t progress_percentage = 0;
    std::string current_message;
    std::string wipe_options;
    bool auto_restart = false;
    std::int64_t started_at = 0;
    std::optional<std::int64_t> completed_at;
    bool is_active = true;
    std::optional<std::string> error_message;
    bool operator==(const ServerWipeSession&) const = default;
};

// Reply of "get_server_wipe_scheduler_status".
struct WipeSchedulerStatus {
    bool is_running = false;
    std::uint64_t total_schedules = 0;
    std::uint64_t enabled_schedules = 0;
    bool operator==(const WipeSchedulerStatus&) const = default;
};

}  // namespace vam

VAM_ENUM(vam::WipeScheduleType, "one_time", "interval", "daily", "cron");
VAM_RECORD(vam::ServerWipeSchedule, "ServerWipeSchedule", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(wipe_options),
           VAM_FIELD(shutdown_reason), VAM_FIELD(auto_restart), VAM_FIELD(backup_before_wipe),
           VAM_FIELD(change_map_after_wipe), VAM_FIELD(map_after_wipe), VAM_FIELD(created_at),
           VAM_FIELD(updated_at), VAM_FIELD(last_run_at), VAM_FIELD(next_run_at));
VAM_RECORD(vam::ServerWipeSession, "ServerWipeSession", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(schedule_id), VAM_FIELD(schedule_name), VAM_FIELD(wipe_id), VAM_FIELD(current_stage),
           VAM_FIELD(progress_percentage), VAM_FIELD(current_message), VAM_FIELD(wipe_options),
           VAM_FIELD(auto_restart), VAM_FIELD(started_at), VAM_FIELD(completed_at), VAM_FIELD(is_active),
           VAM_FIELD(error_message));
VAM_RECORD(vam::WipeSchedulerStatus, "WipeSchedulerStatus", VAM_FIELD(is_running), VAM_FIELD(total_schedules),
           VAM_FIELD(enabled_schedules));

// The records of this file; their codecs are compiled once, in server_wipe.cpp.
#define VAM_SERVER_WIPE_RECORDS(X) \
    X(vam::ServerWipeSchedule) X(vam::ServerWipeSession) X(vam::WipeSchedulerStatus)
VAM_SERVER_WIPE_RECORDS(VAM_RECORD_EXTERN)
#define VAM_SERVER_WIPE_ENUMS(X) X(vam::WipeScheduleType)
VAM_SERVER_WIPE_ENUMS(VAM_ENUM_EXTERN)
