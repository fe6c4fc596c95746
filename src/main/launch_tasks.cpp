// The launch-time steps, run to their end before the first command is answered, and the launch-time
// tasks, spawned in this order once every service is registered. Each task waits its delay (counted
// from its own spawn), then runs; no task waits for another. One line per step or task; the body
// lives beside the service it starts.
#include "commands/admin_list_server_commands/support.hpp"
#include "commands/automated_restarts_commands/scheduling.hpp"
#include "commands/automated_shutdowns_commands/scheduling.hpp"
#include "commands/uac_commands.hpp"
#include "main/setup_app.hpp"
#include "services/auto_update_service.hpp"
#include "services/automated_backup_service.hpp"
#include "services/backup_cleanup_service.hpp"
#include "services/ban_service.hpp"
#include "services/community_lists_setup.hpp"
#include "services/config_scheduler_service.hpp"
#include "services/discord/service.hpp"
#include "services/event_scheduler_service.hpp"
#include "services/log_cleanup_service.hpp"
#include "services/player_management_service.hpp"
#include "services/player_profile_backup_service.hpp"
#include "services/player_profile_cleanup_service.hpp"
#include "services/plugins/plugin_profiles.hpp"
#include "services/rcon_scheduler_service/rcon_scheduler_service.hpp"
#include "services/rcon_setup.hpp"
#include "services/server_status_setup.hpp"
#include "services/server_wipe_scheduler_service.hpp"
#include "utils/console.hpp"

namespace vam {

using std::chrono::milliseconds;

namespace {

// Only says so when the process is not elevated; it never asks for elevation.
[[nodiscard]] awaitable<void> check_elevation_at_launch(SetupContext) {
    namespace uac = commands::uac_commands;
    if (!uac::elevation_requirement()) co_return;
    auto info = uac::query_admin_privileges();
    if (!info) {
        print_line_err("Error during UAC check: " + info.error());
    } else if (!info->is_elevated) {
        print_line_out("Admin privileges required for optimal functionality");
    }
}

[[nodiscard]] awaitable<void> start_rcon_scheduler_at_launch(SetupContext ctx) {
    auto started = ctx.get<RconSchedulerService>()->start();
    if (!started.ok()) print_line_out("RCON scheduler service not started: " + started.error());
    co_return;
}

[[nodiscard]] awaitable<void> start_event_scheduler_at_launch(SetupContext ctx) {
    auto started = ctx.get<EventSchedulerService>()->start();
    if (!started.ok()) print_line_out("Event scheduler service not started: " + started.error());
    co_return;
}

}  // namespace

const std::vector<LaunchStep>& launch_steps() {
    static const std::vector<LaunchStep> table = {
        // Sessions an earlier run left active would show its update under way to a page that reads
        // them at once.
        {"cleanup_stuck_update_sessions", cleanup_stuck_update_sessions_at_launch},
        // Likewise a wipe that an earlier run left under way.
        {"close_interrupted_wipe_sessions", close_interrupted_wipe_sessions_at_launch},
    };
    return table;
}

const std::vector<LaunchTask>& launch_tasks() {
    static const std::vector<LaunchTask> table = {
        // A second after start, so a run without a page watches its servers too.
        {"register_profiles_at_launch", milliseconds(1000), register_profiles_at_launch},
        {"monitor_running_servers_periodically", milliseconds(0), monitor_running_servers_periodically},
        {"check_elevation_at_launch", milliseconds(0), check_elevation_at_launch},
        {"start_rcon_scheduler_at_launch", milliseconds(0), start_rcon_scheduler_at_launch},
        {"start_log_cleanup_at_launch", milliseconds(0), start_log_cleanup_at_launch},
        {"start_automated_backups_at_launch", milliseconds(0), start_automated_backups_at_launch},
        {"start_backup_cleanup_at_launch", milliseconds(0), start_backup_cleanup_at_launch},
        {"start_rcon_connectivity_at_launch", milliseconds(0), start_rcon_connectivity_at_launch},
        {"start_rcon_game_log_at_launch", milliseconds(0), start_rcon_game_log_at_launch},
        {"start_player_management_at_launch", milliseconds(0), start_player_management_at_launch},
        {"start_player_profile_backups_at_launch", milliseconds(0), start_player_profile_backups_at_launch},
        {"start_player_profile_cleanup_at_launch", milliseconds(0), start_player_profile_cleanup_at_launch},
        {"auto_start_admin_list_server", milliseconds(1500),
         commands::admin_list_server_commands::auto_start_admin_list_server},
        {"start_ban_service_at_launch", milliseconds(2000), start_ban_service_at_launch},
        {"start_auto_update_service", milliseconds(0), start_auto_update_service_at_launch},
        {"expire_timed_out_update_sessions", milliseconds(0), expire_timed_out_update_sessions_at_launch},
        {"remove_plugin_install_leftovers", milliseconds(0),
         plugins::remove_plugin_install_leftovers_at_launch},
        {"remove_backup_leftovers", milliseconds(0), remove_backup_leftovers_at_launch},
        {"start_restart_scheduler_if_configured", milliseconds(5000),
         commands::automated_restarts_commands::start_restart_scheduler_if_configured},
        {"start_shutdown_scheduler_if_configured", milliseconds(6000),
         commands::automated_shutdowns_commands::start_shutdown_scheduler_if_configured},
        {"start_config_scheduler_at_launch", milliseconds(3500), start_config_scheduler_at_launch},
        {"start_event_scheduler_at_launch", milliseconds(4000), start_event_scheduler_at_launch},
        {"start_server_wipe_scheduler_at_launch", milliseconds(3000), start_server_wipe_scheduler_at_launch},
        {"start_discord_bot_at_launch", milliseconds(1000), discord::start_discord_bot_at_launch},
        {"start_supporters_service", milliseconds(0), start_supporters_service_at_launch},
        {"start_sponsor_partner_service", milliseconds(0), start_sponsor_partner_service_at_launch},
    };
    return table;
}

}  // namespace vam
