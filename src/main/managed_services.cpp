// The services the set-up hook builds and registers, in this order: a builder may use what the
// entries above it registered. One line per service; the builder lives beside its service.
#include "commands/admin_list_server_commands/support.hpp"
#include "commands/rcon_commands.hpp"
#include "commands/rcon_manager_commands/support.hpp"
#include "main/setup_app.hpp"
#include "services/alert_queue.hpp"
#include "services/ban_service.hpp"
#include "services/crash_detection_service.hpp"
#include "services/log_cleanup_service.hpp"
#include "services/player_management_service.hpp"
#include "services/public_ip_cache.hpp"
#include "services/rcon_setup.hpp"
#include "services/server_resource_monitor.hpp"
#include "services/server_status_service.hpp"
#include "services/server_status_setup.hpp"
#include "services/system_monitor.hpp"

namespace vam {

namespace {

void build_alert_queue_service(SetupContext& ctx) {
    build_alert_queue(ctx.app);
}

void build_crash_detection_service(SetupContext& ctx) {
    ctx.manage(std::make_shared<CrashDetectionService>(ctx.markers));
}

void stop_whitelist_server(const ipc::AppHandle& app) {
    namespace admin_list = commands::admin_list_server_commands;
    if (auto stores = app.state->try_get<admin_list::Stores>())
        admin_list::shut_down_whitelist_server(*stores);
}

// The ban service sends through the console commands' own paths, so every exchange is in the
// server's game log.
void build_ban_service_with_console(SetupContext& ctx) {
    auto app = ctx.app;
    auto console = [app](bool by_profile) -> BanConsole {
        return [app, by_profile](const std::string& uuid,
                                 const std::string& command) -> Result<ipc::RconCommandResponse> {
            auto db = app.state->try_get<DbConn>();
            if (!db) return err("Database connection not available");
            if (by_profile) return commands::execute_rcon_for_profile(app, *db, uuid, command);
            return commands::execute_rcon_command_logged(app, *db, uuid, command, true);
        };
    };
    build_ban_service(ctx, console(true), console(false));
}

void build_rcon_scheduler_service(SetupContext& ctx) {
    auto service = commands::make_rcon_scheduler_service(ctx.app, ctx.db_manager, ctx.markers);
    if (auto status = ctx.app.state->try_get<ServerStatusService>())
        status->startup_commands = [service](std::string profile_uuid) {
            return service->handle_server_startup(std::move(profile_uuid));
        };
    ctx.manage(service);
}

}  // namespace

const std::vector<ManagedService>& managed_services() {
    static const std::vector<ManagedService> table = {
        {"LogCleanupService", build_log_cleanup_service},
        {"AlertQueue", build_alert_queue_service},  // the status service takes it as its alert sink
        {"SystemMonitor", build_system_monitor},
        {"ServerResourceMonitor", build_server_resource_monitor},  // the status service feeds its registry
        {"ServerStatusService", build_server_status_service},
        {"RconSchedulerService", build_rcon_scheduler_service},
        {"EosStatusService", build_eos_status_service},
        {"PublicIpCache", build_public_ip_cache},
        {"RconPool", build_rcon_pool},
        {"ConfigCache", build_config_cache},
        {"RconConnectivityService", build_rcon_connectivity_service},
        {"RconGameLogService", build_rcon_game_log_service},
        {"CrashDetectionService", build_crash_detection_service},
        {"PlayerManagementService", build_player_management_service},
        {"WhitelistServerStores", commands::admin_list_server_commands::build_whitelist_server,
         stop_whitelist_server},
        {"BanService", build_ban_service_with_console},
    };
    return table;
}

}  // namespace vam
