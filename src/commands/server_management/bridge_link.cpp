#include "commands/server_management/bridge_link.hpp"

#include <filesystem>
#include <system_error>

#include "utils/install_paths.hpp"

namespace vam::commands::server_management {

bool bridge_plugin_installed(const std::string& install_path) {
    std::error_code ec;
    return std::filesystem::exists(utils::arkapi_plugins_dir(install_path) / "VelkorServerManagerHelper" /
                                       "VelkorServerManagerHelper.dll",
                                   ec);
}

// The pipe client is not part of the program yet: no server counts as reachable through the bridge,
// so every command takes the console.
std::optional<BridgeTarget> bridge_target(const std::string&, const std::string&) {
    return std::nullopt;
}

Status bridge_exchange(const BridgeTarget&, const std::string&, const std::optional<std::string>&) {
    return err("Local Bridge is not enabled");
}

}  // namespace vam::commands::server_management
