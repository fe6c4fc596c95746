#pragma once
// The config scheduler's tables (scheduled configuration changes and their history), the reading
// of a change, the row operations of the scheduler and of the change commands, and the
// evaluation of a change's schedules. Times are whole seconds since 1970-01-01 UTC; each operation
// that stamps a row takes the caller's now.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/config_scheduler.hpp"
#include "model/schedule_requests.hpp"

namespace vam::database {

// Creates both tables with their indexes and adds the later columns of the changes table.
Status init_config_scheduler_tables(Connection& conn);
Status add_config_change_column(Connection& conn, std::string_view column, std::string_view definition);

// ---- Schedules: a kind ("interval", "daily", "cron", "one_time") with its JSON value.
namespace config_schedule {
// The first due time after `reference` (for "one_time", the given time even when it has passed),
// or why there is none.
Result<std::int64_t> calculate_next_run(std::string_view kind, std::string_view schedule_value,
                                        std::int64_t reference);
// The same without the reason.
std::optional<std::int64_t> next_run_time(std::string_view kind, std::string_view schedule_value,
                                          std::int64_t reference);
}  // namespace config_schedule

// ---- Reading. A `profile_uuids` or `config_entries` text that does not decode reads as absent.
// The columns every reading statement selects, in the record's reading order.
inline constexpr const char* kConfigChangeColumns =
    "id, name, profile_uuids, server_group_id, config_type, section, key, value, schedule_type, "
    "schedule_value, apply_immediately, auto_revert, revert_schedule_type, revert_schedule_value, "
    "original_values, original_values_captured, is_active, is_currently_applied, created_at, updated_at, "
    "last_applied_at, last_reverted_at, next_apply_at, next_revert_at, global_group_name, config_entries, "
    "is_multikey";
// One row of a query on kConfigChangeColumns.
Result<ConfigScheduledChange> config_change_from_row(const Statement& st);
// Fails with kNoRows when no row has the id.
Result<ConfigScheduledChange> find_config_scheduled_change(Connection& conn, std::int64_t id);
// Newest `created_at` first.
Result<std::vector<ConfigScheduledChange>> list_config_scheduled_changes(Connection& conn, bool active_only);
// The active changes a scheduler pass at `now` may act on: those whose apply or revert time is
// missing or has come (newest `created_at` first).
Result<std::vector<ConfigScheduledChange>> list_config_changes_for_pass(Connection& conn, std::int64_t now);
// The changes whose list names the profile and those without a list, none aimed at a global group.
Result<std::vector<ConfigScheduledChange>> list_config_scheduled_changes_for_profile(
    Connection& conn, const std::string& profile_uuid, bool active_only);

// ---- The scheduler's writes. An id without a row is no error.
Status update_next_apply_at(Connection& conn, std::int64_t id, std::int64_t time, std::int64_t now);
Status update_next_revert_at(Connection& conn, std::int64_t id, std::int64_t time, std::int64_t now);
Status store_original_values(Connection& conn, std::int64_t id, const std::string& text, std::int64_t now);
Status deactivate_config_change(Connection& conn, std::int64_t id, std::int64_t now);
// Fail with "Failed to mark change as applied: " / "Failed to mark change as reverted: " and the cause.
Status mark_change_applied(Connection& conn, std::int64_t id, std::optional<std::int64_t> next_apply_at,
                           std::optional<std::int64_t> next_revert_at, std::int64_t now);
Status mark_change_reverted(Connection& conn, std::int64_t id, std::optional<std::int64_t> next_apply_at,
                            std::int64_t now);

// ---- The change commands' writes; each returns the row as stored afterwards.
// A schedule (or, with auto-revert and both revert fields, a revert schedule) that has no next time
// is refused with the evaluation's reason before anything is written.
Result<ConfigScheduledChange> insert_config_scheduled_change(
    Connection& conn, const CreateConfigScheduledChangeRequest& request, std::int64_t now);
// Replaces the whole definition; the next apply time counts from now, and so does the revert time
// of a change that is applied.
Result<ConfigScheduledChange> update_config_scheduled_change_definition(
    Connection& conn, const UpdateConfigScheduledChangeRequest& request, std::int64_t now);
Result<ConfigScheduledChange> set_config_scheduled_change_active(Connection& conn, std::int64_t id,
                                                                 bool active, std::int64_t now);
// False, deleting nothing, when the change is applied: its captured values would go with the row.
// An id without a row is deleted without error.
Result<bool> delete_config_scheduled_change_row(Connection& conn, std::int64_t id);
// Disables the active changes aimed at a server group, so that deleting the group (which clears
// their group) does not leave them aimed at every server; how many were disabled.
Result<int> deactivate_config_changes_of_group(Connection& conn, std::int64_t group_id, std::int64_t now);

// ---- History rows.
// Inserts the row (its id is ignored) stamped with `now`.
Status log_config_change_history(Connection& conn, const ConfigSchedulerHistoryEntry& entry,
                                 std::int64_t now);
struct ConfigHistoryFilter {
    std::optional<std::int64_t> change_id;
    std::optional<std::string> profile_uuid;
    std::optional<std::string> action;
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> offset;  // counts only with a limit
};
// Newest first.
Result<std::vector<ConfigSchedulerHistoryEntry>> get_config_scheduler_history(
    Connection& conn, const ConfigHistoryFilter& filter);
// How many rows stamped before `cutoff` went.
Result<std::int64_t> delete_config_history_before(Connection& conn, std::int64_t cutoff, std::int64_t days);

}  // namespace vam::database
