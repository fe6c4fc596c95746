#pragma once
// The plugin installer's commands: the servers that can take a plugin and those already carrying
// one of a given name.
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/plugins.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::plugin_installer_commands {

using ipc::State;

// Every server carrying the plugin framework, sorted by lower-cased name.
awaitable<Result<std::vector<ServerWithArkApi>>> get_servers_with_arkapi(State<DbConn> db,
                                                                         State<ServerStatusService> status);
// One element per UUID that names a profile, in the given order.
awaitable<Result<std::vector<PluginPresence>>> check_plugin_exists_on_servers(
    std::string plugin_name, std::vector<std::string> profile_uuids, State<DbConn> db);

}  // namespace vam::commands::plugin_installer_commands
