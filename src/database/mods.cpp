#include "database/mods.hpp"

namespace vam::database {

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

}  // namespace vam::database
