#pragma once
// The forced stop of one server (no warning, no save) and the read-only checks of the pages: is the
// process there, the status as the process table and the server log show it, and does an
// installation hold the server's executable.
#include <memory>
#include <string>

#include "ipc/command.hpp"
#include "model/server_status.hpp"
#include "runtime/runtime.hpp"

namespace vam {
class ServerStatusService;
}

namespace vam::commands::server_management {

// "Server process not found" or "Failed to stop server process" on failure. Marks the stop with
// crash detection first, so the process's disappearance is not taken for a crash.
[[nodiscard]] awaitable<Status> stop_server_process(ipc::AppHandle app, std::string tracking_id,
                                                    std::shared_ptr<ServerStatusService> status);
// Never fails.
[[nodiscard]] awaitable<bool> is_server_running_by_tracking_id(std::string tracking_id);
// Offline, Starting or Online; the status service's own value is neither read nor changed.
[[nodiscard]] awaitable<ServerStatus> get_server_status_from_processes(ipc::AppHandle app,
                                                                       std::string tracking_id);
bool check_server_executable_exists(const std::string& install_path);

}  // namespace vam::commands::server_management
