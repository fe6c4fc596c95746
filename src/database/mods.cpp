#include "database/mods.hpp"

#include "database/profiles.hpp"
#include "database/rows.hpp"

namespace vam::database {

namespace {

constexpr const char* kModColumns =
    "SELECT mod_id, name, thumbnail_url, date_released, description, download_count, author, website_url, "
    "last_updated, file_size_on_disk FROM mod_storage ";

Result<CachedModData> read_mod_row(const Statement& st) {
    CachedModData m;
    VAM_TRY(m.mod_id, st.get_text(0));
    VAM_TRY(m.name, st.get_text(1));
    VAM_TRY(m.thumbnail_url, st.get_text(2));
    VAM_TRY(m.date_released, st.get_text(3));
    VAM_TRY(m.description, st.get_opt_text(4));
    VAM_TRY(m.download_count, st.get_opt_i64(5));
    VAM_TRY(m.author, st.get_opt_text(6));
    VAM_TRY(m.website_url, st.get_opt_text(7));
    VAM_TRY(m.last_updated, st.get_text(8));
    VAM_TRY(m.file_size_on_disk, st.get_opt_i64(9));
    return m;
}

}  // namespace

Result<std::optional<CachedModData>> get_cached_mod(Connection& conn, const std::string& mod_id) {
    return query_first_row(conn, std::string(kModColumns) + "WHERE mod_id = ?1", read_mod_row, mod_id);
}

Result<std::vector<CachedModData>> get_all_cached_mods(Connection& conn) {
    return query_rows(conn, std::string(kModColumns) + "ORDER BY name", read_mod_row);
}

Result<std::int64_t> delete_cached_mod(Connection& conn, const std::string& mod_id) {
    VAM_TRY(int n, conn.execute("DELETE FROM mod_storage WHERE mod_id = ?1", mod_id));
    return static_cast<std::int64_t>(n);
}

Status store_mod_data(Connection& conn, const CachedModData& m) {
    auto r = conn.execute(
        "INSERT OR REPLACE INTO mod_storage (mod_id, name, thumbnail_url, date_released, description, "
        "download_count, author, website_url, last_updated, file_size_on_disk) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        m.mod_id, m.name, m.thumbnail_url, m.date_released, m.description, m.download_count, m.author,
        m.website_url, m.last_updated, m.file_size_on_disk);
    if (!r.ok()) return err("Failed to store mod data: " + r.error());
    return {};
}

std::string lookup_profile_by_uuid(DbConn& db, const std::string& profile_uuid) {
    auto guard = db.lock();
    if (!guard.ok()) return "Unknown";
    return get_profile_name(**guard, profile_uuid);
}

Status init_mod_storage_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS mod_storage (
    mod_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    thumbnail_url TEXT NOT NULL,
    date_released TEXT NOT NULL,
    description TEXT,
    download_count INTEGER,
    author TEXT,
    website_url TEXT,
    last_updated TEXT NOT NULL
))"));
    // Fails harmlessly (duplicate column) once the column exists.
    try_add_column(conn, "mod_storage", "file_size_on_disk INTEGER");
    return {};
}

Status init_arkapi_settings_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS arkapi_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL UNIQUE,
    use_broadcast_command BOOLEAN NOT NULL DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    return conn.execute_batch(R"(CREATE TRIGGER IF NOT EXISTS update_arkapi_settings_timestamp
AFTER UPDATE ON arkapi_settings
BEGIN
    UPDATE arkapi_settings SET updated_at = CURRENT_TIMESTAMP WHERE id = NEW.id;
END)");
}

namespace {

constexpr const char* kArkApiSettingsColumns =
    "SELECT id, profile_uuid, use_broadcast_command, created_at, updated_at FROM arkapi_settings ";

Result<ArkApiSettings> read_arkapi_settings_row(const Statement& st) {
    ArkApiSettings s;
    VAM_TRY(s.id, st.get_i32(0));
    VAM_TRY(s.profile_uuid, st.get_text(1));
    VAM_TRY(s.use_broadcast_command, st.get_bool(2));
    VAM_TRY(s.created_at, st.get_text(3));
    VAM_TRY(s.updated_at, st.get_text(4));
    return s;
}

}  // namespace

Result<std::optional<ArkApiSettings>> get_arkapi_settings_by_profile(Connection& conn,
                                                                     const std::string& profile_uuid) {
    return query_first_row(conn, std::string(kArkApiSettingsColumns) + "WHERE profile_uuid = ?1",
                           read_arkapi_settings_row, profile_uuid);
}

Result<ArkApiSettings> insert_arkapi_settings(Connection& conn, const CreateArkApiSettingsRequest& request) {
    VAM_TRY_VOID(
        conn.execute("INSERT INTO arkapi_settings (profile_uuid, use_broadcast_command) VALUES (?1, ?2)",
                     request.profile_uuid, request.use_broadcast_command));
    VAM_TRY(Statement st, conn.prepare(std::string(kArkApiSettingsColumns) + "WHERE id = ?1"));
    st.bind_all(conn.last_insert_rowid());
    VAM_TRY_VOID(st.step_row());
    return read_arkapi_settings_row(st);
}

Status update_arkapi_settings_flag(Connection& conn, const std::string& profile_uuid,
                                   bool use_broadcast_command) {
    VAM_TRY_VOID(conn.execute("UPDATE arkapi_settings SET use_broadcast_command = ?1 WHERE profile_uuid = ?2",
                              use_broadcast_command, profile_uuid));
    return {};
}

Status delete_arkapi_settings_row(Connection& conn, const std::string& profile_uuid) {
    VAM_TRY_VOID(conn.execute("DELETE FROM arkapi_settings WHERE profile_uuid = ?1", profile_uuid));
    return {};
}

Result<std::optional<bool>> get_use_broadcast_command(Connection& conn, const std::string& profile_uuid) {
    return query_first_row(
        conn, "SELECT use_broadcast_command FROM arkapi_settings WHERE profile_uuid = ?1",
        [](const Statement& st) { return st.get_bool(0); }, profile_uuid);
}

}  // namespace vam::database
