#pragma once
// The RCON manager's tables: command history, server groups, scheduled commands, presets, the
// per-server RCON log, and weighted command pools.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/rcon_manager_requests.hpp"
#include "model/rcon_manager_tables.hpp"

namespace vam::database {

struct RconPresetSeed {
    std::string_view name;
    std::string_view command;
    std::string_view description;
};
// The system presets, in seeding order.
const std::vector<RconPresetSeed>& system_rcon_presets();

// Creates the eight tables and their indexes, adds later columns, turns old "true"/"false" flags into
// numbers and inserts the missing system presets.
Status init_rcon_manager_tables(Connection& conn);

Status migrate_game_logs_source(Connection& conn);
Status migrate_save_world_before_execute(Connection& conn);
Status migrate_startup_tracking(Connection& conn);
Status migrate_shutdown_tracking(Connection& conn);
Status migrate_scheduled_command_pool(Connection& conn);
Status migrate_pool_grace_period(Connection& conn);
Status normalize_boolean_columns(Connection& conn);
Status seed_preset_commands(Connection& conn);

// A flag column as older databases may hold it: a non-zero integer, or the text "1" or "true".
bool lenient_flag(const Statement& st, int column);

// ---- Command history. A NULL profile marks the summary row of a command sent to every server.
using vam::CommandHistoryEntry;

// What the history keeps: each command and response cut to a cap (a reply of megabytes is no
// history), and only the newest rows.
inline constexpr std::size_t kHistoryCommandCap = 4 * 1024;
inline constexpr std::size_t kHistoryResponseCap = 16 * 1024;
inline constexpr std::int64_t kHistoryKeptRows = 5000;
// The page's listing without a limit of its own.
inline constexpr std::uint32_t kHistoryDefaultLimit = 100;

// One row stamped now, cut to the caps; rows beyond the kept number go. Its id.
Result<std::int64_t> insert_command_history(Connection& conn, const std::optional<std::string>& profile_uuid,
                                            const std::string& command, const std::string& response,
                                            bool success, const std::string& execution_type);
// Newest first; `offset` counts only together with a `limit`. The first row that does not read
// fails the whole query.
Result<std::vector<CommandHistoryEntry>> get_command_history(Connection& conn,
                                                             const std::optional<std::string>& profile_uuid,
                                                             std::optional<std::uint32_t> limit,
                                                             std::optional<std::uint32_t> offset);
// Every row; the number deleted.
Result<int> clear_command_history(Connection& conn);

// ---- Preset commands.
using vam::PresetCommand;

// System presets first, each part by name (byte order); only the operator's without `include_system`.
Result<std::vector<PresetCommand>> get_preset_commands(Connection& conn, bool include_system);
// An operator's preset stamped now; its id.
Result<std::int64_t> create_preset_command(Connection& conn, const std::string& name,
                                           const std::string& command,
                                           const std::optional<std::string>& description);
// Name, command and description of the row (if any); the system flag and the creation time stay.
Status update_preset_command(Connection& conn, std::int64_t id, const std::string& name,
                             const std::string& command, const std::optional<std::string>& description);
Status delete_preset_command(Connection& conn, std::int64_t id);

// ---- Server groups. None of these takes a lock of its own or logs.
using vam::ServerGroup;

// By name (byte order), each with its members.
Result<std::vector<ServerGroup>> get_server_groups(Connection& conn);
// A group without members stamped now; its id.
Result<std::int64_t> insert_server_group(Connection& conn, const std::string& name,
                                         const std::optional<std::string>& description,
                                         const std::optional<std::string>& color);
// Replaces name, description and colour; an id without a group changes nothing.
Status update_server_group(Connection& conn, std::int64_t id, const std::string& name,
                           const std::optional<std::string>& description,
                           const std::optional<std::string>& color);
// The member profiles of a group; empty for a group without members or without a row.
Result<std::vector<std::string>> get_group_member_uuids(Connection& conn, std::int64_t group_id);
// A pair already there stays; a profile or group that does not exist fails on its foreign key.
Status add_group_member(Connection& conn, std::int64_t group_id, const std::string& profile_uuid);
Status remove_group_member(Connection& conn, std::int64_t group_id, const std::string& profile_uuid);
// The memberships, then the group; its scheduled commands go with it through their foreign key.
Status delete_server_group(Connection& conn, std::int64_t group_id);

// ---- Command pools. None of these takes a lock of its own or logs; errors are the database's own.
using vam::CommandPool;
using vam::CommandPoolItem;

// One pool with its items; none when no pool has the id.
Result<std::optional<CommandPool>> get_command_pool(Connection& conn, std::int64_t pool_id);
// Every pool by name (byte order), each with its items.
Result<std::vector<CommandPool>> get_command_pools(Connection& conn);
// A pool without items stamped now; its id.
Result<std::int64_t> insert_command_pool(Connection& conn, const CreateCommandPoolRequest& pool);
// Name, description, bounds and pause; the items and the creation time stay.
Status update_command_pool(Connection& conn, const UpdateCommandPoolRequest& pool);
// Deletes the pool's items, then inserts these in order (so they come back in this order).
Status replace_pool_items(Connection& conn, std::int64_t pool_id,
                          const std::vector<CommandPoolItemInput>& items);
// The items, the schedules' references, then the pool; each statement stands alone.
Status delete_command_pool(Connection& conn, std::int64_t pool_id);

// ---- Scheduled commands.
using vam::ScheduledCommand;

// Newest `created_at` first; with a profile, the rows whose list names it and those without a
// list; with `active_only`, the active rows. The first row that does not read fails the query.
Result<std::vector<ScheduledCommand>> get_scheduled_commands(Connection& conn,
                                                             const std::optional<std::string>& profile_uuid,
                                                             bool active_only);
// The active timed rows that the scheduler's pass can run at `now`: those whose next run has come
// and those without one yet (the pass computes it). Started and shutdown rows are left out: their
// runs come from the server's events. Newest first, as the listing above.
Result<std::vector<ScheduledCommand>> get_due_scheduled_commands(Connection& conn, std::int64_t now);
// One active row stamped now with its first next run; its id. A schedule that has no next run
// fails with that error and writes nothing.
Result<std::int64_t> create_scheduled_command(Connection& conn,
                                              const std::optional<std::vector<std::string>>& profile_uuids,
                                              std::optional<std::int64_t> server_group_id,
                                              const std::string& command, bool save_world_before_execute,
                                              const std::string& schedule_type,
                                              const std::string& schedule_value,
                                              std::optional<std::int64_t> command_pool_id);
// Rewrites target, command, flag, schedule and pool with a next run from now; the active flag,
// the creation and last-run times and the tracking stay.
Status update_scheduled_command(Connection& conn, std::int64_t id,
                                const std::optional<std::vector<std::string>>& profile_uuids,
                                std::optional<std::int64_t> server_group_id, const std::string& command,
                                bool save_world_before_execute, const std::string& schedule_type,
                                const std::string& schedule_value,
                                std::optional<std::int64_t> command_pool_id);
Status set_scheduled_command_active(Connection& conn, std::int64_t id, bool is_active);
Status delete_scheduled_command(Connection& conn, std::int64_t id);

// ---- The scheduler's records of a row's runs; an id without a row is no error.
enum class TrackingColumn { Startup, Shutdown };
// The tracking text, none for NULL, for a value that is no text, or for no row.
Result<std::optional<std::string>> read_scheduled_tracking(Connection& conn, std::int64_t id,
                                                           TrackingColumn column);
Status write_scheduled_tracking(Connection& conn, std::int64_t id, TrackingColumn column,
                                const std::string& tracking);
Status write_scheduled_next_run(Connection& conn, std::int64_t id, std::optional<std::int64_t> next_run);
Status write_scheduled_last_run(Connection& conn, std::int64_t id, std::int64_t last_run);

// ---- Next run of a schedule. One computation, told by who asks how to word its failures:
//   Storage    (creating and updating rows): every failure as the invalid-column-type error of
//              column 0 carrying the message ("Invalid column type Text at index: 0, name: ...");
//              "startup" and "shutdown" give 0, unknown types now.
//   Scheduler  (the scheduler loop): the message itself, with the parser's cause where there is one,
//              unknown types refused, and trace lines of a cron computation on standard output.
// Times are local wall-clock readings as the cron engine reads them: a daily time that a clock
// change skips passes that day over, a repeated one runs at its first instant.
enum class NextRunCaller { Storage, Scheduler };
Result<std::int64_t> next_run_of_schedule(std::string_view schedule_type, std::string_view schedule_value,
                                          std::int64_t now, NextRunCaller caller);
// The storage form.
Result<std::int64_t> calculate_next_run(std::string_view schedule_type, std::string_view schedule_value,
                                        std::int64_t now);

}  // namespace vam::database
