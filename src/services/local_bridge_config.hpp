#pragma once
// The companion plugin's folder inside a server installation and its config.json, through which the
// manager tells the plugin which server it serves and which token requests carry.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.hpp"
#include "model/server_files.hpp"
#include "runtime/result.hpp"

namespace vam {

inline constexpr const char* kHelperPluginName = "VelkorServerManagerHelper";
inline constexpr const char* kHelperPluginDll = "VelkorServerManagerHelper.dll";
inline constexpr const char* kPluginConfigFile = "config.json";
inline constexpr const char* kPluginInfoFile = "PluginInfo.json";
inline constexpr const char* kBridgePipePrefix = "VelkorControl_";
// A token holding this text is a placeholder shipped with the plugin that asks for a fresh one.
inline constexpr const char* kPlaceholderToken = "SETUP_NOW";

// <install>/ShooterGame/Binaries/Win64/ArkApi/Plugins/VelkorServerManagerHelper; nothing is checked.
std::filesystem::path helper_plugin_dir(const std::filesystem::path& install_path);
bool is_helper_plugin_installed(const std::filesystem::path& install_path);

// None when config.json is missing, unreadable or not a valid configuration.
std::optional<PluginConfig> load_bridge_plugin_config(const std::filesystem::path& install_path);
// Creates the plugin folder when needed and replaces config.json through the crash-safe writer.
Status save_bridge_plugin_config(const std::filesystem::path& install_path, const PluginConfig& config);
// Deletes config.json when present.
Status remove_bridge_plugin_config(const std::filesystem::path& install_path);

// A fresh token: a random version-4 UUID, "_", and the nanoseconds since 1970.
std::string new_bridge_token();
PluginConfig new_plugin_config(std::string server_uuid);
// The given UUID and a fresh token; the existing log level carries over.
PluginConfig regenerate_plugin_config(std::string server_uuid, const PluginConfig& existing);

// What the pages see of a configuration: the token never leaves the file.
Json plugin_config_public_json(const PluginConfig& config);

// The choice made before a server starts: write a new configuration, renew the token, or keep it.
enum class BridgeStartConfig { NotInstalled, Created, Regenerated, Kept };
struct BridgeStartDecision {
    BridgeStartConfig choice = BridgeStartConfig::NotInstalled;
    std::optional<PluginConfig> config;  // the configuration to save (every choice but NotInstalled)
};
BridgeStartDecision decide_bridge_start_config(const std::filesystem::path& install_path,
                                               std::string_view profile_uuid);

}  // namespace vam
