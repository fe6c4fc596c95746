// The plugins of one server installation: their listing, the check for a "Permissions" plugin that
// a fresh framework installation would overwrite, a plugin's configuration file (read, written,
// copied to other servers), the other servers carrying a plugin, whether a profile's server runs,
// and a plugin folder shown in the file manager.
#include <algorithm>
#include <cerrno>

#include "commands/arkapi_commands.hpp"
#include "commands/server_management/stop/support.hpp"
#include "logging/log.hpp"
#include "platform/file_manager.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"
#include "services/plugins/plugin_info.hpp"
#include "services/plugins/plugin_profiles.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::arkapi_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kArkapiCommandsPluginsLog = "commands::arkapi_commands";

std::string path_text(const fs::path& p) {
    return platform::decode_utf8_lossy(p.string());
}

ArkApiPlugin describe_plugin(const fs::path& folder) {
    ArkApiPlugin plugin;
    plugin.name = path_text(folder.filename());
    plugin.folder_path = path_text(folder);
    plugin.has_config = utils::metadata_readable(folder / "config.json");
    plugin.full_name = plugin.name;
    plugin.version = "Unknown";
    plugin.min_api_version = "Unknown";
    auto info = plugins::read_plugin_info_file(folder);
    switch (info.state) {
        case plugins::PluginInfoState::Missing:
            plugin.description = "No PluginInfo.json found";
            break;
        case plugins::PluginInfoState::Unreadable:
            plugin.description = "Could not read PluginInfo.json";
            break;
        case plugins::PluginInfoState::Invalid:
            plugin.description = "Invalid PluginInfo.json";
            break;
        case plugins::PluginInfoState::Read:
            plugin.full_name = info.keys.full_name.value_or(plugin.name);
            plugin.description = info.keys.description.value_or("No description available");
            plugin.version = info.keys.version.value_or("Unknown");
            plugin.min_api_version = info.keys.min_api_version.value_or("Unknown");
            break;
    }
    return plugin;
}

Result<std::vector<ArkApiPlugin>> list_plugins(const std::string& install_path) {
    const fs::path dir = utils::arkapi_plugins_dir(install_path);
    std::vector<ArkApiPlugin> out;
    if (!utils::metadata_readable(dir)) return out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return err("Failed to read plugins directory");
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code kind_ec;
        if (!fs::is_directory(it->path(), kind_ec) || kind_ec) continue;
        if (plugins::is_install_staging_name(it->path().filename().string())) continue;
        out.push_back(describe_plugin(it->path()));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ArkApiPlugin& a, const ArkApiPlugin& b) { return a.name < b.name; });
    return out;
}

// The plugin's configuration written through the crash-safe writer: a failed write leaves the old
// file. The plugin's folder must be there already; it is never made here.
Status store_plugin_config(const fs::path& config, std::string_view content) {
    std::error_code ec;
    if (!fs::is_directory(config.parent_path(), ec)) return err(platform::os_error_text(ENOENT));
    utils::AtomicWriteOptions options;
    options.use_lock = true;
    options.validation = utils::ContentValidation::Bytes;
    return utils::atomic_write_file(config, content, options);
}

// One target of a configuration copy: the failure message, or none when written.
std::optional<std::string> sync_one(const std::vector<Profile>& profiles, const std::string& uuid,
                                    const std::string& plugin_name, const std::string& content) {
    const Profile* p = plugins::find_plugin_profile(profiles, uuid);
    if (!p) {
        std::string message = "Profile not found for UUID: " + uuid;
        VAM_LOG_ERROR(kArkapiCommandsPluginsLog, "[ARKAPI][PLUGIN] {}", message);
        return message;
    }
    const fs::path folder = utils::arkapi_plugins_dir(p->install_path) / plugin_name;
    if (!utils::metadata_readable(folder)) {
        std::string message = p->name + ": Plugin '" + plugin_name + "' not found";
        VAM_LOG_WARN(kArkapiCommandsPluginsLog, "[ARKAPI][PLUGIN] {}", message);
        return message;
    }
    auto written = store_plugin_config(utils::plugin_config_path(p->install_path, plugin_name), content);
    if (!written.ok()) {
        std::string message = p->name + ": Failed to write config - " + written.error();
        VAM_LOG_ERROR(kArkapiCommandsPluginsLog, "[ARKAPI][PLUGIN] {}", message);
        return message;
    }
    VAM_LOG_INFO(kArkapiCommandsPluginsLog, "[ARKAPI][PLUGIN] Synced configuration '{}' to server: {}",
                 plugin_name, p->name);
    return std::nullopt;
}

}  // namespace

[[nodiscard]] awaitable<Result<std::vector<ArkApiPlugin>>> get_arkapi_plugins(std::string install_path) {
    co_return co_await blocking([install_path] { return list_plugins(install_path); });
}

[[nodiscard]] awaitable<Result<std::vector<std::string>>> check_existing_arkapi_plugins(
    std::string install_path) {
    co_return co_await blocking([install_path]() -> Result<std::vector<std::string>> {
        const fs::path dir = utils::arkapi_plugins_dir(install_path);
        if (!utils::metadata_readable(dir)) return std::vector<std::string>{};
        const fs::path permissions = dir / "Permissions";
        std::error_code ec;
        if (fs::is_directory(permissions, ec) &&
            utils::metadata_readable(permissions / plugins::kPluginInfoFile)) {
            VAM_LOG_INFO(kArkapiCommandsPluginsLog,
                         "[ARKAPI] Found existing Permissions plugin that would be overwritten");
            return std::vector<std::string>{"Permissions"};
        }
        return std::vector<std::string>{};
    });
}

