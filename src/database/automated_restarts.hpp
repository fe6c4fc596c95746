#pragma once
// The table of per-profile restart schedules: its row record, the record's JSON form, and the
// row operations. A profile has at most one row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/automated_schedule_table.hpp"
#include "database/sqlite.hpp"
#include "model/record.hpp"
#include "model/schedule_requests.hpp"

namespace vam::database {

// A row: the shared schedule fields with the table's own time and switches.
struct AutomatedRestart : AutomatedScheduleRow {
    std::string restart_time;
    bool skip_if_offline = false;
    bool update_before_start = false;

    bool operator==(const AutomatedRestart&) const = default;
};

using AutomatedRestartsTable =
    schedule_table::Table<AutomatedRestart, CreateAutomatedRestartRequest, UpdateAutomatedRestartRequest>;

// Creates `automated_restarts` and adds the columns an older table lacks.
Status init_automated_restarts_table(Connection& conn);
// The row operations, worded "automated restart".
const AutomatedRestartsTable& automated_restarts_table();

// The stored text of a schedule kind: exactly "cron", "daily" or "interval", anything else weekly.
ScheduleType schedule_type_from_column(std::string_view text);

}  // namespace vam::database

#define VAM_AUTOMATED_DAYS                                                                               \
    VAM_FIELD(monday), VAM_FIELD(tuesday), VAM_FIELD(wednesday), VAM_FIELD(thursday), VAM_FIELD(friday), \
        VAM_FIELD(saturday), VAM_FIELD(sunday)
VAM_RECORD(vam::database::AutomatedRestart, "AutomatedRestart", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(restart_time),
           VAM_AUTOMATED_DAYS, VAM_FIELD(reason), VAM_FIELD(skip_if_offline), VAM_FIELD(update_before_start),
           VAM_FIELD(created_at), VAM_FIELD(updated_at));
VAM_RECORD_EXTERN(vam::database::AutomatedRestart)
