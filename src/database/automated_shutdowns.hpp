#pragma once
// The table of per-profile shutdown schedules, twin of the restart schedules: the shared parts
// (and the days' field list) come with the restart table's header.
#include "database/automated_restarts.hpp"

namespace vam::database {

struct AutomatedShutdown : AutomatedScheduleRow {
    std::string shutdown_time;
    bool check_for_updates = false;

    bool operator==(const AutomatedShutdown&) const = default;
};

using AutomatedShutdownsTable =
    schedule_table::Table<AutomatedShutdown, CreateAutomatedShutdownRequest, UpdateAutomatedShutdownRequest>;

// Creates `automated_shutdowns` and adds the columns an older table lacks.
Status init_automated_shutdowns_table(Connection& conn);
// The row operations, worded "automated shutdown".
const AutomatedShutdownsTable& automated_shutdowns_table();

}  // namespace vam::database

VAM_RECORD(vam::database::AutomatedShutdown, "AutomatedShutdown", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(shutdown_time),
           VAM_AUTOMATED_DAYS, VAM_FIELD(reason), VAM_FIELD(check_for_updates), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));
VAM_RECORD_EXTERN(vam::database::AutomatedShutdown)
