#pragma once
// The ports of every profile for the configuration page's clash warning: the game port from the
// launch options, the RCON port from the active and from the staged settings file, with the
// defaults in place of anything missing or unreadable.
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/profile_ports.hpp"

namespace vam::commands::port_conflict_commands {

// In the order of the profiles table; only a failure to read the profiles fails it. What each
// file gave is kept by its stamp (see the module's source), so files are read when they change.
[[nodiscard]] awaitable<Result<std::vector<ProfilePorts>>> get_all_profiles_ports(ipc::State<DbConn> db,
                                                                                  ipc::AppHandle app);

}  // namespace vam::commands::port_conflict_commands
