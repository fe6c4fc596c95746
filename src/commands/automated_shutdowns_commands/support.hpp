#pragma once
// Automated shutdowns: the twin of the restart module, for shutdown schedules. The next-run
// computation and the schedulers' state are the restart module's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/automated_restarts_commands.hpp"
#include "database/automated_shutdowns.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/automated_schedules.hpp"
#include "model/json.hpp"

namespace vam::commands::automated_shutdowns_commands {

std::optional<std::int64_t> calculate_next_shutdown_time(const database::AutomatedShutdown& shutdown,
                                                         std::int64_t now);

using vam::ShutdownConfigSummary;

[[nodiscard]] awaitable<Result<std::vector<ShutdownConfigSummary>>> list_shutdown_configs_with_next_time(
    std::shared_ptr<DbConn> db, std::int64_t now);
[[nodiscard]] awaitable<Result<std::vector<ShutdownConfigSummary>>> list_shutdown_configs_with_next_time(
    std::shared_ptr<DbConn> db);

using Db = ipc::State<DbConn>;

}  // namespace vam::commands::automated_shutdowns_commands
