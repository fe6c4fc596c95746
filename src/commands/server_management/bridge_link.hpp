#pragma once
// What the server commands use of the local bridge to the companion plugin: the pipe of a profile's
// server when the plugin is installed and configured for that profile, and one request over it.
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/result.hpp"
#include "services/local_bridge_client.hpp"

namespace vam::commands::server_management {

// None when the plugin is not installed, or its config.json cannot be read or belongs to another
// profile: the caller then goes over RCON.
std::optional<BridgeEndpoint> bridge_target(const std::string& install_path, const std::string& profile_uuid);
// One request and its reply; blocking, within the pipe client's own deadline.
Status bridge_exchange(const BridgeEndpoint& target, const std::string& op,
                       const std::optional<std::string>& message);
// How many players the plugin lists online; blocking, like an exchange.
Result<std::uint32_t> bridge_player_count(const BridgeEndpoint& target);

}  // namespace vam::commands::server_management
