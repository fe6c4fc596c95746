#pragma once
// The program's own rights and life: whether it runs elevated and asking for an elevated start,
// the restart in place and what it would end. The long work an end cut short is listed and
// dismissed by commands/interrupted_work_commands.hpp.
// The records and helpers that other modules use are in commands/uac_commands/support.hpp.
#include "commands/uac_commands/support.hpp"
#include "database/db_conn.hpp"
#include "model/long_work.hpp"

namespace vam::commands::uac_commands {

[[nodiscard]] awaitable<Result<AdminPrivilegesInfo>> check_admin_privileges();
Result<std::vector<std::string>> get_admin_privileges_info();
// Starts an elevated instance with "--elevated"; once it has started, this one ends with code 0.
[[nodiscard]] awaitable<Result<ElevationResult>> request_admin_elevation(ipc::AppHandle app);
// Calls off the shutdown countdowns under way, ends this program as an exit does and runs it again
// in the same process, on its port and with its session token.
[[nodiscard]] awaitable<Status> restart_application(ipc::AppHandle app);
// What a restart would end, one line each, for the pages to ask before they ask for one: the
// shutdown countdowns (called off), the updates and the wipes under way, and every other piece of
// long work running (installations, verifications, backups and restores, SteamCMD's download, plugin
// and framework installs, copies and syncs), each ended unfinished.
[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_restart_impact(ipc::State<DbConn> db,
                                                                             ipc::AppHandle app);
Result<bool> is_elevated_instance();
Result<bool> check_elevation_requirement();

}  // namespace vam::commands::uac_commands
