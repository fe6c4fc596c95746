#pragma once
// The plugin remover's command: one plugin folder deleted from many servers, after saving the world
// and unloading the plugin where a server runs.
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/plugins.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::plugin_remover_commands {

using ipc::State;

// One record per target UUID, in order. A running server's folder is deleted only after it
// acknowledged the unload command; a server in a transitional state is left alone.
[[nodiscard]] awaitable<Result<std::vector<PluginRemovalResult>>> remove_plugin_from_servers(
    std::string plugin_name, std::vector<std::string> target_profile_uuids,
    std::optional<std::string> unload_command, bool save_world_before_unload, State<DbConn> db,
    State<ServerStatusService> status, ipc::AppHandle app);

}  // namespace vam::commands::plugin_remover_commands
