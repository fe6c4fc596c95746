// One plugin removed from many servers: an offline server's folder is deleted at once, a running
// server saves its world when asked and must acknowledge the unload first, and a server on its way
// up or down is left alone.
#include <algorithm>

#include "commands/plugin_remover_commands.hpp"
#include "commands/rcon_commands/support.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "services/local_bridge_client.hpp"
#include "services/local_bridge_config.hpp"
#include "services/plugins/plugin_info.hpp"
#include "services/plugins/plugin_profiles.hpp"
#include "utils/install_paths.hpp"
#include "utils/rcon_text.hpp"

namespace vam::commands::plugin_remover_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kPluginRemoverCommandsRemovalLog = "commands::plugin_remover_commands";
constexpr const char* kUnloadAcknowledged = "Successfully unloaded plugin";

struct RemovalPlan {
    std::string plugin_name;
    std::optional<std::string> unload_command;
    bool save_world = false;
};

// Every flag false until the server's handling sets it.
PluginRemovalResult removal_record(std::string uuid, std::string name, std::string status) {
    PluginRemovalResult r;
    r.profile_uuid = std::move(uuid);
    r.profile_name = std::move(name);
    r.server_status = std::move(status);
    return r;
}

// The RCON routine's failure to run, or the outcome's message when the server did not execute it.
std::optional<std::string> rcon_failure(const Result<RconCommandResult>& sent) {
    if (!sent.ok()) return sent.error();
    if (!sent->success) return sent->message;
    return std::nullopt;
}

// Through the companion plugin when it serves this profile, else (or when that fails) over RCON.
Status save_world(const Profile& p, const ipc::AppHandle& app, DbConn& db) {
    if (is_helper_plugin_installed(p.install_path) && bridge_endpoint_for(p.install_path, p.uuid)) {
        auto saved = bridge_save_world(p.install_path, p.uuid);
        if (saved.ok()) {
            VAM_LOG_INFO(kPluginRemoverCommandsRemovalLog,
                         "[PLUGIN-REMOVER] SaveWorld succeeded via Local Bridge for profile {}", p.uuid);
            return {};
        }
        VAM_LOG_WARN(
            kPluginRemoverCommandsRemovalLog,
            "[PLUGIN-REMOVER] SaveWorld via Local Bridge failed for profile {}: {}. Falling back to RCON",
            p.uuid, saved.error());
    }
    if (auto failed = rcon_failure(execute_rcon_command_logged(app, db, p.uuid, "SaveWorld", true)))
        return err("Failed to save world before unload: " + *failed);
    return {};
}

Status unload(const std::string& command, const Profile& p, const ipc::AppHandle& app, DbConn& db) {
    auto sent = execute_rcon_command_logged(app, db, p.uuid, command, true);
    if (auto failed = rcon_failure(sent)) return err("Unload command failed: " + *failed);
    if (sent->response_body.find(kUnloadAcknowledged) == std::string::npos)
        return err(
            std::string("Unload command failed: Unload command did not return expected success message '") +
            kUnloadAcknowledged + "'. Response: " + sent->response_body);
    return {};
}

// The folder goes with its content; links inside, or one in the folder's place, go as links.
void delete_plugin_folder(const RemovalPlan& plan, const Profile& p, const fs::path& folder,
                          PluginRemovalResult& r) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) {
        const std::string text = platform::os_error_text(ec);
        VAM_LOG_ERROR(kPluginRemoverCommandsRemovalLog,
                      "[PLUGIN-REMOVER] Failed removing plugin '{}' from [{}] ({}): {}", plan.plugin_name,
                      p.name, p.uuid, text);
        r.error = "Failed to remove plugin folder: " + text;
        return;
    }
    VAM_LOG_INFO(kPluginRemoverCommandsRemovalLog, "[PLUGIN-REMOVER] Removed plugin '{}' from [{}] ({})",
                 plan.plugin_name, p.name, p.uuid);
    r.success = r.removed = true;
}

PluginRemovalResult remove_from(const RemovalPlan& plan, const Profile& p, const ServerStatusService& service,
                                const ipc::AppHandle& app, DbConn& db) {
    const ServerStatus status = service.get_status(p.tracking_id).value_or(ServerStatus::Offline);
    PluginRemovalResult r = removal_record(p.uuid, p.name, std::string(enum_name(status)));
    auto fail = [&r](std::string text) {
        r.error = std::move(text);
        return r;
    };
    if (!plugins::has_asaapi_loader(p.install_path)) return fail("ArkAPI is not installed on this server");
    const fs::path folder = utils::arkapi_plugins_dir(p.install_path) / plan.plugin_name;
    std::error_code ec;
    if (fs::symlink_status(folder, ec).type() == fs::file_type::not_found || ec) {
        r.success = r.skipped = true;
        return r;
    }
    switch (status) {
        case ServerStatus::Offline:
            break;
        case ServerStatus::Online: {
            if (!plan.unload_command)
                return fail("Server is online. Provide an unload command or stop the server first.");
            if (plan.save_world) {
                r.save_world_attempted = true;
                if (auto saved = save_world(p, app, db); !saved.ok()) return fail(saved.error());
            }
            r.unload_attempted = true;
            if (auto unloaded = unload(*plan.unload_command, p, app, db); !unloaded.ok())
                return fail(unloaded.error());
            break;
        }
        default:
            return fail("Server is in a transitional state. Wait until it is Online or Offline.");
    }
    delete_plugin_folder(plan, p, folder, r);
    return r;
}

}  // namespace

[[nodiscard]] awaitable<Result<std::vector<PluginRemovalResult>>> remove_plugin_from_servers(
    std::string plugin_name, std::vector<std::string> target_profile_uuids,
    std::optional<std::string> unload_command, bool save_world_before_unload, State<DbConn> db,
    State<ServerStatusService> status, ipc::AppHandle app) {
    VAM_LOG_INFO(kPluginRemoverCommandsRemovalLog,
                 "[PLUGIN-REMOVER] Removing plugin '{}' from {} server(s). save_world_before_unload: {}",
                 plugin_name, target_profile_uuids.size(), save_world_before_unload);
    // An empty name or ".." would delete every plugin or the framework's folder.
    VAM_CO_TRY_VOID(plugins::check_plugin_name(plugin_name));
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    RemovalPlan plan{plugin_name, std::nullopt, save_world_before_unload};
    if (unload_command && !rcon_text::is_blank(*unload_command))
        plan.unload_command = std::string(rcon_text::trim(*unload_command));

    auto records = co_await blocking([&] {
        std::vector<PluginRemovalResult> out;
        for (const auto& uuid : target_profile_uuids) {
            const Profile* p = plugins::find_plugin_profile(profiles, uuid);
            if (!p) {
                PluginRemovalResult r = removal_record(uuid, "Unknown", "Unknown");
                r.error = "Profile not found: " + uuid;
                out.push_back(std::move(r));
                continue;
            }
            out.push_back(remove_from(plan, *p, *status.ptr, app, *db.ptr));
        }
        return out;
    });
    const auto removed =
        std::count_if(records.begin(), records.end(), [](const auto& r) { return r.removed; });
    const auto skipped =
        std::count_if(records.begin(), records.end(), [](const auto& r) { return r.skipped; });
    const auto failed =
        std::count_if(records.begin(), records.end(), [](const auto& r) { return !r.success; });
    VAM_LOG_INFO(kPluginRemoverCommandsRemovalLog,
                 "[PLUGIN-REMOVER] Removal complete: {} removed, {} skipped, {} failed", removed, skipped,
                 failed);
    co_return records;
}

}  // namespace vam::commands::plugin_remover_commands
