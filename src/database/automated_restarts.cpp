#include "database/automated_restarts.hpp"

#include "logging/log.hpp"

namespace vam::database {

Status add_automated_restarts_column(Connection& conn, std::string_view column, std::string_view definition) {
    VAM_TRY(bool added, add_column_if_missing(conn, "automated_restarts", column, definition));
    if (added) VAM_LOG_INFO("database::automated_restarts", "[AUTOMATED_RESTARTS] Added column: {}", column);
    return {};
}

Status init_automated_restarts_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    // update_before_start is left out on purpose: the migration below adds it, so it is always last.
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS automated_restarts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    enabled BOOLEAN NOT NULL DEFAULT 0,
    schedule_type TEXT NOT NULL DEFAULT 'weekly',
    schedule_value TEXT NOT NULL DEFAULT '{}',
    restart_time TEXT NOT NULL,
    monday BOOLEAN NOT NULL DEFAULT 0,
    tuesday BOOLEAN NOT NULL DEFAULT 0,
    wednesday BOOLEAN NOT NULL DEFAULT 0,
    thursday BOOLEAN NOT NULL DEFAULT 0,
    friday BOOLEAN NOT NULL DEFAULT 0,
    saturday BOOLEAN NOT NULL DEFAULT 0,
    sunday BOOLEAN NOT NULL DEFAULT 0,
    reason TEXT,
    skip_if_offline BOOLEAN NOT NULL DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(profile_uuid),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    VAM_TRY_VOID(add_automated_restarts_column(conn, "reason", "reason TEXT"));
    VAM_TRY_VOID(
        add_automated_restarts_column(conn, "skip_if_offline", "skip_if_offline BOOLEAN NOT NULL DEFAULT 0"));
    VAM_TRY_VOID(
        add_automated_restarts_column(conn, "schedule_type", "schedule_type TEXT NOT NULL DEFAULT 'weekly'"));
    VAM_TRY_VOID(
        add_automated_restarts_column(conn, "schedule_value", "schedule_value TEXT NOT NULL DEFAULT '{}'"));
    VAM_TRY_VOID(add_automated_restarts_column(conn, "update_before_start",
                                               "update_before_start BOOLEAN NOT NULL DEFAULT 0"));
    return {};
}

}  // namespace vam::database
