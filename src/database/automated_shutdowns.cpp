#include "database/automated_shutdowns.hpp"

#include "logging/log.hpp"

namespace vam::database {

Status add_automated_shutdowns_column(Connection& conn, std::string_view column,
                                      std::string_view definition) {
    VAM_TRY(bool added, add_column_if_missing(conn, "automated_shutdowns", column, definition));
    if (added)
        VAM_LOG_INFO("database::automated_shutdowns", "[AUTOMATED_SHUTDOWNS] Added column: {}", column);
    return {};
}

Status init_automated_shutdowns_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS automated_shutdowns (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    enabled BOOLEAN NOT NULL DEFAULT 0,
    schedule_type TEXT NOT NULL DEFAULT 'weekly',
    schedule_value TEXT NOT NULL DEFAULT '{}',
    shutdown_time TEXT NOT NULL,
    monday BOOLEAN NOT NULL DEFAULT 0,
    tuesday BOOLEAN NOT NULL DEFAULT 0,
    wednesday BOOLEAN NOT NULL DEFAULT 0,
    thursday BOOLEAN NOT NULL DEFAULT 0,
    friday BOOLEAN NOT NULL DEFAULT 0,
    saturday BOOLEAN NOT NULL DEFAULT 0,
    sunday BOOLEAN NOT NULL DEFAULT 0,
    reason TEXT,
    check_for_updates BOOLEAN NOT NULL DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(profile_uuid),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    VAM_TRY_VOID(add_automated_shutdowns_column(conn, "reason", "reason TEXT"));
    VAM_TRY_VOID(add_automated_shutdowns_column(conn, "schedule_type",
                                                "schedule_type TEXT NOT NULL DEFAULT 'weekly'"));
    VAM_TRY_VOID(
        add_automated_shutdowns_column(conn, "schedule_value", "schedule_value TEXT NOT NULL DEFAULT '{}'"));
    VAM_TRY_VOID(add_automated_shutdowns_column(conn, "check_for_updates",
                                                "check_for_updates BOOLEAN NOT NULL DEFAULT 0"));
    return {};
}

}  // namespace vam::database
