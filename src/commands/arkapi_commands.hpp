#pragma once
// The pages' commands of the server plugin framework inside a server installation: whether it is
// there and which version, its latest release, and its installation, update and removal; the
// plugins inside it and their configuration files.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/arkapi_commands/framework.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "ipc/long_work.hpp"
#include "model/plugins.hpp"

namespace vam::commands::arkapi_commands {

using ipc::State;
using Framework = State<ArkApiFramework>;

[[nodiscard]] awaitable<Result<ArkApiStatus>> check_arkapi_status(std::string install_path);
[[nodiscard]] awaitable<Result<std::map<std::string, ArkApiStatus>>> check_arkapi_statuses(
    std::vector<std::string> install_paths);
[[nodiscard]] awaitable<Result<std::optional<ArkApiRelease>>> check_arkapi_update(std::string install_path,
                                                                                  Framework framework);
[[nodiscard]] awaitable<Result<ArkApiRelease>> get_latest_arkapi_release(Framework framework);
[[nodiscard]] awaitable<Status> install_arkapi(std::string install_path,
                                               std::vector<std::string> preserve_plugins,
                                               Framework framework);
[[nodiscard]] awaitable<Status> update_arkapi(std::string install_path, Framework framework);
[[nodiscard]] awaitable<Status> uninstall_arkapi(std::string install_path, bool delete_plugins,
                                                 Framework framework);

// A plugin name from the pages is one plain folder name, refused before any file is touched.
[[nodiscard]] awaitable<Result<std::vector<ArkApiPlugin>>> get_arkapi_plugins(std::string install_path);
[[nodiscard]] awaitable<Result<std::vector<std::string>>> check_existing_arkapi_plugins(
    std::string install_path);
[[nodiscard]] awaitable<Result<std::string>> read_plugin_config(std::string install_path,
                                                                std::string plugin_name);
[[nodiscard]] awaitable<Status> write_plugin_config(std::string install_path, std::string plugin_name,
                                                    std::string content);
// [number of targets written, failure messages in target order].
[[nodiscard]] awaitable<Result<Json>> sync_plugin_config(std::string source_install_path,
                                                         std::string plugin_name,
                                                         std::vector<std::string> target_profile_uuids,
                                                         State<DbConn> db, ipc::HeldWork work);
// [[profile UUID, name, install path], ...] of the other servers whose plugin folder has its
// description file.
[[nodiscard]] awaitable<Result<Json>> get_servers_with_plugin(std::string plugin_name,
                                                              std::string current_profile_uuid,
                                                              State<DbConn> db);
[[nodiscard]] awaitable<Result<bool>> is_server_running_for_profile(std::string profile_uuid,
                                                                    State<DbConn> db);
[[nodiscard]] awaitable<Status> open_plugin_folder(std::string folder_path);

}  // namespace vam::commands::arkapi_commands
