#include "database/alerts.hpp"

namespace vam::database {

const std::vector<AlertMessageSeed>& default_alert_messages() {
    static const std::vector<AlertMessageSeed> seeds = {
        {"server_starting", "\U0001F680 Server Starting",
         "Your ARK server '{server_name}' is starting up..."},
        {"server_online", "\u2705 Server Online",
         "Your ARK server '{server_name}' is now online and ready for players!"},
        {"server_stopping", "\u23F9\uFE0F Server Stopping",
         "Your ARK server '{server_name}' is shutting down...\n\n{reason}"},
        {"server_offline", "\u274C Server Offline", "Your ARK server '{server_name}' is now offline."},
        {"server_updating", "\U0001F504 Server Updating",
         "Your ARK server '{server_name}' is updating. {game_update} {mod_update}"},
        {"shutdown_cancelled", "\U0001F504 Shutdown Cancelled",
         "The shutdown of ARK server '{server_name}' has been cancelled and the server remains "
         "online.\n\n{reason}"},
        {"server_checking_updates", "\U0001F50D Checking for Updates",
         "Your ARK server '{server_name}' is checking for available updates {update_context}..."},
    };
    return seeds;
}

Status init_alert_tables(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch("PRAGMA foreign_keys = ON"));
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS alert_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    discord_webhook_url TEXT,
    ifttt_webhook_key TEXT,
    ifttt_event_name TEXT,
    make_webhook_url TEXT,
    enabled BOOLEAN NOT NULL DEFAULT 1,
    server_prefix TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(profile_uuid),
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))"));
    // Older tables lack these; on a current table the duplicate-column failure is expected.
    try_add_column(conn, "alert_settings", "server_prefix TEXT");
    try_add_column(conn, "alert_settings", "make_webhook_url TEXT");

    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS alert_messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    alert_type TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL,
    message TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
))"));
    VAM_TRY(Statement present, conn.prepare("SELECT 1 FROM alert_messages WHERE alert_type = ?1"));
    VAM_TRY(Statement seed, conn.prepare("INSERT OR IGNORE INTO alert_messages (alert_type, title, message) "
                                         "VALUES (?1, ?2, ?3)"));
    for (const auto& m : default_alert_messages()) {
        present.bind_all(m.alert_type);
        VAM_TRY(bool kept, yields_row(present));
        if (kept) continue;  // an ignored insert would still move the id counter (see yields_row)
        seed.reset();
        seed.bind_all(m.alert_type, m.title, m.message);
        VAM_TRY_VOID(seed.run());
    }

    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS discord_appearance_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    custom_appearance_enabled BOOLEAN NOT NULL DEFAULT 0,
    format_mode TEXT NOT NULL DEFAULT 'embed',
    embed_color TEXT,
    embed_author_name TEXT,
    embed_author_url TEXT,
    embed_author_icon_url TEXT,
    embed_thumbnail_url TEXT,
    embed_image_url TEXT,
    embed_footer_text TEXT DEFAULT 'Kestrav''s ARK: Reridore Ascended Server Manager',
    embed_footer_icon_url TEXT,
    embed_include_timestamp BOOLEAN NOT NULL DEFAULT 1,
    embed_fields TEXT,
    plain_text_template TEXT,
    webhook_username TEXT,
    webhook_avatar_url TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
))"));
    for (const char* definition : {
             "embed_settings TEXT",
             "plain_text_settings TEXT",
             "placeholder_game_update_active TEXT DEFAULT 'Game update in progress.'",
             "placeholder_game_update_none TEXT DEFAULT 'No game update.'",
             "placeholder_mod_update_active TEXT DEFAULT 'Mods may also be updating.'",
             "placeholder_mod_update_none TEXT DEFAULT 'No mod updates.'",
             "placeholder_mod_update_list_prefix TEXT DEFAULT 'Mods updating:'",
             "placeholder_reason_label TEXT DEFAULT 'Reason: '",
             "placeholder_update_context_startup TEXT DEFAULT 'before starting'",
             "placeholder_update_context_shutdown TEXT DEFAULT 'after shutdown'",
         })
        try_add_column(conn, "discord_appearance_settings", definition);
    return conn.execute_batch(
        "INSERT OR IGNORE INTO discord_appearance_settings (id, embed_footer_text, embed_include_timestamp) "
        "VALUES (1, 'Kestrav''s ARK: Reridore Ascended Server Manager', 1)");
}

}  // namespace vam::database
