// An unpacked plugin copied into many servers, replacing the copy each one had, and loaded at once
// into those that are online.
#include <algorithm>

#include "commands/plugin_installer_commands.hpp"
#include "commands/plugin_installer_commands/package.hpp"
#include "commands/rcon_commands/support.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "services/long_work.hpp"
#include "services/plugins/plugin_info.hpp"
#include "services/plugins/plugin_profiles.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"
#include "utils/rcon_text.hpp"

namespace vam::commands::plugin_installer_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kPluginInstallerCommandsInstallationLog = "commands::plugin_installer_commands";
constexpr const char* kNoDllText =
    "Plugin installed, but no DLL file could be detected for plugins.load command";

std::string install_os_text(const std::error_code& ec) {
    return platform::os_error_text(ec);
}

// What one installation is asked to do, the same for every server.
struct InstallPlan {
    fs::path source;
    std::string folder_name;
    std::set<std::string> exclusions;
    bool load_if_online = false;
    std::optional<std::string> custom_command;
};

// The load command sent for this server, or the failure to make one.
Result<std::string> load_command_for(const InstallPlan& plan, const fs::path& plugin_folder) {
    if (plan.custom_command) return *plan.custom_command;
    auto stem = plugins::first_plugin_dll(plugin_folder);
    if (!stem) return err(kNoDllText);
    return "plugins.load " + *stem;
}

PluginInstallResult load_into_server(const InstallPlan& plan, const Profile& p, const fs::path& plugin_folder,
                                     const ipc::AppHandle& app, DbConn& db) {
    PluginInstallResult r{p.uuid, p.name, false, std::nullopt, false};
    auto command = load_command_for(plan, plugin_folder);
    if (!command.ok()) {
        VAM_LOG_ERROR(kPluginInstallerCommandsInstallationLog, "[PLUGIN-INSTALLER] {} on server '{}'",
                      command.error(), p.name);
        r.error = command.error();
        return r;
    }
    auto sent = execute_rcon_command_logged(app, db, p.uuid, *command, true);
    if (sent.ok() && sent->success) {
        VAM_LOG_INFO(kPluginInstallerCommandsInstallationLog,
                     "[PLUGIN-INSTALLER] Load command succeeded for profile {}: {}", p.uuid, *command);
        VAM_LOG_INFO(kPluginInstallerCommandsInstallationLog,
                     "[PLUGIN-INSTALLER] Successfully installed and loaded plugin '{}' on server '{}'",
                     plan.folder_name, p.name);
        r.success = true;
        return r;
    }
    r.error = sent.ok() ? "Plugin installed, but load command failed ('" + *command + "'): " + sent->message
                        : sent.error();
    VAM_LOG_ERROR(kPluginInstallerCommandsInstallationLog,
                  "[PLUGIN-INSTALLER] Installed plugin '{}' on server '{}', but load failed: {}",
                  plan.folder_name, p.name, *r.error);
    return r;
}

PluginInstallResult install_into(const InstallPlan& plan, const Profile& p, const ServerStatusService& status,
                                 const ipc::AppHandle& app, DbConn& db) {
    const fs::path plugins_dir = utils::arkapi_plugins_dir(p.install_path);
    if (auto placed = put_plugin_in_place(plan.source, plan.exclusions, plugins_dir, plan.folder_name);
        !placed.ok()) {
        if (placed.error().rfind("Failed to remove existing plugin: ", 0) != 0)
            VAM_LOG_ERROR(kPluginInstallerCommandsInstallationLog,
                          "[PLUGIN-INSTALLER] Failed to install plugin '{}' to server '{}': {}",
                          plan.folder_name, p.name, placed.error());
        return {p.uuid, p.name, false, placed.error(), false};
    }
    const bool online = status.get_status(p.tracking_id) == ServerStatus::Online;
    if (plan.load_if_online && online)
        return load_into_server(plan, p, plugins_dir / plan.folder_name, app, db);
    VAM_LOG_INFO(kPluginInstallerCommandsInstallationLog,
                 "[PLUGIN-INSTALLER] Successfully installed plugin '{}' to server '{}'", plan.folder_name,
                 p.name);
    return {p.uuid, p.name, true, std::nullopt, false};
}

}  // namespace

Status copy_dir_with_exclusions(const fs::path& source, const fs::path& destination,
                                const std::set<std::string>& exclusions, const fs::path& root) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return err("Failed to create directory: " + install_os_text(ec));
    fs::directory_iterator it(source, ec);
    if (ec) return err("Failed to read source directory: " + install_os_text(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return err("Failed to read directory entry: " + install_os_text(ec));
        const fs::path& from = it->path();
        const fs::path relative = from.lexically_relative(root);
        std::string shown = relative.empty() || *relative.begin() == ".." ? from.filename().string()
                                                                          : relative.generic_string();
        std::replace(shown.begin(), shown.end(), '\\', '/');
        if (!exclusions.empty() && exclusions.count(shown)) {
            VAM_LOG_DEBUG(kPluginInstallerCommandsInstallationLog,
                          "[PLUGIN-INSTALLER] Excluding file/folder: {}", shown);
            continue;
        }
        const fs::path to = destination / from.filename();
        if (fs::is_directory(from, ec)) {
            VAM_TRY_VOID(copy_dir_with_exclusions(from, to, exclusions, root));
            continue;
        }
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return err("Failed to copy file " + from.string() + " to " + to.string() + ": " +
                       install_os_text(ec));
    }
    return {};
}

