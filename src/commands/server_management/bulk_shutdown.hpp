#pragma once
// The command that shuts several servers down in one mode; the run itself is in
// commands/server_management/bulk_shutdown/support.hpp.
#include "commands/server_management/bulk_shutdown/support.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"

namespace vam::commands::server_management::bulk_shutdown {

[[nodiscard]] awaitable<Result<BulkShutdownResult>> bulk_shutdown_servers(BulkShutdownOptions options,
                                                                          ipc::State<DbConn> db,
                                                                          ipc::AppHandle app);

}  // namespace vam::commands::server_management::bulk_shutdown
