#pragma once
// Each profile's automated restart schedule (stored), and the scheduler that queues, warns
// about and performs the restarts (in memory).
// The records and helpers that other modules use are in commands/automated_restarts_commands/support.hpp.
#include "commands/automated_restarts_commands/support.hpp"

namespace vam::commands::automated_restarts_commands {

[[nodiscard]] awaitable<Result<AutomatedRestart>> set_automated_restart_config(
    Db db, std::string profile_uuid, CreateAutomatedRestartRequest config, ipc::AppHandle app);
[[nodiscard]] awaitable<Result<std::optional<AutomatedRestart>>> get_automated_restart_config(
    Db db, std::string profile_uuid);
[[nodiscard]] awaitable<Result<std::vector<RestartConfigSummary>>> get_all_automated_restart_configs(Db db);
[[nodiscard]] awaitable<Result<AutomatedRestart>> update_automated_restart_config(
    Db db, std::string profile_uuid, UpdateAutomatedRestartRequest update);
[[nodiscard]] awaitable<Status> delete_automated_restart_config(Db db, std::string profile_uuid,
                                                                ipc::AppHandle app);

// ---- The scheduler, the queues and the restarts in progress (in memory only).
// Queues a restart of the profile for the scheduler's next pass; never merged or refused.
Result<std::string> trigger_manual_restart(std::string profile_uuid, ipc::AppHandle app);
Status start_restart_scheduler(ipc::AppHandle app);
Status stop_restart_scheduler(ipc::AppHandle app);
// The readers below only look at memory under a short lock: as tasks that never wait, they answer
// on the thread that read the call instead of being handed to the blocking pool and back.
[[nodiscard]] awaitable<Result<bool>> is_restart_scheduler_running(ipc::AppHandle app);
// The profiles waiting for their start, next first.
[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_startup_queue_status(ipc::AppHandle app);
[[nodiscard]] awaitable<Result<std::vector<RestartQueueEntry>>> get_restart_queue_status(ipc::AppHandle app);
[[nodiscard]] awaitable<Result<bool>> is_profile_restart_in_progress(std::string profile_uuid,
                                                                     ipc::AppHandle app);
[[nodiscard]] awaitable<Result<bool>> is_restart_in_progress(ipc::AppHandle app);
[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_profiles_restarting(ipc::AppHandle app);

}  // namespace vam::commands::automated_restarts_commands
