#include "services/local_bridge_config.hpp"

#include <chrono>

#include "logging/log.hpp"
#include "model/pipe_events.hpp"
#include "utils/atomic_write.hpp"

namespace vam {

namespace {
constexpr const char* kLocalBridgeConfigLog = "services::local_bridge";
}

std::filesystem::path helper_plugin_dir(const std::filesystem::path& install_path) {
    return install_path / "ShooterGame" / "Binaries" / "Win64" / "ArkApi" / "Plugins" / kHelperPluginName;
}

bool is_helper_plugin_installed(const std::filesystem::path& install_path) {
    std::error_code ec;
    return std::filesystem::exists(helper_plugin_dir(install_path) / kHelperPluginDll, ec) && !ec;
}

std::optional<PluginConfig> load_bridge_plugin_config(const std::filesystem::path& install_path) {
    auto text = utils::read_file_utf8(helper_plugin_dir(install_path) / kPluginConfigFile);
    if (!text.ok()) return std::nullopt;
    auto config = parse_plugin_config(*text);
    if (!config.ok()) return std::nullopt;
    return std::move(config).value();
}

Status save_bridge_plugin_config(const std::filesystem::path& install_path, const PluginConfig& config) {
    auto dir = helper_plugin_dir(install_path);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return err("Failed to create plugin directory: " + ec.message());
    auto file = dir / kPluginConfigFile;
    utils::AtomicWriteOptions options;
    options.use_lock = true;
    options.validation = utils::ContentValidation::Json;
    auto written = utils::atomic_write_file(file, write_plugin_config(config), options);
    if (!written.ok()) return err("Failed to write config.json: " + written.error());
    VAM_LOG_INFO(kLocalBridgeConfigLog, "[LocalBridge] Deployed config.json to {}", file.string());
    return {};
}

Status remove_bridge_plugin_config(const std::filesystem::path& install_path) {
    auto file = helper_plugin_dir(install_path) / kPluginConfigFile;
    std::error_code ec;
    auto st = std::filesystem::symlink_status(file, ec);
    if (ec || st.type() == std::filesystem::file_type::not_found) return {};
    if (!std::filesystem::remove(file, ec) && ec) return err("Failed to delete config.json: " + ec.message());
    VAM_LOG_INFO(kLocalBridgeConfigLog, "[LocalBridge] Removed config.json from {}", file.string());
    return {};
}

std::string new_bridge_token() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    if (ns < 0) ns = 0;
    return new_request_id() + "_" + std::to_string(ns);
}

PluginConfig new_plugin_config(std::string server_uuid) {
    return PluginConfig{std::move(server_uuid), new_bridge_token(), std::nullopt};
}

PluginConfig regenerate_plugin_config(std::string server_uuid, const PluginConfig& existing) {
    return PluginConfig{std::move(server_uuid), new_bridge_token(), existing.log_level};
}

Json plugin_config_public_json(const PluginConfig& config) {
    Json out = Json::object();
    out["server_uuid"] = config.server_uuid;
    if (config.log_level) out["log_level"] = *config.log_level;
    return out;
}

BridgeStartDecision decide_bridge_start_config(const std::filesystem::path& install_path,
                                               std::string_view profile_uuid) {
    if (!is_helper_plugin_installed(install_path)) return {};
    auto loaded = load_bridge_plugin_config(install_path);
    if (!loaded) return {BridgeStartConfig::Created, new_plugin_config(std::string(profile_uuid))};
    if (loaded->server_uuid != profile_uuid)
        return {BridgeStartConfig::Created, regenerate_plugin_config(std::string(profile_uuid), *loaded)};
    if (loaded->token.find(kPlaceholderToken) != std::string::npos || loaded->token.size() < 20)
        return {BridgeStartConfig::Regenerated, regenerate_plugin_config(std::string(profile_uuid), *loaded)};
    return {BridgeStartConfig::Kept, std::move(loaded)};
}

}  // namespace vam
