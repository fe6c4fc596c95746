#pragma once
// The commands of uac_commands; the records and helpers that other modules use are in
// commands/uac_commands/support.hpp.
#include "commands/uac_commands/support.hpp"

namespace vam::commands::uac_commands {

[[nodiscard]] awaitable<Result<AdminPrivilegesInfo>> check_admin_privileges();
Result<std::vector<std::string>> get_admin_privileges_info();
// Starts an elevated instance with "--elevated"; once it has started, this one ends with code 0.
[[nodiscard]] awaitable<Result<ElevationResult>> request_admin_elevation(ipc::AppHandle app);
// Starts a plain instance a second from now and ends this one with code 0 at once.
[[nodiscard]] awaitable<Status> restart_application(ipc::AppHandle app);
Result<bool> is_elevated_instance();
Result<bool> check_elevation_requirement();

}  // namespace vam::commands::uac_commands
