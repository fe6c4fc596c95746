// The services the set-up hook builds and registers, in this order: a builder may use what the
// entries above it registered. One line per service; the builder lives beside its service.
#include "commands/admin_list_server_commands/support.hpp"
#include "commands/auto_update_commands/launch_options.hpp"
#include "commands/automated_restarts_commands/support.hpp"
#include "commands/backup_commands/archive.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "commands/rcon_commands.hpp"
#include "commands/rcon_manager_commands/support.hpp"
#include "commands/server_management/graceful_shutdown/support.hpp"
#include "commands/server_management/shutdown_env.hpp"
#include "commands/server_management/start.hpp"
#include "commands/server_management/update_helpers.hpp"
#include "main/setup_app.hpp"
#include "services/alert_queue.hpp"
#include "services/auto_update_service.hpp"
#include "services/automated_backup_service.hpp"
#include "services/backup_cleanup_service.hpp"
#include "services/ban_service.hpp"
#include "services/crash_detection_service.hpp"
#include "services/log_cleanup_service.hpp"
#include "services/player_management_service.hpp"
#include "services/player_profile_backup_service.hpp"
#include "services/player_profile_cleanup_service.hpp"
#include "services/public_ip_cache.hpp"
#include "services/rcon_setup.hpp"
#include "services/server_resource_monitor.hpp"
#include "services/server_status_service.hpp"
#include "services/server_status_setup.hpp"
#include "services/system_monitor.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

void build_alert_queue_service(SetupContext& ctx) {
    build_alert_queue(ctx.app);
}

// Crash detection restarts through the one start path, which marks the start on it again.
void build_crash_detection_service(SetupContext& ctx) {
    CrashDetectionOptions options;
    auto app = ctx.app;
    options.start_server = [app](std::string profile_uuid) -> awaitable<Status> {
        namespace sm = commands::server_management;
        co_return co_await sm::start_server_with_state(app, std::move(profile_uuid),
                                                       sm::start_objects_of(app));
    };
    auto service = std::make_shared<CrashDetectionService>(ctx.app, ctx.markers, std::move(options));
    spawn([copy = *service]() mutable -> awaitable<void> { co_await copy.monitor_loop(); },
          "crash detection monitor loop");
    print_line_out("Crash detection monitoring service started");
    ctx.manage(std::move(service));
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

// The update service reads the mod lists of a server's launch options as the launch options' own
// reader gives them.
// Its sessions shut servers down with the graceful-shutdown countdown and start them through the
// one start path.
// The update service as the server control sees it: the update check after a shutdown and the
// update before a start.
class UpdateServiceForServerControl : public commands::server_management::ShutdownUpdateService {
  public:
    explicit UpdateServiceForServerControl(std::shared_ptr<AutoUpdateService> s) : service_(std::move(s)) {}
    bool has_active_session(const std::string& profile_uuid) override {
        return service_->has_active_session(profile_uuid);
    }
    awaitable<Result<bool>> run_pre_start_update(std::string profile_uuid,
                                                 std::string trigger_source) override {
        co_return co_await service_->run_pre_start_update(std::move(profile_uuid), std::move(trigger_source));
    }
    bool files_being_updated(const std::string& profile_uuid) override {
        return service_->files_being_updated(profile_uuid);
    }
    bool installation_left_mixed(const std::string& profile_uuid) override {
        return service_->installation_left_mixed(profile_uuid);
    }
    bool needs_verification(const std::string& profile_uuid) override {
        return service_->needs_verification(profile_uuid);
    }
    void files_verified(const std::string& profile_uuid) override { service_->files_verified(profile_uuid); }

  private:
    std::shared_ptr<AutoUpdateService> service_;
};

void build_auto_update_service_with_launch_options(SetupContext& ctx) {
    namespace sm = commands::server_management;
    build_auto_update_service(ctx, commands::auto_update_commands::read_launch_option_mod_lists);
    auto service = ctx.app.state->try_get<AutoUpdateService>();
    if (!service) return;
    auto app = ctx.app;
    service->server_control.run_countdown = sm::run_graceful_shutdown_task_detached;
    service->server_control.cancel_shutdown = [](ipc::AppHandle a, std::string session_id,
                                                 std::optional<std::string> reason) -> awaitable<Status> {
        auto db = a.state->try_get<DbConn>();
        if (!db) co_return err(std::string("Database connection not available"));
        co_return co_await sm::cancel_graceful_shutdown_impl(a, db, std::move(session_id), std::move(reason));
    };
    service->server_control.countdown_clock = [app] { return sm::shutdown_timing(app).now(); };
    service->server_control.start_server = [](ipc::AppHandle a,
                                              std::string profile_uuid) -> awaitable<Status> {
        co_return co_await sm::start_server_logged(a, std::move(profile_uuid), sm::start_objects_of(a));
    };
    ctx.manage<sm::ShutdownUpdateService>(std::make_shared<UpdateServiceForServerControl>(service));
}

// The automatic player profile backups read the map from the launch options' file and the online
// players from the RCON manager's detailed view of the player service's cache.
void build_player_profile_backup_service_with_config(SetupContext& ctx) {
    auto app = ctx.app;
    build_player_profile_backup_service(
        ctx,
        [](const std::string& install_path) -> Result<std::optional<std::string>> {
            VAM_TRY(auto config, commands::load_cmdline_config(install_path));
            return config.map_argument;
        },
        [app]() -> awaitable<Result<ipc::RconManagerResponse>> {
            auto db = app.state->try_get<DbConn>();
            if (!db) co_return err("Failed to get database state");
            auto players = app.state->try_get<PlayerManagementService>();
            if (!players) co_return err("Failed to get player management service state");
            auto status = app.state->try_get<ServerStatusService>();
            if (!status) co_return err("Failed to get server status service state");
            co_return co_await commands::get_detailed_player_info_from_cache(db, players, status);
        });
}

// Automated backups are written as the backups made by hand are, with their own description.
void build_automated_backup_service_with_archive(SetupContext& ctx) {
    build_automated_backup_service(ctx, [](AutomatedBackupJob job) -> awaitable<Result<Json>> {
        namespace backups = commands::backup_commands;
        CreateBackupRequest request{job.profile_uuid, job.profile_name, job.install_path, "Automated backup"};
        auto made = co_await backups::create_backup(std::move(request), job.backups_directory,
                                                    job.compression_enabled,
                                                    {job.config_files, job.saved_arks, job.save_games});
        if (!made) co_return err(made.take_error());
        co_return to_json(*made);
    });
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
        // The restart and shutdown schedulers' queues and flags, before anything that may ask.
        {"AutomatedSchedulerState", commands::automated_restarts_commands::build_automated_scheduler_state},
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
        {"AutoUpdateService", build_auto_update_service_with_launch_options},
        {"PlayerManagementService", build_player_management_service},
        {"PlayerProfileBackupService", build_player_profile_backup_service_with_config},
        {"PlayerProfileCleanupService", build_player_profile_cleanup_service},
        {"WhitelistServerStores", commands::admin_list_server_commands::build_whitelist_server,
         stop_whitelist_server},
        {"BanService", build_ban_service_with_console},
        {"AutomatedBackupService", build_automated_backup_service_with_archive},
        {"BackupCleanupService", build_backup_cleanup_service},
    };
    return table;
}

}  // namespace vam
