#include "database/crash_detection.hpp"

namespace vam::database {

Status init_crash_detection_tables(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS crash_detection_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL UNIQUE,
    enabled BOOLEAN NOT NULL DEFAULT 0,
    discord_webhook_url TEXT,
    check_interval_secs INTEGER NOT NULL DEFAULT 30,
    auto_restart_enabled BOOLEAN NOT NULL DEFAULT 0,
    max_restart_attempts INTEGER NOT NULL DEFAULT 3,
    restart_window_minutes INTEGER NOT NULL DEFAULT 15,
    grace_period_secs INTEGER NOT NULL DEFAULT 300,
    ping_everyone BOOLEAN NOT NULL DEFAULT 0,
    ping_role_ids TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    // Every statement runs; a column that is already there fails and is passed over.
    for (const char* definition : {
             "ping_everyone BOOLEAN NOT NULL DEFAULT 0",
             "ping_role_ids TEXT",
             "detect_terminated BOOLEAN NOT NULL DEFAULT 1",
             "detect_hung BOOLEAN NOT NULL DEFAULT 1",
             "offline_restart_enabled BOOLEAN NOT NULL DEFAULT 0",
             "auto_restart_hung_enabled BOOLEAN NOT NULL DEFAULT 0",
         })
        try_add_column(conn, "crash_detection_settings", definition);
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS crash_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    tracking_id TEXT NOT NULL,
    crash_type TEXT NOT NULL,
    crashstack_file TEXT,
    auto_restarted BOOLEAN NOT NULL DEFAULT 0,
    restart_attempt INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    return conn.execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_crash_events_profile ON crash_events (profile_uuid, created_at "
        "DESC)");
}

}  // namespace vam::database
