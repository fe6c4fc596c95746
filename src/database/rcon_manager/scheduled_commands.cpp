// The RCON manager's scheduled commands: the one query every reader loads them through, and the
// writes of whole rows with their first next run.
#include "database/rcon_manager.hpp"
#include "database/rows.hpp"
#include "database/time_text.hpp"
#include "model/json_values.hpp"

namespace vam::database {

namespace {

// Shared by both list queries below, so the indexes 0 to 13 must follow the order of
// kScheduledColumns. A new column is best added at the end of that list, since one put in the
// middle shifts the indexes after it.
Result<ScheduledCommand> read_scheduled_row(const Statement& st) {
    ScheduledCommand s;
    VAM_TRY(s.id, st.get_i64(0));
    VAM_TRY(auto list_text, st.get_opt_text(1));
    if (list_text) {
        // A list that is not valid JSON sets a flag instead of failing the row, because one failed
        // row would fail the whole list of commands. The flag also tells such a row from one whose
        // list is NULL, where neither field is touched.
        auto list = json_parse_vec_string(*list_text);
        if (list.ok())
            s.profile_uuids = std::move(list).value();
        else
            s.profile_uuids_unreadable = true;
    }
    VAM_TRY(s.server_group_id, st.get_opt_i64(2));
    VAM_TRY(s.command, st.get_text(3));
    s.save_world_before_execute = lenient_flag(st, 4);
    VAM_TRY(s.schedule_type, st.get_text(5));
    VAM_TRY(s.schedule_value, st.get_text(6));
    s.is_active = lenient_flag(st, 7);
    VAM_TRY(s.created_at, st.get_i64(8));
    VAM_TRY(s.last_run_at, st.get_opt_i64(9));
    VAM_TRY(s.next_run_at, st.get_opt_i64(10));
    VAM_TRY(s.startup_tracking, st.get_opt_text(11));
    VAM_TRY(s.shutdown_tracking, st.get_opt_text(12));
    VAM_TRY(s.command_pool_id, st.get_opt_i64(13));
    return s;
}

// No list becomes SQL NULL, which get_scheduled_commands matches for any profile it is asked
// about. An empty list is something else: it is written as JSON text and matches no profile there.
std::optional<std::string> profile_list_text(const std::optional<std::vector<std::string>>& uuids) {
    if (!uuids) return std::nullopt;
    return json_write(strings_to_json_values(*uuids));
}

// Ends right after the table name, so whatever a caller appends must begin with a space.
constexpr const char* kScheduledColumns =
    "SELECT id, profile_uuids, server_group_id, command, save_world_before_execute, schedule_type, "
    "schedule_value, is_active, created_at, last_run_at, next_run_at, startup_tracking, "
    "shutdown_tracking, command_pool_id\n"
    "                     FROM rcon_scheduled_commands";

}  // namespace

Result<std::vector<ScheduledCommand>> get_scheduled_commands(Connection& conn,
                                                             const std::optional<std::string>& profile_uuid,
                                                             bool active_only) {
    std::string sql = kScheduledColumns;
    std::vector<std::string> conditions;
    // The parentheses are needed because AND binds tighter than OR. Without them, adding the
    // is_active condition would restrict only the NULL half, and inactive commands that list the
    // profile would come through.
    if (profile_uuid) conditions.push_back("(profile_uuids LIKE ? OR profile_uuids IS NULL)");
    if (active_only) conditions.push_back("is_active = 1");
    // The first condition opens the WHERE clause and later ones join with AND, so the text stays
    // valid with none, one or both of them.
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    sql += " ORDER BY created_at DESC";
    VAM_TRY(Statement st, conn.prepare(sql));
    // The search is for the id with its JSON quotes around it, so looking for abc finds
    // ["abc","x"] but not ["abcd"].
    if (profile_uuid) st.bind(1, "%\"" + *profile_uuid + "\"%%");
    return read_rows(st, read_scheduled_row);
}

// The bound is inclusive: with now at 100, a next run of 100 is due and one of 101 is not. An
// active command without a next run is due at once, while the startup and shutdown types are left
// out whatever their next run says.
Result<std::vector<ScheduledCommand>> get_due_scheduled_commands(Connection& conn, std::int64_t now) {
    return query_rows(conn,
                      std::string(kScheduledColumns) +
                          " WHERE is_active = 1 AND schedule_type NOT IN ('startup', 'shutdown')"
                          " AND (next_run_at IS NULL OR next_run_at <= ?1) ORDER BY created_at DESC",
                      read_scheduled_row, now);
}

Result<std::int64_t> create_scheduled_command(Connection& conn,
                                              const std::optional<std::vector<std::string>>& profile_uuids,
                                              std::optional<std::int64_t> server_group_id,
                                              const std::string& command, bool save_world_before_execute,
                                              const std::string& schedule_type,
                                              const std::string& schedule_value,
                                              std::optional<std::int64_t> command_pool_id) {
    const std::int64_t now = unix_seconds_now();
    // Worked out before the insert, so a schedule that cannot be calculated returns its error and
    // leaves no row. The same now goes into created_at, so both times share one starting point.
    VAM_TRY(const std::int64_t next_run_at, calculate_next_run(schedule_type, schedule_value, now));
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO rcon_scheduled_commands (profile_uuids, server_group_id, command, "
        "save_world_before_execute, schedule_type, schedule_value, is_active, created_at, next_run_at, "
        "command_pool_id)\n         VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8, ?9)",
        profile_list_text(profile_uuids), server_group_id, command, save_world_before_execute, schedule_type,
        schedule_value, now, next_run_at, command_pool_id));
    return conn.last_insert_rowid();
}

