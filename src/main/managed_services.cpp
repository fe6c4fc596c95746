// The services the set-up hook builds and registers, in this order: a builder may use what the
// entries above it registered. One line per service; the builder lives beside its service.
#include "commands/admin_list_server_commands/support.hpp"
#include "commands/arkapi_commands/framework.hpp"
#include "commands/automated_restarts_commands/support.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "commands/config_scheduler_commands.hpp"
#include "commands/curseforge_commands/client.hpp"
#include "commands/event_scheduler_commands/support.hpp"
#include "commands/firewall_commands/profile_rules.hpp"
#include "commands/rcon_commands.hpp"
#include "commands/rcon_manager_commands/support.hpp"
#include "commands/server_management/bulk_start.hpp"
#include "commands/server_management/graceful_shutdown/support.hpp"
#include "commands/server_management/immediate_shutdown.hpp"
#include "commands/server_management/start.hpp"
#include "commands/steamcmd_commands/verify.hpp"
#include "main/setup_app.hpp"
#include "services/alert_queue.hpp"
#include "services/auto_update_service.hpp"
#include "services/automated_backup_service.hpp"
#include "services/backup_cleanup_service.hpp"
#include "services/ban_service.hpp"
#include "services/community_lists_setup.hpp"
#include "services/config_scheduler_service.hpp"
#include "services/crash_detection_service.hpp"
#include "services/discord/service.hpp"
#include "services/log_cleanup_service.hpp"
#include "services/player_management_service.hpp"
#include "services/player_profile_backup_service.hpp"
#include "services/player_profile_cleanup_service.hpp"
#include "services/public_ip_cache.hpp"
#include "services/rcon_setup.hpp"
#include "services/server_control.hpp"
#include "services/server_resource_monitor.hpp"
#include "services/server_status_service.hpp"
#include "services/server_status_setup.hpp"
#include "services/server_wipe_scheduler_service.hpp"
#include "services/system_monitor.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

// What the services use of the server control: one object per need, registered under its interface
// before any service is built (services/server_control.hpp).
void register_server_control(SetupContext& ctx) {
    namespace sm = commands::server_management;
    ctx.manage<ServerStarter>(std::make_shared<sm::StartPath>(ctx.app));
    ctx.manage<ShutdownCountdown>(std::make_shared<sm::GracefulShutdownCountdown>(ctx.app));
    ctx.manage<ServerConsole>(std::make_shared<commands::RconCommandConsole>(ctx.app));
    ctx.manage<LaunchOptionsFile>(std::make_shared<commands::CmdlineLaunchOptions>());
    ctx.manage<OnlinePlayers>(std::make_shared<commands::CachedOnlinePlayers>(ctx.app));
    ctx.manage<ConfigSchedulerConsole>(std::make_shared<commands::ConfigSchedulerRconConsole>(ctx.app));
    ctx.manage<ServerStopper>(std::make_shared<sm::StopPaths>(ctx.app));
    ctx.manage<BulkServerStarter>(std::make_shared<sm::BulkStartPath>(ctx.app));
    ctx.manage<ServerFileVerifier>(std::make_shared<commands::steamcmd_commands::FileVerification>(ctx.app));
}

void build_alert_queue_service(SetupContext& ctx) {
    build_alert_queue(ctx.app);
}

void stop_whitelist_server(const ipc::AppHandle& app) {
    namespace admin_list = commands::admin_list_server_commands;
    if (auto stores = app.state->try_get<admin_list::Stores>())
        admin_list::shut_down_whitelist_server(*stores);
}

// The scheduler runs the start-up commands the status service asks for.
void build_rcon_scheduler_service(SetupContext& ctx) {
    auto service = commands::make_rcon_scheduler_service(ctx.app, ctx.db_manager, ctx.markers);
    ctx.manage<ServerStartupCommands>(service);
    ctx.manage(std::move(service));
}

// Disabling or deleting a started event asks the scheduler to take its mods back first.
void build_event_scheduler_service(SetupContext& ctx) {
    auto service = commands::make_event_scheduler_service(ctx.app, ctx.db_manager, ctx.markers);
    ctx.manage<StartedEventRelease>(service);
    ctx.manage(std::move(service));
}

}  // namespace

const std::vector<ManagedService>& managed_services() {
    static const std::vector<ManagedService> table = {
        // The restart and shutdown schedulers' queues and flags, before anything that may ask.
        {"AutomatedSchedulerState", commands::automated_restarts_commands::build_automated_scheduler_state},
        {"ServerControl", register_server_control},
        // Profile deletion removes the profile's rules through it.
        {"FirewallRuleRemover", commands::firewall_commands::build_firewall_rule_remover},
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
        {"AutoUpdateService", build_auto_update_service},
        {"PlayerManagementService", build_player_management_service},
        {"PlayerProfileBackupService", build_player_profile_backup_service},
        {"PlayerProfileCleanupService", build_player_profile_cleanup_service},
        {"WhitelistServerStores", commands::admin_list_server_commands::build_whitelist_server,
         stop_whitelist_server},
        {"BanService", build_ban_service},
        {"AutomatedBackupService", build_automated_backup_service},
        {"BackupCleanupService", build_backup_cleanup_service},
        {"ConfigSchedulerService", build_config_scheduler_service},
        {"EventSchedulerService", build_event_scheduler_service},
        {"ServerWipeSchedulerService", build_server_wipe_scheduler_service,
         stop_server_wipe_scheduler_service},
        // Also the profile commands' installer of the plugin framework.
        {"ArkApiFramework", commands::arkapi_commands::build_arkapi_framework},
        // The mod web service's request spacing, shared by every mod command.
        {"CurseForgeClient", commands::curseforge_commands::build_curseforge_client},
        {"DiscordBotService", discord::build_discord_bot_service, discord::stop_discord_bot_service},
        // Their loops end at exit without waiting for a fetch under way.
        {"SupportersService", build_supporters_service, stop_supporters_service},
        {"SponsorPartnerService", build_sponsor_partner_service, stop_sponsor_partner_service},
    };
    return table;
}

}  // namespace vam
