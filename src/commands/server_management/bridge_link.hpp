#pragma once
// What the server commands use of the local bridge to the companion plugin: whether the plugin is
// installed, the pipe of a profile's server when the plugin is configured for that profile, and one
// request over it.
#include <cstdint>
#include <optional>
#include <string>

#include "utils/result.hpp"

namespace vam::commands::server_management {

struct BridgeTarget {
    std::string pipe_name;
    std::string token;
};

bool bridge_plugin_installed(const std::string& install_path);
// None when the plugin's config.json cannot be read or belongs to another profile.
std::optional<BridgeTarget> bridge_target(const std::string& install_path, const std::string& profile_uuid);
// One request and its reply; blocking, within the pipe client's own deadline.
Status bridge_exchange(const BridgeTarget& target, const std::string& op,
                       const std::optional<std::string>& message);
// How many players the plugin lists online; blocking, like an exchange.
Result<std::uint32_t> bridge_player_count(const BridgeTarget& target);

}  // namespace vam::commands::server_management
