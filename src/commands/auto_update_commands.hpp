#pragma once
// The automatic updates as the pages see them: the settings, the history of update sessions, the
// service's state and the update check of one server.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/auto_update.hpp"
#include "model/requests.hpp"
#include "services/auto_update_service.hpp"

namespace vam::commands::auto_update_commands {

using Db = ipc::State<DbConn>;
using Service = ipc::State<AutoUpdateService>;

[[nodiscard]] awaitable<Result<AutoUpdateSettings>> get_auto_update_settings(Db db);
// Stores the eight settings as given, except a check interval below 1 minute, which is refused with
// nothing stored. The running service reads them at its next pass.
[[nodiscard]] awaitable<Status> set_auto_update_settings(AutoUpdateSettings settings, Db db);
// Newest first.
[[nodiscard]] awaitable<Result<std::vector<AutoUpdateSession>>> get_active_auto_update_sessions(Db db);
[[nodiscard]] awaitable<Result<std::vector<AutoUpdateSession>>> get_all_auto_update_sessions(Db db);
// Starts the check loop; refused while it runs or while automatic updates are disabled.
[[nodiscard]] awaitable<Status> start_auto_update_service(Service auto_update_service);
// Stops the check loop; a loop waiting for its next cycle ends at once.
[[nodiscard]] awaitable<Status> stop_auto_update_service(Service auto_update_service);
// Moves the reported next check to now plus the interval (below 1 minute: 1); the loop's own wait
// and the stored interval stay as they are.
[[nodiscard]] awaitable<Status> reschedule_auto_update_check(std::int32_t new_interval_minutes,
                                                             Service auto_update_service);
[[nodiscard]] awaitable<Result<bool>> get_auto_update_service_status(Service auto_update_service);
// Unix milliseconds of the next check cycle, or null.
[[nodiscard]] awaitable<Result<std::optional<std::uint64_t>>> get_auto_update_next_check(
    Service auto_update_service);
// Refreshes the shared cache, compares builds and mods; starts nothing.
[[nodiscard]] awaitable<Result<UpdateCheckResult>> check_for_updates(std::string profile_uuid,
                                                                     Service auto_update_service, Db db);

// Checks the server, then starts an update session of the type asked for when the check found that
// kind of update; it returns once the session runs in the background.
[[nodiscard]] awaitable<Status> start_manual_update(std::string profile_uuid, std::string update_type,
                                                    Service auto_update_service, Db db, ipc::AppHandle app);
// The running session's stage, refined from the graceful shutdown's countdown while it shuts down;
// null without a running session.
[[nodiscard]] awaitable<Result<std::optional<AutoUpdateProgress>>> get_auto_update_progress(
    std::string profile_uuid, Service auto_update_service, ipc::AppHandle app);
// Closes the profile's active session as cancelled; its running task stops at its next step.
[[nodiscard]] awaitable<Status> cancel_auto_update(std::string profile_uuid, Service auto_update_service,
                                                   Db db);
// Closes the sessions left active by an earlier run of the application.
[[nodiscard]] awaitable<Status> cleanup_stuck_update_sessions(Service auto_update_service);

}  // namespace vam::commands::auto_update_commands
