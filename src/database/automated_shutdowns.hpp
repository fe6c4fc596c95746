#pragma once
// The table of per-profile shutdown schedules, twin of the restart schedules: the shared parts come
// with the restart table's header, the row record is the model's.
#include "database/automated_restarts.hpp"

namespace vam::database {

using vam::AutomatedShutdown;

using AutomatedShutdownsTable =
    schedule_table::Table<AutomatedShutdown, CreateAutomatedShutdownRequest, UpdateAutomatedShutdownRequest>;

// Creates `automated_shutdowns` and adds the columns an older table lacks.
Status init_automated_shutdowns_table(Connection& conn);
// The row operations, worded "automated shutdown".
const AutomatedShutdownsTable& automated_shutdowns_table();

}  // namespace vam::database
