#include "commands/server_management/bridge_link.hpp"

#include <filesystem>
#include <system_error>

#include "services/local_bridge_client.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::server_management {

bool bridge_plugin_installed(const std::string& install_path) {
    std::error_code ec;
    return std::filesystem::exists(utils::arkapi_plugins_dir(install_path) / "VelkorServerManagerHelper" /
                                       "VelkorServerManagerHelper.dll",
                                   ec);
}

std::optional<BridgeTarget> bridge_target(const std::string& install_path, const std::string& profile_uuid) {
    auto endpoint = bridge_endpoint_for(install_path, profile_uuid);
    if (!endpoint) return std::nullopt;
    return BridgeTarget{endpoint->pipe_name, endpoint->token};
}

Status bridge_exchange(const BridgeTarget& target, const std::string& op,
                       const std::optional<std::string>& message) {
    auto reply = bridge_request(BridgeEndpoint{target.pipe_name, target.token}, op, message);
    if (!reply.ok()) return err(reply.take_error());
    return {};
}

Result<std::uint32_t> bridge_player_count(const BridgeTarget& target) {
    auto players = bridge_get_players(BridgeEndpoint{target.pipe_name, target.token});
    if (!players.ok()) return err(players.take_error());
    return static_cast<std::uint32_t>(players->size());
}

}  // namespace vam::commands::server_management
