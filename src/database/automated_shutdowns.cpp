#include "database/automated_shutdowns.hpp"

namespace vam::database {

Status init_automated_shutdowns_table(Connection& conn) {
    return schedule_table::init_table(conn, automated_shutdowns_table().shape);
}

const AutomatedShutdownsTable& automated_shutdowns_table() {
    static const AutomatedShutdownsTable table{
        {"automated_shutdowns",
         "automated shutdown",
         "shutdown_time",
         {"check_for_updates"},
         1,
         {"reason", "schedule_type", "schedule_value", "check_for_updates"}},
        &AutomatedShutdown::shutdown_time,
        {&AutomatedShutdown::check_for_updates},
        &CreateAutomatedShutdownRequest::shutdown_time,
        {&CreateAutomatedShutdownRequest::check_for_updates},
        &UpdateAutomatedShutdownRequest::shutdown_time,
        {&UpdateAutomatedShutdownRequest::check_for_updates}};
    return table;
}

}  // namespace vam::database
