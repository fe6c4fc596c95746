#pragma once
// Carrying the shutdown schedules out: the shutdown scheduler and one scheduled shutdown of one
// server, which stops it gracefully and leaves it off. Both run on the restart module's loop and
// waits (commands/automated_restarts_commands/scheduling.hpp).
#include <cstdint>
#include <memory>
#include <string>

#include "commands/automated_restarts_commands/scheduling.hpp"
#include "commands/automated_shutdowns_commands/support.hpp"

namespace vam::commands::automated_shutdowns_commands {

Status launch_shutdown_scheduler(const ipc::AppHandle& app);
Status stop_shutdown_scheduler_now(const ipc::AppHandle& app);

// At launch: starts the scheduler when at least one shutdown schedule is enabled.
[[nodiscard]] awaitable<void> start_shutdown_scheduler_if_configured(SetupContext ctx);

[[nodiscard]] awaitable<Status> check_due_shutdowns(ipc::AppHandle app,
                                                    std::shared_ptr<database::DatabaseManager> db_manager,
                                                    std::int64_t now);
Status process_shutdown_queue(const ipc::AppHandle& app);

// The task of one shutdown: runs it, logs its failure and takes the profile out of the shutdowns in
// progress, whatever the outcome.
[[nodiscard]] awaitable<void> execute_automated_shutdown(ipc::AppHandle app, std::string profile_uuid);

}  // namespace vam::commands::automated_shutdowns_commands
