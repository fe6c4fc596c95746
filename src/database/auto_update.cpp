#include "database/auto_update.hpp"

#include <algorithm>

namespace vam::database {

namespace {

bool has(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Result<std::int32_t> count_auto_update_settings_rows(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare("SELECT COUNT(*) FROM auto_update_settings"));
    VAM_TRY_VOID(st.step_row());
    return st.get_i32(0);
}

Status init_auto_update_tables(Connection& conn) {
    // The message defaults are SQL literals here; none of them holds a quote.
    const std::string create_settings =
        "CREATE TABLE IF NOT EXISTS auto_update_settings (\n"
        "    id INTEGER PRIMARY KEY,\n"
        "    enabled BOOLEAN NOT NULL DEFAULT 0,\n"
        "    check_interval_minutes INTEGER NOT NULL DEFAULT 60,\n"
        "    game_updates_enabled BOOLEAN NOT NULL DEFAULT 1,\n"
        "    mod_updates_enabled BOOLEAN NOT NULL DEFAULT 1,\n"
        "    game_update_message TEXT NOT NULL DEFAULT '" +
        std::string(kDefaultGameUpdateMessage) +
        "',\n"
        "    mod_update_message TEXT NOT NULL DEFAULT '" +
        std::string(kDefaultModUpdateMessage) +
        "',\n"
        "    combined_update_message TEXT NOT NULL DEFAULT '" +
        std::string(kDefaultCombinedUpdateMessage) +
        "',\n"
        "    excluded_profile_uuids TEXT NOT NULL DEFAULT '[]'\n"
        ")";
    VAM_TRY_VOID(conn.execute_batch(create_settings));
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    // trigger_source is never in the CREATE statement; the migration adds it after updated_at.
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS auto_update_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    tracking_id TEXT NOT NULL,
    update_type TEXT NOT NULL,
    start_time INTEGER NOT NULL,
    total_duration_seconds INTEGER NOT NULL DEFAULT 0,
    is_active BOOLEAN NOT NULL DEFAULT 1,
    current_stage TEXT NOT NULL DEFAULT 'checking_updates',
    updated_mods TEXT,
    previous_build_id TEXT,
    new_build_id TEXT,
    error_message TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    VAM_TRY(auto session_columns, table_columns(conn, "auto_update_sessions"));
    for (const char* column : {"previous_build_id", "new_build_id", "error_message", "trigger_source"})
        if (!has(session_columns, column))
            VAM_TRY_VOID(conn.execute_batch("ALTER TABLE auto_update_sessions ADD COLUMN " +
                                            std::string(column) + " TEXT"));
    VAM_TRY(auto settings_columns, table_columns(conn, "auto_update_settings"));
    if (!has(settings_columns, "excluded_profile_uuids"))
        VAM_TRY_VOID(conn.execute_batch(
            "ALTER TABLE auto_update_settings ADD COLUMN excluded_profile_uuids TEXT NOT NULL DEFAULT '[]'"));
    VAM_TRY_VOID(
        conn.execute_batch("CREATE INDEX IF NOT EXISTS idx_auto_update_sessions_profile_uuid ON "
                           "auto_update_sessions(profile_uuid)"));
    VAM_TRY_VOID(conn.execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_auto_update_sessions_active ON auto_update_sessions(is_active)"));
    VAM_TRY(std::int32_t rows, count_auto_update_settings_rows(conn));
    if (rows == 0) {
        VAM_TRY_VOID(conn.execute(
            "INSERT INTO auto_update_settings (enabled, check_interval_minutes, game_updates_enabled, "
            "mod_updates_enabled, game_update_message, mod_update_message, combined_update_message) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            false, 60, true, true, kDefaultGameUpdateMessage, kDefaultModUpdateMessage,
            kDefaultCombinedUpdateMessage));
    }
    return {};
}

}  // namespace vam::database
