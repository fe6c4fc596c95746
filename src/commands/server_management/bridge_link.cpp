#include "commands/server_management/bridge_link.hpp"

#include "services/local_bridge_config.hpp"

namespace vam::commands::server_management {

std::optional<BridgeEndpoint> bridge_target(const std::string& install_path,
                                            const std::string& profile_uuid) {
    if (!is_helper_plugin_installed(install_path)) return std::nullopt;
    return bridge_endpoint_for(install_path, profile_uuid);
}

Status bridge_exchange(const BridgeEndpoint& target, const std::string& op,
                       const std::optional<std::string>& message) {
    auto reply = bridge_request(target, op, message);
    if (!reply.ok()) return err(reply.take_error());
    return {};
}

Result<std::uint32_t> bridge_player_count(const BridgeEndpoint& target) {
    auto players = bridge_get_players(target);
    if (!players.ok()) return err(players.take_error());
    return static_cast<std::uint32_t>(players->size());
}

}  // namespace vam::commands::server_management
