#pragma once
// The wipe pages' commands over wipe schedules and wipe sessions. They store and read only; the
// wipe scheduler runs what they store. Schedules are judged before anything is stored: one whose
// next run cannot be worked out is refused with the reason, never kept without one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/server_wipe.hpp"
#include "model/stored_json.hpp"

namespace vam::commands::server_wipe_commands {

using Db = ipc::State<DbConn>;
using Markers = ipc::State<MarkerManager>;

// ---- Schedules. The reply of create, update and toggle is the row as stored, its passwords clear.
[[nodiscard]] awaitable<Result<ServerWipeSchedule>> create_server_wipe_schedule(
    std::string profile_uuid, std::string schedule_type, std::string schedule_value, WipeOptions wipe_options,
    std::optional<std::string> shutdown_reason, bool auto_restart, bool backup_before_wipe,
    std::optional<bool> change_map_after_wipe, std::optional<std::string> map_after_wipe, Db db,
    ipc::AppHandle app);
// Rewrites every setting (an absent optional one becomes false or NULL) and works the next run out
// afresh from now; the switch, the last run and the creation time stay.
[[nodiscard]] awaitable<Result<ServerWipeSchedule>> update_server_wipe_schedule(
    std::int64_t id, std::string schedule_type, std::string schedule_value, WipeOptions wipe_options,
    std::optional<std::string> shutdown_reason, bool auto_restart, bool backup_before_wipe,
    std::optional<bool> change_map_after_wipe, std::optional<std::string> map_after_wipe, Db db,
    ipc::AppHandle app);
// Leaves the next run as it was, even one in the past.
[[nodiscard]] awaitable<Result<ServerWipeSchedule>> toggle_server_wipe_schedule(std::int64_t id, bool enabled,
                                                                                Db db, ipc::AppHandle app);
// The schedule's sessions go with it. An id without a row is no error.
[[nodiscard]] awaitable<Status> delete_server_wipe_schedule(std::int64_t id, Db db);
// Newest first.
[[nodiscard]] awaitable<Result<std::vector<ServerWipeSchedule>>> get_server_wipe_schedules(
    std::string profile_uuid, Db db);
// By next run, schedules without one first.
[[nodiscard]] awaitable<Result<std::vector<ServerWipeSchedule>>> get_all_server_wipe_schedules(Db db);
[[nodiscard]] awaitable<Result<std::vector<ServerWipeSchedule>>> get_all_enabled_server_wipe_schedules(Db db);
// `is_running` is false while no wipe scheduler is registered.
[[nodiscard]] awaitable<Result<WipeSchedulerStatus>> get_server_wipe_scheduler_status(Db db,
                                                                                      ipc::AppHandle app);

// ---- Sessions.
// The profile's newest active session; null when it has none.
[[nodiscard]] awaitable<Result<std::optional<ServerWipeSession>>> get_active_server_wipe_session(
    std::string profile_uuid, Db db);
// Newest first.
[[nodiscard]] awaitable<Result<std::vector<ServerWipeSession>>> get_all_wipe_sessions(Db db);
[[nodiscard]] awaitable<Result<std::vector<ServerWipeSession>>> get_wipe_sessions(std::string profile_uuid,
                                                                                  Db db);
// Hands the profile's active session to the scheduler's next pass ("deleting"), then pushes
// "wipe_confirmed". Refused while a wipe of the profile runs, so a running wipe is never taken up
// a second time.
[[nodiscard]] awaitable<Status> confirm_staged_server_wipe(std::string profile_uuid, Db db, Markers markers,
                                                           ipc::AppHandle app);
// Ends the profile's active session as failed, then pushes "wipe_cancelled". A wipe in progress is
// not stopped by it.
[[nodiscard]] awaitable<Status> cancel_staged_server_wipe(std::string profile_uuid, Db db,
                                                          ipc::AppHandle app);

}  // namespace vam::commands::server_wipe_commands