[[nodiscard]] awaitable<Result<std::string>> read_plugin_config(std::string install_path,
                                                                std::string plugin_name) {
    VAM_CO_TRY_VOID(plugins::check_plugin_name(plugin_name));
    co_return co_await blocking([install_path, plugin_name]() -> Result<std::string> {
        const fs::path config = utils::plugin_config_path(install_path, plugin_name);
        if (!utils::metadata_readable(config)) return err("Plugin configuration file not found");
        auto text = utils::read_file_utf8(config);
        if (!text.ok()) return err("Failed to read plugin configuration: " + text.error());
        return std::move(*text);
    });
}

[[nodiscard]] awaitable<Status> write_plugin_config(std::string install_path, std::string plugin_name,
                                                    std::string content) {
    VAM_CO_TRY_VOID(plugins::check_plugin_name(plugin_name));
    if (auto parsed = json_parse_value(content); !parsed.ok()) {
        VAM_LOG_ERROR(kArkapiCommandsPluginsLog, "[ARKAPI][PLUGIN] Invalid JSON format for {}: {}",
                      plugin_name, parsed.error());
        co_return err("Invalid JSON format: " + parsed.error());
    }
    VAM_CO_TRY_VOID(co_await blocking([&]() -> Status {
        auto written = store_plugin_config(utils::plugin_config_path(install_path, plugin_name), content);
        if (!written.ok()) return err("Failed to write plugin configuration: " + written.error());
        return {};
    }));
    VAM_LOG_INFO(kArkapiCommandsPluginsLog, "[ARKAPI][PLUGIN] Updated configuration for: {}", plugin_name);
    co_return Status{};
}

[[nodiscard]] awaitable<Result<Json>> sync_plugin_config(std::string source_install_path,
                                                         std::string plugin_name,
                                                         std::vector<std::string> target_profile_uuids,
                                                         State<DbConn> db, ipc::HeldWork work) {
    VAM_LOG_INFO(kArkapiCommandsPluginsLog,
                 "[ARKAPI][PLUGIN] Starting plugin configuration sync for: {} to {} servers", plugin_name,
                 target_profile_uuids.size());
    VAM_CO_TRY_VOID(plugins::check_plugin_name(plugin_name));
    VAM_CO_TRY(
        auto content, co_await blocking([&]() -> Result<std::string> {
            const fs::path source = utils::plugin_config_path(source_install_path, plugin_name);
            if (!utils::metadata_readable(source)) {
                VAM_LOG_ERROR(kArkapiCommandsPluginsLog,
                              "[ARKAPI][PLUGIN] Source plugin configuration file not found: {}", plugin_name);
                return err("Source plugin configuration file not found");
            }
            auto text = utils::read_file_utf8(source);
            if (!text.ok()) {
                VAM_LOG_ERROR(kArkapiCommandsPluginsLog,
                              "[ARKAPI][PLUGIN] Failed to read source configuration: {}", text.error());
                return err("Failed to read source configuration: " + text.error());
            }
            if (auto parsed = json_parse_value(*text); !parsed.ok()) {
                VAM_LOG_ERROR(kArkapiCommandsPluginsLog,
                              "[ARKAPI][PLUGIN] Source configuration has invalid JSON: {}", parsed.error());
                return err("Source configuration has invalid JSON: " + parsed.error());
            }
            return std::move(*text);
        }));
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    auto [count, failures] = co_await blocking([&] {
        std::pair<std::uint64_t, std::vector<std::string>> out{0, {}};
        for (std::size_t i = 0; i < target_profile_uuids.size(); ++i) {
            if (auto failure = sync_one(profiles, target_profile_uuids[i], plugin_name, content)) {
                out.second.push_back(std::move(*failure));
            } else {
                ++out.first;
                work.finish_owner(target_profile_uuids[i]);
            }
        }
        return out;
    });
    VAM_LOG_INFO(kArkapiCommandsPluginsLog,
                 "[ARKAPI][PLUGIN] Plugin sync completed - Successful: {}, Failed: {}", count,
                 failures.size());
    co_return Json::array({count, to_json(failures)});
}

[[nodiscard]] awaitable<Result<Json>> get_servers_with_plugin(std::string plugin_name,
                                                              std::string current_profile_uuid,
                                                              State<DbConn> db) {
    VAM_CO_TRY_VOID(plugins::check_plugin_name(plugin_name));
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    co_return co_await blocking([&] {
        Json out = Json::array();
        for (const auto& p : profiles) {
            if (p.uuid == current_profile_uuid) continue;
            const fs::path folder = utils::arkapi_plugins_dir(p.install_path) / plugin_name;
            if (utils::metadata_readable(folder) &&
                utils::metadata_readable(folder / plugins::kPluginInfoFile))
                out.push_back(Json::array({p.uuid, p.name, p.install_path}));
        }
        return out;
    });
}

[[nodiscard]] awaitable<Result<bool>> is_server_running_for_profile(std::string profile_uuid,
                                                                    State<DbConn> db) {
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    const Profile* p = plugins::find_plugin_profile(profiles, profile_uuid);
    if (!p) co_return err("Profile with UUID " + profile_uuid + " not found");
    co_return co_await server_management::is_server_running_by_tracking_id(p->tracking_id);
}

[[nodiscard]] awaitable<Status> open_plugin_folder(std::string folder_path) {
    // Only a folder is handed to the file manager: a file there would be opened (or run) instead.
    const bool folder = co_await blocking([&] {
        std::error_code ec;
        return fs::is_directory(folder_path, ec) && !ec;
    });
    if (!folder) co_return err("Failed to open folder: not a folder: " + folder_path);
    auto opened = platform::open_in_file_manager(folder_path);
    if (!opened.ok()) co_return err("Failed to open folder: " + opened.error());
    co_return Status{};
}

}  // namespace vam::commands::arkapi_commands
