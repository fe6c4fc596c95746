#pragma once
// The pages' view of one server's local bridge (plugin present, configuration, version, a live
// connection test, switching it on and off, the other servers carrying the plugin) and the plugin's
// install, multi-server update and removal.
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "ipc/long_work.hpp"
#include "services/http_client.hpp"

namespace vam::commands::local_bridge_commands {

using ipc::State;

[[nodiscard]] awaitable<Result<bool>> check_local_bridge_plugin_installed(std::string profile_uuid,
                                                                          State<DbConn> db);
[[nodiscard]] awaitable<Result<void>> disable_local_bridge(std::string profile_uuid, State<DbConn> db);
[[nodiscard]] awaitable<Result<Json>> enable_local_bridge(std::string profile_uuid, State<DbConn> db);
[[nodiscard]] awaitable<Result<Json>> get_latest_local_bridge_release(State<HttpClient> http,
                                                                      State<DbConn> db);
[[nodiscard]] awaitable<Result<Json>> get_local_bridge_config(std::string profile_uuid, State<DbConn> db);
[[nodiscard]] awaitable<Result<std::optional<std::string>>> get_local_bridge_plugin_version(
    std::string profile_uuid, State<DbConn> db);
[[nodiscard]] awaitable<Result<Json>> get_local_bridge_status(std::string profile_uuid, State<DbConn> db);
[[nodiscard]] awaitable<Result<Json>> get_servers_with_local_bridge_plugin(std::string current_profile_uuid,
                                                                           State<DbConn> db,
                                                                           ipc::AppHandle app);
[[nodiscard]] awaitable<Result<void>> install_local_bridge_plugin(std::string profile_uuid, State<DbConn> db,
                                                                  State<HttpClient> http);
[[nodiscard]] awaitable<Result<bool>> test_local_bridge_connection(std::string profile_uuid,
                                                                   State<DbConn> db);
[[nodiscard]] awaitable<Result<void>> uninstall_local_bridge_plugin(std::string profile_uuid,
                                                                    State<DbConn> db);
[[nodiscard]] awaitable<Result<Json>> update_local_bridge_plugin_multi(
    std::vector<std::string> profile_uuids, std::vector<std::string> use_arkapi_for_uuids, State<DbConn> db,
    State<HttpClient> http, ipc::HeldWork work);

}  // namespace vam::commands::local_bridge_commands
