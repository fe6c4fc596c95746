#pragma once
// Each profile's automated shutdown schedule (stored), and the scheduler that counts the
// shutdowns down, warns the players and stops the servers (in memory).
// The records and helpers that other modules use are in commands/automated_shutdowns_commands/support.hpp.
#include "commands/automated_shutdowns_commands/support.hpp"

namespace vam::commands::automated_shutdowns_commands {

[[nodiscard]] awaitable<Result<AutomatedShutdown>> set_automated_shutdown_config(
    Db db, std::string profile_uuid, CreateAutomatedShutdownRequest config, ipc::AppHandle app);
[[nodiscard]] awaitable<Result<std::optional<AutomatedShutdown>>> get_automated_shutdown_config(
    Db db, std::string profile_uuid);
[[nodiscard]] awaitable<Result<std::vector<ShutdownConfigSummary>>> get_all_automated_shutdown_configs(Db db);
[[nodiscard]] awaitable<Result<AutomatedShutdown>> update_automated_shutdown_config(
    Db db, std::string profile_uuid, UpdateAutomatedShutdownRequest update);
[[nodiscard]] awaitable<Status> delete_automated_shutdown_config(Db db, std::string profile_uuid,
                                                                 ipc::AppHandle app);

// ---- The scheduler, the queue and the shutdowns in progress (in memory only).
Status start_shutdown_scheduler(ipc::AppHandle app);
Status stop_shutdown_scheduler(ipc::AppHandle app);
Result<bool> is_shutdown_scheduler_running(ipc::AppHandle app);
Result<std::vector<automated_restarts_commands::ShutdownQueueEntry>> get_shutdown_queue_status(
    ipc::AppHandle app);
Result<bool> is_profile_shutdown_in_progress(std::string profile_uuid, ipc::AppHandle app);
Result<bool> is_shutdown_in_progress(ipc::AppHandle app);

}  // namespace vam::commands::automated_shutdowns_commands
