#pragma once
// The command that stops one server at once; the process checks and the forced stop that other
// modules use are in commands/server_management/stop/support.hpp.
#include <string>

#include "commands/server_management/stop/support.hpp"
#include "ipc/command.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::server_management::stop {

[[nodiscard]] awaitable<Status> stop_server(std::string tracking_id, ipc::State<ServerStatusService> status,
                                            ipc::AppHandle app);

}  // namespace vam::commands::server_management::stop
