#pragma once
// Plugin updates across servers: every plugin on every server, the servers carrying one plugin,
// the files a copy would overwrite, the copy of new plugin files into many servers, and a file's
// size for the pages.
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "ipc/long_work.hpp"
#include "model/plugins.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::plugin_update_commands {

using ipc::State;

[[nodiscard]] awaitable<Result<std::vector<PluginSummary>>> get_all_plugins_across_servers(State<DbConn> db);
[[nodiscard]] awaitable<Result<std::vector<ServerWithPlugin>>> get_servers_with_specific_plugin(
    std::string plugin_name, State<DbConn> db, State<ServerStatusService> status);
[[nodiscard]] awaitable<Result<std::vector<PluginFileConflict>>> check_plugin_file_conflicts(
    std::vector<std::string> target_profile_uuids, std::string plugin_name,
    std::vector<std::string> file_names, State<DbConn> db);
[[nodiscard]] awaitable<Result<std::vector<PluginCopyResult>>> copy_plugin_files_to_servers(
    std::vector<std::string> target_profile_uuids, std::string plugin_name,
    std::vector<std::string> source_file_paths, bool use_arkapi_extension, State<DbConn> db,
    ipc::HeldWork work);
// {"size": bytes}.
[[nodiscard]] awaitable<Result<Json>> get_file_stat(std::string path);

}  // namespace vam::commands::plugin_update_commands
