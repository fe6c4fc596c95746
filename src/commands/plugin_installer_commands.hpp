#pragma once
// The plugin installer's commands: a plugin package unpacked into a private temporary folder and
// that folder removed, the servers that can take a plugin and those already carrying one of a
// given name, and the unpacked plugin installed into many servers.
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/plugins.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::plugin_installer_commands {

using ipc::State;

// Unpacks the package into a new "arkapi_plugin_<uuid>" folder of the temporary folder and
// describes it. Entries that would leave the folder and links are left out; the whole package is
// read and checked before the first file is written, and a failed extraction removes its folder.
[[nodiscard]] awaitable<Result<ExtractedPluginPackage>> extract_plugin_zip_to_temp(std::string zip_path);
// Removes an extraction folder (null when already gone); any other path is refused untouched.
[[nodiscard]] awaitable<Status> cleanup_temp_extraction(std::string temp_path);

// One record per UUID of `profile_uuids` (none for a skipped UUID without a profile). Each server's
// copy replaces its old one only once whole.
[[nodiscard]] awaitable<Result<std::vector<PluginInstallResult>>> install_plugin_to_servers(
    std::string temp_path, std::string plugin_folder_name, bool has_parent_folder,
    std::optional<std::string> parent_folder_name, std::vector<std::string> profile_uuids,
    std::vector<std::string> servers_to_skip, std::vector<std::string> excluded_files,
    bool load_plugin_if_online, std::optional<std::string> load_command, State<DbConn> db,
    State<ServerStatusService> status, ipc::AppHandle app);

// Every server carrying the plugin framework, sorted by lower-cased name.
[[nodiscard]] awaitable<Result<std::vector<ServerWithArkApi>>> get_servers_with_arkapi(
    State<DbConn> db, State<ServerStatusService> status);
// One element per UUID that names a profile, in the given order.
[[nodiscard]] awaitable<Result<std::vector<PluginPresence>>> check_plugin_exists_on_servers(
    std::string plugin_name, std::vector<std::string> profile_uuids, State<DbConn> db);

}  // namespace vam::commands::plugin_installer_commands