// The new copy is made beside the old one and swapped in only when it is whole, so a copy that
// fails part-way, or is ended by a kill, leaves the server's plugin as it was; what a killed one
// left is tidied first.
Status put_plugin_in_place(const fs::path& source, const std::set<std::string>& exclusions,
                           const fs::path& plugins_dir, const std::string& folder_name) {
    for (const auto& name : plugins::remove_install_leftovers(plugins_dir))
        VAM_LOG_INFO(kPluginInstallerCommandsInstallationLog,
                     "[PLUGIN-INSTALLER] Removed what an interrupted install left: {}", name);
    plugins::PluginSwap swap(plugins_dir, folder_name);
    if (auto copied = copy_dir_with_exclusions(source, swap.staging(), exclusions, source); !copied.ok()) {
        swap.drop_staging();
        return copied;
    }
    return swap.swap_in();
}

[[nodiscard]] awaitable<Result<std::vector<PluginInstallResult>>> install_plugin_to_servers(
    std::string temp_path, std::string plugin_folder_name, bool has_parent_folder,
    std::optional<std::string> parent_folder_name, std::vector<std::string> profile_uuids,
    std::vector<std::string> servers_to_skip, std::vector<std::string> excluded_files,
    bool load_plugin_if_online, std::optional<std::string> load_command, State<DbConn> db,
    State<ServerStatusService> status, ipc::AppHandle app) {
    InstallPlan plan;
    plan.folder_name = plugin_folder_name;
    plan.load_if_online = load_plugin_if_online;
    if (load_command && !rcon_text::is_blank(*load_command))
        plan.custom_command = std::string(rcon_text::trim(*load_command));
    VAM_LOG_INFO(kPluginInstallerCommandsInstallationLog,
                 "[PLUGIN-INSTALLER] Installing plugin '{}' to {} servers (skipping {}, excluding {} files, "
                 "load_plugin_if_online: {}, custom_load_command: {})",
                 plugin_folder_name, profile_uuids.size(), servers_to_skip.size(), excluded_files.size(),
                 load_plugin_if_online, plan.custom_command.has_value());

    // Names joined into paths, judged before any server: ".." would make the replacement of the old
    // copy remove the whole plugins folder.
    if (!utils::is_single_path_component(plugin_folder_name))
        co_return err("Invalid plugin folder name: " + plugin_folder_name);
    const bool wrapped = has_parent_folder && parent_folder_name;
    if (wrapped && !utils::is_single_path_component(*parent_folder_name))
        co_return err("Invalid parent folder name: " + *parent_folder_name);
    // Only what an extraction unpacked and checked is copied into servers.
    VAM_CO_TRY_VOID(check_extraction_folder(temp_path));

    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    const std::set<std::string> skip(servers_to_skip.begin(), servers_to_skip.end());
    std::vector<std::string> installing;
    for (const auto& uuid : profile_uuids)
        if (!skip.count(uuid)) installing.push_back(uuid);
    // Held here, not declared in the catalogue: the servers skipped are not written to, and only these
    // lines know which of the listed ones they are.
    const auto work = track_profiles_work(app, long_work::kPluginInstall, installing,
                                          "the installation of plugin " + plugin_folder_name);
    plan.exclusions = std::set<std::string>(excluded_files.begin(), excluded_files.end());
    plan.source = wrapped ? fs::path(temp_path) / *parent_folder_name : fs::path(temp_path);

    auto records = co_await blocking([&]() -> Result<std::vector<PluginInstallResult>> {
        std::error_code ec;
        if (fs::status(plan.source, ec).type() == fs::file_type::not_found || ec)
            return err("Source directory not found: " + plan.source.string());
        std::vector<PluginInstallResult> out;
        for (const auto& uuid : profile_uuids) {
            const Profile* p = plugins::find_plugin_profile(profiles, uuid);
            if (skip.count(uuid)) {
                if (p) out.push_back({p->uuid, p->name, true, std::nullopt, true});
                continue;
            }
            if (!p) {
                out.push_back({uuid, "Unknown", false, "Profile not found: " + uuid, false});
                continue;
            }
            out.push_back(install_into(plan, *p, *status.ptr, app, *db.ptr));
        }
        return out;
    });
    VAM_CO_TRY(auto done, std::move(records));
    finish_succeeded_profiles(work, installing, done);
    const auto skipped = std::count_if(done.begin(), done.end(), [](const auto& r) { return r.skipped; });
    const auto succeeded =
        std::count_if(done.begin(), done.end(), [](const auto& r) { return r.success && !r.skipped; });
    VAM_LOG_INFO(kPluginInstallerCommandsInstallationLog,
                 "[PLUGIN-INSTALLER] Installation complete: {} succeeded, {} skipped, {} failed", succeeded,
                 skipped, static_cast<long>(done.size()) - succeeded - skipped);
    co_return done;
}

}  // namespace vam::commands::plugin_installer_commands
