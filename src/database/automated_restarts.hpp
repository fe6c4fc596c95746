#pragma once
// The table of per-profile restart schedules and its row operations. A profile has at most one row;
// the row record is the model's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/automated_schedule_table.hpp"
#include "database/sqlite.hpp"
#include "model/automated_schedules.hpp"
#include "model/schedule_requests.hpp"

namespace vam::database {

using vam::AutomatedRestart;

using AutomatedRestartsTable =
    schedule_table::Table<AutomatedRestart, CreateAutomatedRestartRequest, UpdateAutomatedRestartRequest>;

// Creates `automated_restarts` and adds the columns an older table lacks.
Status init_automated_restarts_table(Connection& conn);
// The row operations, worded "automated restart".
const AutomatedRestartsTable& automated_restarts_table();

// The stored text of a schedule kind: exactly "cron", "daily" or "interval", anything else weekly.
ScheduleType schedule_type_from_column(std::string_view text);

}  // namespace vam::database
