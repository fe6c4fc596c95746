#pragma once
// The event scheduler service as the application builds it: its server work (the `mods` edits of
// the launch options and the graceful shutdowns) done by the command layer.
#include <memory>

#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "services/event_scheduler_service.hpp"

namespace vam::commands {

// Shutdowns go through start_graceful_shutdown_logged on the managed DbConn.
std::shared_ptr<EventSchedulerService> make_event_scheduler_service(
    ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db_manager, MarkerManager markers);

}  // namespace vam::commands