Status update_scheduled_command(Connection& conn, std::int64_t id,
                                const std::optional<std::vector<std::string>>& profile_uuids,
                                std::optional<std::int64_t> server_group_id, const std::string& command,
                                bool save_world_before_execute, const std::string& schedule_type,
                                const std::string& schedule_value,
                                std::optional<std::int64_t> command_pool_id) {
    // The next run is counted again from the present moment, even if only the command text was
    // edited. The statement leaves is_active, created_at, last_run_at and the two tracking columns
    // alone.
    VAM_TRY(const std::int64_t next_run_at,
            calculate_next_run(schedule_type, schedule_value, unix_seconds_now()));
    // SQLite counts the rows matched by the WHERE clause, also when the new values equal the old
    // ones, so 0 here means that no row has this id.
    VAM_TRY(
        const int changed,
        conn.execute("UPDATE rcon_scheduled_commands\n"
                     "         SET profile_uuids = ?1, server_group_id = ?2, command = ?3,\n"
                     "             save_world_before_execute = ?4, schedule_type = ?5, schedule_value = ?6, "
                     "next_run_at = ?7, command_pool_id = ?8\n"
                     "         WHERE id = ?9",
                     profile_list_text(profile_uuids), server_group_id, command, save_world_before_execute,
                     schedule_type, schedule_value, next_run_at, command_pool_id, id));
    // A row deleted meanwhile (with its group, or from another window) is no success to report.
    if (changed == 0) return err("Scheduled command " + std::to_string(id) + " not found");
    return {};
}

// Changes the flag and leaves next_run_at alone. A command with next run 100 that is switched back
// on at 250 therefore meets the due condition of get_due_scheduled_commands right away.
Status set_scheduled_command_active(Connection& conn, std::int64_t id, bool is_active) {
    VAM_TRY_VOID(
        conn.execute("UPDATE rcon_scheduled_commands SET is_active = ?1 WHERE id = ?2", is_active, id));
    return {};
}

Status delete_scheduled_command(Connection& conn, std::int64_t id) {
    VAM_TRY_VOID(conn.execute("DELETE FROM rcon_scheduled_commands WHERE id = ?1", id));
    return {};
}

}  // namespace vam::database
