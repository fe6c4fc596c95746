// The scheduler's commands for the RCON manager page, and the scheduler service built on this
// module's execution core and pool draw.
#include "commands/rcon_manager_commands.hpp"
#include "commands/rcon_manager_commands/replies.hpp"
#include "platform/random.hpp"

namespace vam::commands {

std::shared_ptr<RconSchedulerService> make_rcon_scheduler_service(
    ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db_manager, MarkerManager markers) {
    auto execute = [app](std::string command, std::optional<std::vector<std::string>> targets,
                         bool save_world) -> awaitable<Result<bool>> {
        auto db = app.state->try_get<DbConn>();
        if (!db) co_return err("Database connection not available");
        auto run = co_await execute_rcon_command_on_servers(app, std::move(command), std::move(targets),
                                                            std::string("scheduled"), save_world, db);
        if (!run.ok()) co_return err(run.error());
        co_return run->success;
    };
    auto draw = [](const database::CommandPool& pool) {
        return select_pool_commands(pool, platform::thread_random());
    };
    return std::make_shared<RconSchedulerService>(std::move(db_manager), std::move(markers),
                                                  std::move(execute), std::move(draw));
}

namespace rcon_manager_commands {

using rcon_manager_detail::envelope;
using rcon_manager_detail::kRconManagerCommandsRepliesLog;

[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> start_rcon_scheduler(
    State<RconSchedulerService> scheduler) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Starting RCON scheduler service");
    auto started = scheduler->start();
    if (!started.ok()) {
        VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                      "[RCON-MANAGER] Failed to start RCON scheduler service: {}", started.error());
        co_return RconManagerResponse<NoData>{
            false, "Failed to start RCON scheduler service: " + started.error(), std::nullopt};
    }
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] RCON scheduler service started successfully");
    co_return envelope("RCON scheduler service started successfully");
}

[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> stop_rcon_scheduler(
    State<RconSchedulerService> scheduler) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Stopping RCON scheduler service");
    auto stopped = scheduler->stop();
    if (!stopped.ok()) {
        VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                      "[RCON-MANAGER] Failed to stop RCON scheduler service: {}", stopped.error());
        co_return RconManagerResponse<NoData>{
            false, "Failed to stop RCON scheduler service: " + stopped.error(), std::nullopt};
    }
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] RCON scheduler service stopped successfully");
    co_return envelope("RCON scheduler service stopped successfully");
}

[[nodiscard]] awaitable<Result<RconManagerResponse<RconSchedulerStatus>>> get_rcon_scheduler_status(
    State<RconSchedulerService> scheduler) {
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Getting RCON scheduler status");
    const bool running = scheduler->is_running();
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] RCON scheduler status: running={}",
                  running);
    co_return envelope("RCON scheduler status retrieved", RconSchedulerStatus{running});
}

}  // namespace rcon_manager_commands

}  // namespace vam::commands
