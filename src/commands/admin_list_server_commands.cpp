#include "commands/admin_list_server_commands.hpp"

namespace vam::commands::admin_list_server_commands {

Result<std::string> start_whitelist_server_cmd(std::uint16_t port, ipc::State<Stores> stores) {
    return start_whitelist_server(*stores, port);
}

Result<std::string> stop_whitelist_server_cmd(ipc::State<Stores> stores) {
    return stop_whitelist_server(*stores);
}

Result<Json> get_whitelist_server_status(ipc::State<Stores> stores) {
    const auto s = read_whitelist_server_status(*stores);
    return Json::array({s.running, s.port});
}

Result<bool> is_whitelist_server_running(ipc::State<Stores> stores) {
    return read_whitelist_server_running(*stores);
}

Result<std::uint16_t> get_whitelist_server_port(ipc::State<Stores> stores) {
    return read_whitelist_server_port(*stores);
}

Status register_server_with_whitelist(std::string server_uuid, std::string install_path,
                                      ipc::State<Stores> stores) {
    add_registered_server(*stores, server_uuid, install_path);
    return {};
}

Status unregister_server_from_whitelist(std::string server_uuid, ipc::State<Stores> stores) {
    remove_registered_server(*stores, server_uuid);
    return {};
}

}  // namespace vam::commands::admin_list_server_commands
