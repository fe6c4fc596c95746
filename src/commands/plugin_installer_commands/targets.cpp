// The servers a plugin can be installed into, and which of them already carry it.
#include <algorithm>

#include "commands/arkapi_commands/framework.hpp"
#include "commands/plugin_installer_commands.hpp"
#include "logging/log.hpp"
#include "services/plugins/plugin_info.hpp"
#include "services/plugins/plugin_profiles.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::plugin_installer_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kPluginInstallerCommandsTargetsLog = "commands::plugin_installer_commands";

// "Version" of the folder's description file; none for every failure on the way.
std::optional<std::string> presence_version(const fs::path& folder) {
    auto info = plugins::read_plugin_info_file(folder);
    if (info.state != plugins::PluginInfoState::Read) return std::nullopt;
    return info.keys.version;
}

}  // namespace

[[nodiscard]] awaitable<Result<std::vector<ServerWithArkApi>>> get_servers_with_arkapi(
    State<DbConn> db, State<ServerStatusService> status) {
    VAM_LOG_DEBUG(kPluginInstallerCommandsTargetsLog,
                  "[PLUGIN-INSTALLER] Getting all servers with ArkAPI installed");
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    auto servers = co_await blocking([&] {
        struct Entry {
            std::string key;
            ServerWithArkApi server;
        };
        std::vector<Entry> entries;
        for (const auto& p : profiles) {
            if (!plugins::has_asaapi_loader(p.install_path)) continue;
            ServerWithArkApi s{p.uuid, p.name, p.install_path,
                               status->get_status(p.tracking_id).value_or(ServerStatus::Offline),
                               arkapi_commands::read_arkapi_log_version(utils::win64_dir(p.install_path))};
            entries.push_back({plugins::plugin_sort_key(p.name), std::move(s)});
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
        std::vector<ServerWithArkApi> out;
        for (auto& e : entries) out.push_back(std::move(e.server));
        return out;
    });
    VAM_LOG_DEBUG(kPluginInstallerCommandsTargetsLog,
                  "[PLUGIN-INSTALLER] Found {} servers with ArkAPI installed", servers.size());
    co_return servers;
}

[[nodiscard]] awaitable<Result<std::vector<PluginPresence>>> check_plugin_exists_on_servers(
    std::string plugin_name, std::vector<std::string> profile_uuids, State<DbConn> db) {
    VAM_LOG_INFO(kPluginInstallerCommandsTargetsLog,
                 "[PLUGIN-INSTALLER] Checking if plugin '{}' exists on {} servers", plugin_name,
                 profile_uuids.size());
    VAM_CO_TRY_VOID(plugins::check_plugin_name(plugin_name));
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    auto found = co_await blocking([&] {
        std::vector<PluginPresence> out;
        for (const auto& uuid : profile_uuids) {
            const Profile* p = plugins::find_plugin_profile(profiles, uuid);
            if (!p) continue;
            const fs::path folder = utils::arkapi_plugins_dir(p->install_path) / plugin_name;
            PluginPresence presence{p->uuid, p->name, utils::metadata_readable(folder), std::nullopt};
            if (presence.exists) presence.existing_version = presence_version(folder);
            out.push_back(std::move(presence));
        }
        return out;
    });
    const auto present =
        std::count_if(found.begin(), found.end(), [](const PluginPresence& p) { return p.exists; });
    VAM_LOG_INFO(kPluginInstallerCommandsTargetsLog,
                 "[PLUGIN-INSTALLER] Plugin '{}' exists on {} of {} checked servers", plugin_name, present,
                 found.size());
    co_return found;
}

}  // namespace vam::commands::plugin_installer_commands
