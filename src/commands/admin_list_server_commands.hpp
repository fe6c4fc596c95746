#pragma once
// The pages' commands on the admin-list file server; the operations they run are in
// commands/admin_list_server_commands/support.hpp.
#include <cstdint>
#include <string>

#include "commands/admin_list_server_commands/support.hpp"
#include "ipc/command.hpp"

namespace vam::commands::admin_list_server_commands {

Result<std::string> start_whitelist_server_cmd(std::uint16_t port, ipc::State<Stores> stores);
Result<std::string> stop_whitelist_server_cmd(ipc::State<Stores> stores);
// [running, port]
Result<Json> get_whitelist_server_status(ipc::State<Stores> stores);
Result<bool> is_whitelist_server_running(ipc::State<Stores> stores);
Result<std::uint16_t> get_whitelist_server_port(ipc::State<Stores> stores);
Status register_server_with_whitelist(std::string server_uuid, std::string install_path,
                                      ipc::State<Stores> stores);
Status unregister_server_from_whitelist(std::string server_uuid, ipc::State<Stores> stores);

}  // namespace vam::commands::admin_list_server_commands
