#pragma once
// The backup pages' commands; built so far: those of the game-log clean-up service.
#include <cstdint>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "services/log_cleanup_service.hpp"

namespace vam::commands::backup_commands {

using CleanupService = ipc::State<LogCleanupService>;

awaitable<Status> start_log_cleanup_service(CleanupService service);
Result<void> stop_log_cleanup_service(CleanupService service);
Result<bool> get_log_cleanup_service_status(CleanupService service);
// Stores the settings, then stops the service or (re)starts it with them.
awaitable<Status> set_log_cleanup_settings(bool enabled, std::uint32_t retention_days, ipc::State<DbConn> db,
                                           CleanupService service);
awaitable<Result<std::uint64_t>> run_manual_log_cleanup(CleanupService service);

}  // namespace vam::commands::backup_commands
