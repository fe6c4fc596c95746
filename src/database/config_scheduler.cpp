/*
 * Brings the tables behind scheduled configuration changes and their history to the shape the row
 * code reads and writes, on a fresh database as well as on one that already has them. The base
 * tables and their indexes come first, each through IF NOT EXISTS, which leaves an existing table
 * exactly as it is. Because of that, columns the CREATE text does not mention are added
 * afterwards, one by one, through the helper that skips a column already there. The first
 * statement that fails ends the run with its error, and what ran before it is not rolled back
 * here.
 */
#include "database/config_scheduler.hpp"

#include "logging/log.hpp"

namespace vam::database {

// `column` is the bare name and `definition` the whole clause with the name repeated, as in
// "config_entries" and "config_entries TEXT NULL". The log line appears just when the column was
// really added, so a run on an up-to-date table stays quiet.
Status add_config_change_column(Connection& conn, std::string_view column, std::string_view definition) {
    VAM_TRY(bool added, add_column_if_missing(conn, "config_scheduled_changes", column, definition));
    if (added) VAM_LOG_INFO("database::config_scheduler", "[CONFIG_SCHEDULER] Added column: {}", column);
    return {};
}

Status init_config_scheduler_tables(Connection& conn) {
    VAM_LOG_DEBUG("database::config_scheduler", "[CONFIG_SCHEDULER] Initializing database tables");
    // Order counts here: an index can be created only once its table exists. The ON DELETE rules
    // in the two tables work on connections where SQLite's foreign keys are switched on.
    for (const char* sql : {
             R"(CREATE TABLE IF NOT EXISTS config_scheduled_changes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    profile_uuids TEXT NULL,
    server_group_id INTEGER NULL,
    config_type TEXT NOT NULL,
    section TEXT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    schedule_type TEXT NOT NULL,
    schedule_value TEXT NOT NULL,
    apply_immediately BOOLEAN NOT NULL DEFAULT 0,
    auto_revert BOOLEAN NOT NULL DEFAULT 0,
    revert_schedule_type TEXT NULL,
    revert_schedule_value TEXT NULL,
    original_values TEXT NULL,
    original_values_captured BOOLEAN NOT NULL DEFAULT 0,
    is_active BOOLEAN NOT NULL DEFAULT 1,
    is_currently_applied BOOLEAN NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    last_applied_at INTEGER NULL,
    last_reverted_at INTEGER NULL,
    next_apply_at INTEGER NULL,
    next_revert_at INTEGER NULL,
    FOREIGN KEY (server_group_id) REFERENCES rcon_server_groups (id) ON DELETE SET NULL
))",
             R"(CREATE TABLE IF NOT EXISTS config_scheduler_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    scheduled_change_id INTEGER NOT NULL,
    scheduled_change_name TEXT NOT NULL,
    profile_uuid TEXT NOT NULL,
    action TEXT NOT NULL,
    config_type TEXT NOT NULL,
    section TEXT NULL,
    key TEXT NOT NULL,
    old_value TEXT NULL,
    new_value TEXT NULL,
    error_message TEXT NULL,
    timestamp INTEGER NOT NULL,
    FOREIGN KEY (scheduled_change_id) REFERENCES config_scheduled_changes (id) ON DELETE CASCADE
))",
             "CREATE INDEX IF NOT EXISTS idx_config_scheduled_changes_active ON "
             "config_scheduled_changes(is_active)",
             "CREATE INDEX IF NOT EXISTS idx_config_scheduled_changes_next_apply ON "
             "config_scheduled_changes(next_apply_at)",
             "CREATE INDEX IF NOT EXISTS idx_config_scheduled_changes_next_revert ON "
             "config_scheduled_changes(next_revert_at)",
             "CREATE INDEX IF NOT EXISTS idx_config_scheduler_history_change_id ON "
             "config_scheduler_history(scheduled_change_id)",
             "CREATE INDEX IF NOT EXISTS idx_config_scheduler_history_timestamp ON "
             "config_scheduler_history(timestamp)",
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    // A later column belongs here rather than in the CREATE text, which has no effect on a table
    // that already exists. These three therefore sit at the end of the table, and the column list
    // used for reading also names them last.
    VAM_TRY_VOID(add_config_change_column(conn, "global_group_name", "global_group_name TEXT NULL"));
    VAM_TRY_VOID(add_config_change_column(conn, "config_entries", "config_entries TEXT NULL"));
    // SQLite accepts a new NOT NULL column only with a non-null default; rows already stored then
    // read as 0.
    VAM_TRY_VOID(add_config_change_column(conn, "is_multikey", "is_multikey BOOLEAN NOT NULL DEFAULT 0"));
    VAM_LOG_DEBUG("database::config_scheduler",
                  "[CONFIG_SCHEDULER] Database tables initialized successfully");
    return {};
}

}  // namespace vam::database
