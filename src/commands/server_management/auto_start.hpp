#pragma once
// The command that starts the servers marked for start at launch.
#include "commands/server_management/bulk_start.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::server_management::auto_start {

[[nodiscard]] awaitable<Result<AutoStartResult>> auto_start_servers(ipc::State<DbConn> state,
                                                                    ipc::State<ServerStatusService> status,
                                                                    ipc::State<CrashDetectionService> crash,
                                                                    ipc::State<MarkerManager> markers,
                                                                    ipc::AppHandle app);

}  // namespace vam::commands::server_management::auto_start
