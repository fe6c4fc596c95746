#pragma once
// The wipe tables: wipe schedules and the record of every wipe run (a wipe session). Every operation
// runs on a connection the caller lends and holds; none of them logs, retries or emits.
//
// The MySQL passwords inside a stored `wipe_options` text are sealed by the secret store whenever a
// text is written and opened whenever a row is read, so the records carry them in the clear and the
// file never does. A password stored in the clear by an older release reads as it is and is sealed
// at the row's next write of its `wipe_options`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/server_wipe.hpp"
#include "model/stored_json.hpp"

namespace vam::database {

// The stages of a session, in the order a run passes them.
namespace wipe_stage {
inline constexpr std::string_view preparing_shutdown = "preparing_shutdown";
inline constexpr std::string_view shutting_down = "shutting_down";
inline constexpr std::string_view deleting = "deleting";
inline constexpr std::string_view restarting = "restarting";
inline constexpr std::string_view completed = "completed";
inline constexpr std::string_view failed = "failed";
// Closed at a launch: the application ended while the wipe ran.
inline constexpr std::string_view interrupted = "interrupted";
}  // namespace wipe_stage

// The progress a confirmation stores: the deletion of such a session has not begun.
inline constexpr std::uint32_t kWipeConfirmedProgress = 10;

// The message and error of a session closed as interrupted.
inline constexpr const char* kWipeInterruptedMessage =
    "Wipe interrupted: the application ended while it ran; its backup folder, if any, is marked "
    ".incomplete";

// "Daily Wipe", "One-Time Wipe", "Interval Wipe", "Cron Wipe" by the exact type text, else "Wipe".
std::string schedule_display_name(std::string_view schedule_type);

// A connection of the wipe scheduler's own on the database file, so that a long wipe never holds
// the shared one.
Result<Connection> open_wipe_connection(const std::string& db_path);

// Creates both tables and their indexes and adds the columns older tables lack. A column that
// cannot be added for any reason but being there already fails it, and with it the start: every
// read of a row needs all of them. Running it again changes nothing.
Status init_server_wipe_tables(Connection& conn);

// What a schedule's create and update both write. `schedule_type` and `schedule_value` are stored
// as given; the caller has judged them.
struct WipeScheduleSettings {
    std::string schedule_type;
    std::string schedule_value;
    WipeOptions wipe_options;
    std::optional<std::string> shutdown_reason;
    bool auto_restart = false;
    bool backup_before_wipe = false;
    bool change_map_after_wipe = false;
    std::optional<std::string> map_after_wipe;
};

// ---- Schedules. `now` is the caller's clock in whole seconds since 1970-01-01 UTC.
// An enabled row stamped now, never run; its id.
Result<std::int64_t> insert_wipe_schedule(Connection& conn, const std::string& profile_uuid,
                                          const WipeScheduleSettings& settings,
                                          std::optional<std::int64_t> next_run_at, std::int64_t now);
// Rewrites the eight settings and the next run (NULL when none); the profile, the switch and the
// times of creation and last run stay. An id without a row changes nothing and is no error.
Status update_wipe_schedule(Connection& conn, std::int64_t id, const WipeScheduleSettings& settings,
                            std::optional<std::int64_t> next_run_at, std::int64_t now);
// Switches the row and reads it back; "Query returned no rows" for an id without a row. The next
// run is left as it was.
Result<ServerWipeSchedule> set_wipe_schedule_enabled(Connection& conn, std::int64_t id, bool enabled,
                                                     std::int64_t now);
Status update_wipe_last_run_at(Connection& conn, std::int64_t id, std::int64_t last_run_at, std::int64_t now);
Status update_wipe_next_run_at(Connection& conn, std::int64_t id, std::int64_t next_run_at, std::int64_t now);
// The row's sessions go with it, an active one included. An id without a row is no error.
Status delete_wipe_schedule(Connection& conn, std::int64_t id);
// "Query returned no rows" for an id without a row.
Result<ServerWipeSchedule> find_wipe_schedule(Connection& conn, std::int64_t id);
// Newest `created_at` first.
Result<std::vector<ServerWipeSchedule>> list_wipe_schedules_for_profile(Connection& conn,
                                                                        const std::string& profile_uuid);
// By `next_run_at`, rows without one first (as SQLite orders NULL). One unreadable row fails the list.
Result<std::vector<ServerWipeSchedule>> list_all_wipe_schedules(Connection& conn);
Result<std::vector<ServerWipeSchedule>> list_enabled_wipe_schedules(Connection& conn);
// The enabled rows a pass at `now` has work with: without a next run, or due by then. Same order.
Result<std::vector<ServerWipeSchedule>> list_wipe_schedules_for_pass(Connection& conn, std::int64_t now);

// ---- Sessions.
// An active session at "preparing_shutdown", 0 %, "Starting wipe...", started now; its id.
// `wipe_options` is the schedule's text as its record carries it (clear passwords).
Result<std::int64_t> insert_wipe_session(Connection& conn, const std::string& profile_uuid,
                                         std::int64_t schedule_id, const std::string& schedule_name,
                                         const std::string& wipe_id, const std::string& wipe_options,
                                         bool auto_restart, std::int64_t now);
// An id without a row changes nothing and is no error.
Status update_wipe_session_progress(Connection& conn, std::int64_t id, std::string_view stage,
                                    std::uint32_t progress, std::string_view message);
// Ends the session now: "completed", 100 %, "Wipe completed successfully" without an error (an
// `error_message` that the run recorded stays); "failed", 0 %, the error as message and
// `error_message` with one.
Status complete_wipe_session(Connection& conn, std::int64_t id, const std::optional<std::string>& error,
                             std::int64_t now);
// Ends a session that an earlier run of the application left active: "interrupted", its progress
// kept, kWipeInterruptedMessage as message and error.
Status close_interrupted_wipe_session(Connection& conn, std::int64_t id, std::int64_t now);
// What went wrong in a run that still completes (a MySQL database that could not be wiped).
Status set_wipe_session_error(Connection& conn, std::int64_t id, std::string_view error);
Result<ServerWipeSession> find_wipe_session(Connection& conn, std::int64_t id);
// The profile's newest active session (latest `started_at`); none when it has none.
Result<std::optional<ServerWipeSession>> find_active_wipe_session(Connection& conn,
                                                                  const std::string& profile_uuid);
// Newest `started_at` first.
Result<std::vector<ServerWipeSession>> list_wipe_sessions(Connection& conn);
Result<std::vector<ServerWipeSession>> list_wipe_sessions_for_profile(Connection& conn,
                                                                      const std::string& profile_uuid);

// A session as an event may carry it: every MySQL password of its `wipe_options` empty, since an
// event reaches every listener and is never a secret's way out.
ServerWipeSession without_passwords(ServerWipeSession session);

}  // namespace vam::database
