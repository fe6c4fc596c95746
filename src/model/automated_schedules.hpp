#pragma once
// Automated restart and shutdown schedules: the stored rows of both tables, the schedulers' queue
// entries, and the rows as the schedule lists reply with them (profile name and next run added).
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"
#include "model/schedule_requests.hpp"

namespace vam {

// What every schedule row holds beside the shared request fields: its id and its stamps (UTC,
// "%Y-%m-%d %H:%M:%S").
struct AutomatedScheduleRow : AutomatedScheduleFields {
    std::int32_t id = 0;
    std::string created_at;
    std::string updated_at;
    bool operator==(const AutomatedScheduleRow&) const = default;
};

// A row of `automated_restarts`: the shared schedule fields with the table's own time and switches.
struct AutomatedRestart : AutomatedScheduleRow {
    std::string restart_time;
    bool skip_if_offline = false;
    bool update_before_start = false;

    bool operator==(const AutomatedRestart&) const = default;
};

// A row of `automated_shutdowns`.
struct AutomatedShutdown : AutomatedScheduleRow {
    std::string shutdown_time;
    bool check_for_updates = false;

    bool operator==(const AutomatedShutdown&) const = default;
};

// A run waiting in a scheduler's queue (in memory only).
struct RestartQueueEntry {
    std::string profile_uuid;
    std::int64_t scheduled_time = 0;  // when it was queued, Unix seconds
    bool is_manual = false;
    bool operator==(const RestartQueueEntry&) const = default;
};
struct ShutdownQueueEntry {
    std::string profile_uuid;
    std::int64_t scheduled_time = 0;
    bool is_manual = false;
    bool operator==(const ShutdownQueueEntry&) const = default;
};

struct RestartConfigSummary {
    AutomatedRestart restart;
    std::string profile_name;
    std::optional<std::int64_t> next_restart_time;
    bool operator==(const RestartConfigSummary&) const = default;
};

struct ShutdownConfigSummary {
    AutomatedShutdown shutdown;
    std::string profile_name;
    std::optional<std::int64_t> next_shutdown_time;
    bool operator==(const ShutdownConfigSummary&) const = default;
};

}  // namespace vam

#define VAM_AUTOMATED_DAYS                                                                               \
    VAM_FIELD(monday), VAM_FIELD(tuesday), VAM_FIELD(wednesday), VAM_FIELD(thursday), VAM_FIELD(friday), \
        VAM_FIELD(saturday), VAM_FIELD(sunday)
VAM_RECORD(vam::AutomatedRestart, "AutomatedRestart", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(restart_time),
           VAM_AUTOMATED_DAYS, VAM_FIELD(reason), VAM_FIELD(skip_if_offline), VAM_FIELD(update_before_start),
           VAM_FIELD(created_at), VAM_FIELD(updated_at));
VAM_RECORD(vam::AutomatedShutdown, "AutomatedShutdown", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(shutdown_time),
           VAM_AUTOMATED_DAYS, VAM_FIELD(reason), VAM_FIELD(check_for_updates), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));
#undef VAM_AUTOMATED_DAYS
VAM_RECORD(vam::RestartQueueEntry, "RestartQueueEntry", VAM_FIELD(profile_uuid), VAM_FIELD(scheduled_time),
           VAM_FIELD(is_manual));
VAM_RECORD(vam::ShutdownQueueEntry, "ShutdownQueueEntry", VAM_FIELD(profile_uuid), VAM_FIELD(scheduled_time),
           VAM_FIELD(is_manual));
VAM_RECORD(vam::RestartConfigSummary, "RestartConfigSummary", VAM_FIELD(restart), VAM_FIELD(profile_name),
           VAM_FIELD(next_restart_time));
VAM_RECORD(vam::ShutdownConfigSummary, "ShutdownConfigSummary", VAM_FIELD(shutdown), VAM_FIELD(profile_name),
           VAM_FIELD(next_shutdown_time));

// The records of this file; their codecs are compiled once, in automated_schedules.cpp.
// clang-format off
#define VAM_AUTOMATED_SCHEDULE_RECORDS(X) \
    X(vam::AutomatedRestart) \
    X(vam::AutomatedShutdown) \
    X(vam::RestartQueueEntry) \
    X(vam::ShutdownQueueEntry) \
    X(vam::RestartConfigSummary) \
    X(vam::ShutdownConfigSummary)
// clang-format on
VAM_AUTOMATED_SCHEDULE_RECORDS(VAM_RECORD_EXTERN)
