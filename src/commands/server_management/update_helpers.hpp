#pragma once
// The update check that follows a shutdown asked for with its check-for-updates option: the
// automatic update service updates game and mods while the server is down, before any restart.
#include <string>

#include "ipc/command.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/server_control.hpp"

namespace vam::commands::server_management {

// What the check needs of the automatic update service, which registers itself under this type.
using ShutdownUpdateService = vam::ShutdownUpdateService;

// Never fails: every outcome is a log line (none at all when not asked).
[[nodiscard]] awaitable<void> run_shutdown_update_check(std::string profile_uuid, ipc::AppHandle app,
                                                        bool check_for_updates, bool restart_on_complete);
// The same as a detached task, asked with check_for_updates true.
void run_shutdown_update_check_task(ipc::AppHandle app, std::string profile_uuid, bool restart_on_complete);

}  // namespace vam::commands::server_management
