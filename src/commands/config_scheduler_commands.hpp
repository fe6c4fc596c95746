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
[[nodiscard]] awaitable<Result<ConfigScheduledChange>> create_config_scheduled_change(
    CreateConfigScheduledChangeRequest request, Db db);
[[nodiscard]] awaitable<Result<ConfigScheduledChange>> update_config_scheduled_change(
    UpdateConfigScheduledChangeRequest request, Db db);
[[nodiscard]] awaitable<Result<ConfigScheduledChange>> toggle_config_scheduled_change(std::int64_t id,
                                                                                      bool is_active, Db db);
// An applied change is refused: its captured original values would be lost with the row.
[[nodiscard]] awaitable<Status> delete_config_scheduled_change(std::int64_t id, Db db);
[[nodiscard]] awaitable<Result<std::vector<ConfigScheduledChange>>> get_config_scheduled_changes(
    std::optional<bool> active_only, Db db);
[[nodiscard]] awaitable<Result<std::vector<ConfigScheduledChange>>> get_config_scheduled_changes_for_profile(
    std::string profile_uuid, std::optional<bool> active_only, Db db);

// Applies the stored change now, whatever its schedule and state; waits while the scheduler works
// on it.
[[nodiscard]] awaitable<Status> apply_config_change_now(std::int64_t change_id, Db db, Scheduler scheduler);
// Gives every recorded target its values from before the change back, whatever the change's state;
// waits while the scheduler works on it.
[[nodiscard]] awaitable<Status> revert_config_change_now(std::int64_t change_id, Db db, Scheduler scheduler);

// ---- History, newest first; an offset counts only with a limit.
[[nodiscard]] awaitable<Result<std::vector<ConfigSchedulerHistoryEntry>>> get_config_scheduler_history(
    std::optional<std::int64_t> change_id, std::optional<std::string> profile_uuid,
    std::optional<std::string> action, std::optional<std::uint32_t> limit,
    std::optional<std::uint32_t> offset, Db db);
// How many rows older than `days` days went; a negative count, or one too large to count in
// seconds, is refused with nothing deleted.
[[nodiscard]] awaitable<Result<std::int64_t>> delete_old_config_scheduler_history(std::int64_t days, Db db);

[[nodiscard]] awaitable<Status> start_config_scheduler(Scheduler scheduler);
[[nodiscard]] awaitable<Status> stop_config_scheduler(Scheduler scheduler);
// {"is_running": the service's flag}
[[nodiscard]] awaitable<Result<Json>> get_config_scheduler_status(Scheduler scheduler);

}  // namespace vam::commands::config_scheduler_commands

namespace vam::commands {

// The config scheduler's console: the RCON manager's run on one server, recorded under the
// execution type "config_scheduler".
class ConfigSchedulerRconConsole : public ConfigSchedulerConsole {
  public:
    explicit ConfigSchedulerRconConsole(ipc::AppHandle app) : app_(std::move(app)) {}
    [[nodiscard]] awaitable<Result<std::optional<ConsoleOutcome>>> run_on_server(
        std::string profile_uuid, std::string command) override;

  private:
    ipc::AppHandle app_;
};

}  // namespace vam::commands
