#include "database/startup_settings.hpp"

#include "database/rows.hpp"
#include "logging/log.hpp"

namespace vam::database {

Status init_startup_settings_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS startup_settings (
    profile_uuid TEXT PRIMARY KEY,
    enabled INTEGER NOT NULL DEFAULT 0,
    delete_mods_before_start INTEGER NOT NULL DEFAULT 0,
    update_before_start INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
))"));
    VAM_TRY(bool added, add_column_if_missing(conn, "startup_settings", "update_before_start",
                                              "update_before_start INTEGER NOT NULL DEFAULT 0"));
    if (added)
        VAM_LOG_INFO("database::startup_settings", "[STARTUP_SETTINGS] Added column: update_before_start");
    return {};
}

Result<std::optional<StartupSettings>> read_startup_settings(Connection& conn,
                                                             const std::string& profile_uuid) {
    return query_first_row(
        conn,
        "SELECT profile_uuid, enabled, delete_mods_before_start, update_before_start, "
        "created_at, updated_at FROM startup_settings WHERE profile_uuid = ?1",
        [](const Statement& st) -> Result<StartupSettings> {
            StartupSettings s;
            VAM_TRY(s.profile_uuid, st.get_text(0));
            VAM_TRY(s.enabled, st.get_bool(1));
            VAM_TRY(s.delete_mods_before_start, st.get_bool(2));
            VAM_TRY(s.update_before_start, st.get_bool(3));
            VAM_TRY(s.created_at, st.get_text(4));
            VAM_TRY(s.updated_at, st.get_text(5));
            return s;
        },
        profile_uuid);
}

Status upsert_startup_settings(Connection& conn, const StartupSettings& row) {
    auto r = conn.execute(
        "INSERT INTO startup_settings (profile_uuid, enabled, delete_mods_before_start, update_before_start, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(profile_uuid) DO UPDATE SET "
        "enabled = excluded.enabled, delete_mods_before_start = excluded.delete_mods_before_start, "
        "update_before_start = excluded.update_before_start, updated_at = excluded.updated_at",
        row.profile_uuid, row.enabled, row.delete_mods_before_start, row.update_before_start, row.created_at,
        row.updated_at);
    if (!r.ok()) return err("Failed to upsert startup settings: " + r.error());
    return {};
}

Status remove_startup_settings(Connection& conn, const std::string& profile_uuid) {
    auto r = conn.execute("DELETE FROM startup_settings WHERE profile_uuid = ?1", profile_uuid);
    if (!r.ok()) return err("Failed to delete startup settings: " + r.error());
    return {};
}

}  // namespace vam::database
