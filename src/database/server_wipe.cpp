#include "database/server_wipe.hpp"

namespace vam::database {

Status init_server_wipe_tables(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS server_wipe_schedules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    enabled BOOLEAN NOT NULL DEFAULT 1,
    schedule_type TEXT NOT NULL,
    schedule_value TEXT NOT NULL,
    wipe_options TEXT NOT NULL,
    shutdown_reason TEXT,
    auto_restart BOOLEAN NOT NULL DEFAULT 0,
    backup_before_wipe BOOLEAN NOT NULL DEFAULT 0,
    change_map_after_wipe BOOLEAN NOT NULL DEFAULT 0,
    map_after_wipe TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    last_run_at INTEGER,
    next_run_at INTEGER,
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    // Columns of later versions; the duplicate-column failure on a current table is expected.
    try_add_column(conn, "server_wipe_schedules", "backup_before_wipe BOOLEAN NOT NULL DEFAULT 0");
    try_add_column(conn, "server_wipe_schedules", "change_map_after_wipe BOOLEAN NOT NULL DEFAULT 0");
    try_add_column(conn, "server_wipe_schedules", "map_after_wipe TEXT");
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS server_wipe_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    schedule_id INTEGER NOT NULL,
    schedule_name TEXT NOT NULL,
    wipe_id TEXT NOT NULL UNIQUE,
    current_stage TEXT NOT NULL,
    progress_percentage INTEGER NOT NULL DEFAULT 0,
    current_message TEXT NOT NULL DEFAULT '',
    wipe_options TEXT NOT NULL,
    auto_restart BOOLEAN NOT NULL DEFAULT 0,
    started_at INTEGER NOT NULL,
    completed_at INTEGER,
    is_active BOOLEAN NOT NULL DEFAULT 1,
    error_message TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE,
    FOREIGN KEY (schedule_id) REFERENCES server_wipe_schedules (id) ON DELETE CASCADE
))"));
    try_add_column(conn, "server_wipe_sessions", "wipe_id TEXT");
    for (const char* sql : {
             "CREATE INDEX IF NOT EXISTS idx_server_wipe_schedules_profile_uuid ON "
             "server_wipe_schedules(profile_uuid)",
             "CREATE INDEX IF NOT EXISTS idx_server_wipe_schedules_enabled ON server_wipe_schedules(enabled)",
             "CREATE INDEX IF NOT EXISTS idx_server_wipe_sessions_profile_uuid ON "
             "server_wipe_sessions(profile_uuid)",
             "CREATE INDEX IF NOT EXISTS idx_server_wipe_sessions_active ON server_wipe_sessions(is_active)",
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    return {};
}

}  // namespace vam::database
