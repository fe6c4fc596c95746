#pragma once
// The config scheduler page: the scheduled configuration changes (create, edit, switch on or off,
// delete, list) and the scheduler service (start, stop, status). The commands change rows only;
// applying and reverting are the service's.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/config_scheduler.hpp"
#include "model/json.hpp"
#include "model/schedule_requests.hpp"
#include "services/config_scheduler_service.hpp"

namespace vam::commands::config_scheduler_commands {

using Db = ipc::State<DbConn>;
using Scheduler = ipc::State<ConfigSchedulerService>;

// A global group name must be one plain folder name; a schedule without a next time is refused.
awaitable<Result<ConfigScheduledChange>> create_config_scheduled_change(
    CreateConfigScheduledChangeRequest request, Db db);
awaitable<Result<ConfigScheduledChange>> update_config_scheduled_change(
    UpdateConfigScheduledChangeRequest request, Db db);
awaitable<Result<ConfigScheduledChange>> toggle_config_scheduled_change(std::int64_t id, bool is_active,
                                                                        Db db);
// An applied change is refused: its captured original values would be lost with the row.
awaitable<Status> delete_config_scheduled_change(std::int64_t id, Db db);
awaitable<Result<std::vector<ConfigScheduledChange>>> get_config_scheduled_changes(
    std::optional<bool> active_only, Db db);
awaitable<Result<std::vector<ConfigScheduledChange>>> get_config_scheduled_changes_for_profile(
    std::string profile_uuid, std::optional<bool> active_only, Db db);

awaitable<Status> start_config_scheduler(Scheduler scheduler);
awaitable<Status> stop_config_scheduler(Scheduler scheduler);
// {"is_running": the service's flag}
awaitable<Result<Json>> get_config_scheduler_status(Scheduler scheduler);

}  // namespace vam::commands::config_scheduler_commands
