#include "database/auto_update.hpp"

#include <algorithm>

#include "database/rows.hpp"
#include "model/json.hpp"

namespace vam::database {

namespace {

bool has(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The thirteen record columns in record order.
constexpr const char* kSessionSelect =
    "SELECT id, profile_uuid, tracking_id, update_type, start_time, total_duration_seconds, is_active, "
    "current_stage, updated_mods, previous_build_id, new_build_id, error_message, trigger_source "
    "FROM auto_update_sessions";

Result<AutoUpdateSession> read_session(const Statement& st) {
    AutoUpdateSession s;
    VAM_TRY(s.id, st.get_i64(0));
    VAM_TRY(s.profile_uuid, st.get_text(1));
    VAM_TRY(s.tracking_id, st.get_text(2));
    VAM_TRY(s.update_type, st.get_text(3));
    VAM_TRY(s.start_time, st.get_i64(4));
    VAM_TRY(s.total_duration_seconds, st.get_i32(5));
    VAM_TRY(s.is_active, st.get_bool(6));
    VAM_TRY(s.current_stage, st.get_text(7));
    VAM_TRY(s.updated_mods, st.get_opt_text(8));
    VAM_TRY(s.previous_build_id, st.get_opt_text(9));
    VAM_TRY(s.new_build_id, st.get_opt_text(10));
    VAM_TRY(s.error_message, st.get_opt_text(11));
    VAM_TRY(s.trigger_source, st.get_opt_text(12));
    return s;
}

}  // namespace

AutoUpdateSettings default_update_messages() {
    AutoUpdateSettings s;
    s.enabled = false;
    s.check_interval_minutes = 60;
    s.game_updates_enabled = true;
    s.mod_updates_enabled = true;
    s.game_update_message = std::string(kDefaultGameUpdateMessage);
    s.mod_update_message = std::string(kDefaultModUpdateMessage);
    s.combined_update_message = std::string(kDefaultCombinedUpdateMessage);
    return s;
}

Result<AutoUpdateSettings> load_auto_update_settings(Connection& conn) {
    VAM_TRY(Statement st,
            conn.prepare("SELECT enabled, check_interval_minutes, game_updates_enabled, mod_updates_enabled, "
                         "game_update_message, mod_update_message, combined_update_message, "
                         "excluded_profile_uuids FROM auto_update_settings LIMIT 1"));
    VAM_TRY_VOID(st.step_row());
    AutoUpdateSettings s;
    VAM_TRY(s.enabled, st.get_bool(0));
    VAM_TRY(s.check_interval_minutes, st.get_i32(1));
    VAM_TRY(s.game_updates_enabled, st.get_bool(2));
    VAM_TRY(s.mod_updates_enabled, st.get_bool(3));
    VAM_TRY(s.game_update_message, st.get_text(4));
    VAM_TRY(s.mod_update_message, st.get_text(5));
    VAM_TRY(s.combined_update_message, st.get_text(6));
    VAM_TRY(std::string excluded, st.get_text(7));
    s.excluded_profile_uuids = json_parse_vec_string(excluded).value_or(std::vector<std::string>{});
    return s;
}

Status save_auto_update_settings(Connection& conn, const AutoUpdateSettings& s) {
    VAM_TRY_VOID(
        conn.execute("UPDATE auto_update_settings SET enabled = ?1, check_interval_minutes = ?2, "
                     "game_updates_enabled = ?3, "
                     "mod_updates_enabled = ?4, game_update_message = ?5, mod_update_message = ?6, "
                     "combined_update_message = ?7, excluded_profile_uuids = ?8",
                     s.enabled, s.check_interval_minutes, s.game_updates_enabled, s.mod_updates_enabled,
                     s.game_update_message, s.mod_update_message, s.combined_update_message,
                     json_write(Json(s.excluded_profile_uuids))));
    return {};
}

Status insert_auto_update_session(Connection& conn, const AutoUpdateSession& s) {
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO auto_update_sessions (profile_uuid, tracking_id, update_type, start_time, "
        "total_duration_seconds, is_active, current_stage, updated_mods, previous_build_id, new_build_id, "
        "error_message, trigger_source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        s.profile_uuid, s.tracking_id, s.update_type, s.start_time, s.total_duration_seconds, s.is_active,
        s.current_stage, s.updated_mods, s.previous_build_id, s.new_build_id, s.error_message,
        s.trigger_source));
    return {};
}

Status update_active_auto_update_session(Connection& conn, const AutoUpdateSession& s) {
    VAM_TRY_VOID(conn.execute(
        "UPDATE auto_update_sessions SET total_duration_seconds = ?1, is_active = ?2, current_stage = ?3, "
        "updated_mods = ?4, previous_build_id = ?5, new_build_id = ?6, error_message = ?7, "
        "updated_at = CURRENT_TIMESTAMP WHERE profile_uuid = ?8 AND is_active = 1",
        s.total_duration_seconds, s.is_active, s.current_stage, s.updated_mods, s.previous_build_id,
        s.new_build_id, s.error_message, s.profile_uuid));
    return {};
}

Status cancel_active_auto_update_session(Connection& conn, const std::string& profile_uuid) {
    VAM_TRY_VOID(
        conn.execute("UPDATE auto_update_sessions SET is_active = 0, current_stage = 'cancelled', "
                     "updated_at = CURRENT_TIMESTAMP WHERE profile_uuid = ?1 AND is_active = 1",
                     profile_uuid));
    return {};
}

Result<std::vector<AutoUpdateSession>> list_active_auto_update_sessions(Connection& conn) {
    return query_rows(conn, std::string(kSessionSelect) + " WHERE is_active = 1 ORDER BY start_time DESC",
                      read_session);
}

Result<std::vector<AutoUpdateSession>> list_all_auto_update_sessions(Connection& conn) {
    return query_rows(conn, std::string(kSessionSelect) + " ORDER BY start_time DESC", read_session);
}

Result<std::optional<AutoUpdateSession>> find_active_auto_update_session(Connection& conn,
                                                                         const std::string& profile_uuid) {
    return query_first_row(conn,
                           std::string(kSessionSelect) +
                               " WHERE profile_uuid = ?1 AND is_active = 1 ORDER BY start_time DESC LIMIT 1",
                           read_session, profile_uuid);
}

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
        const AutoUpdateSettings d = default_update_messages();
        VAM_TRY_VOID(conn.execute(
            "INSERT INTO auto_update_settings (enabled, check_interval_minutes, game_updates_enabled, "
            "mod_updates_enabled, game_update_message, mod_update_message, combined_update_message) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            d.enabled, d.check_interval_minutes, d.game_updates_enabled, d.mod_updates_enabled,
            d.game_update_message, d.mod_update_message, d.combined_update_message));
    }
    return {};
}

}  // namespace vam::database
