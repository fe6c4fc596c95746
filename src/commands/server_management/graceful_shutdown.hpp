#pragma once
// The commands on graceful shutdowns under way; the countdown, its start and its overrides, which
// other modules use, are in commands/server_management/graceful_shutdown/support.hpp.
#include <optional>
#include <string>
#include <vector>

#include "commands/server_management/graceful_shutdown/support.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"

namespace vam::commands::server_management::graceful_shutdown {

[[nodiscard]] awaitable<Status> cancel_graceful_shutdown(std::string session_id,
                                                         std::optional<std::string> reason,
                                                         ipc::State<DbConn> db, ipc::AppHandle app);
Result<std::vector<ShutdownSession>> get_active_shutdown_sessions(ipc::AppHandle app);

}  // namespace vam::commands::server_management::graceful_shutdown
