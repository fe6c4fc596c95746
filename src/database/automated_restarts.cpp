#include "database/automated_restarts.hpp"

namespace vam::database {

ScheduleType schedule_type_from_column(std::string_view text) {
    return schedule_table::type_from_column(text);
}

Status init_automated_restarts_table(Connection& conn) {
    return schedule_table::init_table(conn, automated_restarts_table().shape);
}

const AutomatedRestartsTable& automated_restarts_table() {
    // update_before_start came last: only its migration adds it, so it is always the last column.
    static const AutomatedRestartsTable table{
        {"automated_restarts",
         "automated restart",
         "restart_time",
         {"skip_if_offline", "update_before_start"},
         1,
         {"reason", "skip_if_offline", "schedule_type", "schedule_value", "update_before_start"}},
        &AutomatedRestart::restart_time,
        {&AutomatedRestart::skip_if_offline, &AutomatedRestart::update_before_start},
        &CreateAutomatedRestartRequest::restart_time,
        {&CreateAutomatedRestartRequest::skip_if_offline,
         &CreateAutomatedRestartRequest::update_before_start},
        &UpdateAutomatedRestartRequest::restart_time,
        {&UpdateAutomatedRestartRequest::skip_if_offline,
         &UpdateAutomatedRestartRequest::update_before_start}};
    return table;
}

}  // namespace vam::database
