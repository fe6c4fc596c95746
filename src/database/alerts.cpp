#include "database/alerts.hpp"

#include "database/rows.hpp"
#include "database/secret_store.hpp"

namespace vam::database {

namespace {

constexpr const char* kSettingsColumns =
    "id, profile_uuid, discord_webhook_url, ifttt_webhook_key, ifttt_event_name, make_webhook_url, enabled, "
    "server_prefix, created_at, updated_at";
constexpr const char* kMessageColumns = "id, alert_type, title, message, created_at, updated_at";
constexpr const char* kAppearanceColumns =
    "id, custom_appearance_enabled, format_mode, embed_settings, plain_text_settings, embed_color, "
    "embed_author_name, embed_author_url, embed_author_icon_url, embed_thumbnail_url, embed_image_url, "
    "embed_footer_text, embed_footer_icon_url, embed_include_timestamp, embed_fields, plain_text_template, "
    "webhook_username, webhook_avatar_url, placeholder_game_update_active, placeholder_game_update_none, "
    "placeholder_mod_update_active, placeholder_mod_update_none, placeholder_mod_update_list_prefix, "
    "placeholder_reason_label, placeholder_update_context_startup, placeholder_update_context_shutdown, "
    "created_at, updated_at";

// The webhook addresses and the IFTTT key come out opened: the pages and the senders need them clear.
Result<AlertSettings> read_settings_row(const Connection& conn, const Statement& st) {
    AlertSettings s;
    VAM_TRY(s.id, st.get_i64(0));
    VAM_TRY(s.profile_uuid, st.get_text(1));
    VAM_TRY(s.discord_webhook_url, st.get_opt_text(2));
    VAM_TRY(s.ifttt_webhook_key, st.get_opt_text(3));
    VAM_TRY(s.ifttt_event_name, st.get_opt_text(4));
    VAM_TRY(s.make_webhook_url, st.get_opt_text(5));
    VAM_TRY(s.enabled, st.get_bool(6));
    VAM_TRY(s.server_prefix, st.get_opt_text(7));
    VAM_TRY(s.created_at, st.get_text(8));
    VAM_TRY(s.updated_at, st.get_text(9));
    for (auto* secret : {&s.discord_webhook_url, &s.ifttt_webhook_key, &s.make_webhook_url}) {
        VAM_TRY(*secret, open_secret(conn, *secret));
    }
    return s;
}

struct SealedAlertSecrets {
    std::optional<std::string> discord_webhook_url;
    std::optional<std::string> ifttt_webhook_key;
    std::optional<std::string> make_webhook_url;
};

template <class Request>
Result<SealedAlertSecrets> seal_alert_secrets(const Connection& conn, const Request& r) {
    SealedAlertSecrets out;
    VAM_TRY(out.discord_webhook_url, seal_secret(conn, r.discord_webhook_url));
    VAM_TRY(out.ifttt_webhook_key, seal_secret(conn, r.ifttt_webhook_key));
    VAM_TRY(out.make_webhook_url, seal_secret(conn, r.make_webhook_url));
    return out;
}

Result<AlertMessage> read_message_row(const Statement& st) {
    AlertMessage m;
    VAM_TRY(m.id, st.get_i64(0));
    VAM_TRY(m.alert_type, st.get_text(1));
    VAM_TRY(m.title, st.get_text(2));
    VAM_TRY(m.message, st.get_text(3));
    VAM_TRY(m.created_at, st.get_text(4));
    VAM_TRY(m.updated_at, st.get_text(5));
    return m;
}

Result<AlertSettings> get_alert_settings_by_id(Connection& conn, std::int64_t id) {
    VAM_TRY(Statement st,
            conn.prepare(std::string("SELECT ") + kSettingsColumns + " FROM alert_settings WHERE id = ?1"));
    st.bind_all(id);
    VAM_TRY_VOID(st.step_row());
    return read_settings_row(conn, st);
}

}  // namespace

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

Result<AlertMessage> get_alert_message_by_id(Connection& conn, std::int64_t id) {
    VAM_TRY(Statement st,
            conn.prepare(std::string("SELECT ") + kMessageColumns + " FROM alert_messages WHERE id = ?1"));
    st.bind_all(id);
    VAM_TRY_VOID(st.step_row());
    return read_message_row(st);
}

Result<std::optional<AlertMessage>> get_alert_message_by_type(Connection& conn, std::string_view alert_type) {
    return query_first_row(
        conn, std::string("SELECT ") + kMessageColumns + " FROM alert_messages WHERE alert_type = ?1",
        read_message_row, alert_type);
}

Result<std::vector<AlertMessage>> list_alert_messages(Connection& conn) {
    return query_rows(conn,
                      std::string("SELECT ") + kMessageColumns + " FROM alert_messages ORDER BY alert_type",
                      read_message_row);
}

Result<std::optional<AlertSettings>> get_alert_settings(Connection& conn, std::string_view profile_uuid) {
    return query_first_row(
        conn, std::string("SELECT ") + kSettingsColumns + " FROM alert_settings WHERE profile_uuid = ?1",
        [&](const Statement& row) { return read_settings_row(conn, row); }, profile_uuid);
}

Result<DiscordAppearanceSettings> map_discord_appearance_row(const Statement& st) {
    DiscordAppearanceSettings a;
    int i = 0;
    VAM_TRY(a.id, st.get_i64(i++));
    VAM_TRY(a.custom_appearance_enabled, st.get_bool(i++));
    VAM_TRY(a.format_mode, st.get_text(i++));
    for (auto* field : {&a.embed_settings, &a.plain_text_settings, &a.embed_color, &a.embed_author_name,
                        &a.embed_author_url, &a.embed_author_icon_url, &a.embed_thumbnail_url,
                        &a.embed_image_url, &a.embed_footer_text, &a.embed_footer_icon_url}) {
        VAM_TRY(*field, st.get_opt_text(i++));
    }
    VAM_TRY(a.embed_include_timestamp, st.get_bool(i++));
    for (auto* field : {&a.embed_fields, &a.plain_text_template, &a.webhook_username, &a.webhook_avatar_url,
                        &a.placeholder_game_update_active, &a.placeholder_game_update_none,
                        &a.placeholder_mod_update_active, &a.placeholder_mod_update_none,
                        &a.placeholder_mod_update_list_prefix, &a.placeholder_reason_label,
                        &a.placeholder_update_context_startup, &a.placeholder_update_context_shutdown}) {
        VAM_TRY(*field, st.get_opt_text(i++));
    }
    VAM_TRY(a.created_at, st.get_text(i++));
    VAM_TRY(a.updated_at, st.get_text(i++));
    return a;
}

Result<DiscordAppearanceSettings> load_discord_appearance_settings(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare(std::string("SELECT ") + kAppearanceColumns +
                                       " FROM discord_appearance_settings WHERE id = 1"));
    VAM_TRY_VOID(st.step_row());
    return map_discord_appearance_row(st);
}

Result<std::optional<std::string>> profile_uuid_for_tracking_id(Connection& conn,
                                                                std::string_view tracking_id) {
    return query_first_row(
        conn, "SELECT uuid FROM profiles WHERE tracking_id = ?1",
        [](const Statement& st) { return st.get_text(0); }, tracking_id);
}

Result<AlertSettings> insert_alert_settings(Connection& conn, const CreateAlertSettingsRequest& r) {
    VAM_TRY(SealedAlertSecrets sealed, seal_alert_secrets(conn, r));
    VAM_TRY_VOID(
        conn.execute("INSERT INTO alert_settings (profile_uuid, discord_webhook_url, ifttt_webhook_key, "
                     "ifttt_event_name, make_webhook_url, enabled, server_prefix) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     r.profile_uuid, sealed.discord_webhook_url, sealed.ifttt_webhook_key, r.ifttt_event_name,
                     sealed.make_webhook_url, r.enabled, r.server_prefix));
    return get_alert_settings_by_id(conn, conn.last_insert_rowid());
}

Result<AlertSettings> update_alert_settings(Connection& conn, std::string_view profile_uuid,
                                            const UpdateAlertSettingsRequest& r) {
    VAM_TRY(SealedAlertSecrets sealed, seal_alert_secrets(conn, r));
    VAM_TRY_VOID(
        conn.execute("UPDATE alert_settings SET discord_webhook_url = ?1, ifttt_webhook_key = ?2, "
                     "ifttt_event_name = ?3, make_webhook_url = ?4, enabled = ?5, server_prefix = ?6, "
                     "updated_at = datetime('now') WHERE profile_uuid = ?7",
                     sealed.discord_webhook_url, sealed.ifttt_webhook_key, r.ifttt_event_name,
                     sealed.make_webhook_url, r.enabled, r.server_prefix, profile_uuid));
    VAM_TRY(auto row, get_alert_settings(conn, profile_uuid));
    if (!row) return err(kNoRows);
    return std::move(*row);
}

Status delete_alert_settings(Connection& conn, std::string_view profile_uuid) {
    VAM_TRY_VOID(conn.execute("DELETE FROM alert_settings WHERE profile_uuid = ?1", profile_uuid));
    return {};
}

Result<AlertMessage> replace_alert_message(Connection& conn, const CreateAlertMessageRequest& r) {
    VAM_TRY_VOID(
        conn.execute("INSERT OR REPLACE INTO alert_messages (alert_type, title, message) VALUES (?1, ?2, ?3)",
                     r.alert_type, r.title, r.message));
    return get_alert_message_by_id(conn, conn.last_insert_rowid());
}

Result<AlertMessage> update_alert_message(Connection& conn, std::int64_t id,
                                          const UpdateAlertMessageRequest& r) {
    VAM_TRY_VOID(conn.execute(
        "UPDATE alert_messages SET title = ?1, message = ?2, updated_at = datetime('now') WHERE id = ?3",
        r.title, r.message, id));
    return get_alert_message_by_id(conn, id);
}

Status delete_alert_message(Connection& conn, std::int64_t id) {
    VAM_TRY_VOID(conn.execute("DELETE FROM alert_messages WHERE id = ?1", id));
    return {};
}

Result<DiscordAppearanceSettings> update_discord_appearance_settings(
    Connection& conn, const UpdateDiscordAppearanceRequest& r) {
    VAM_TRY_VOID(conn.execute(
        "UPDATE discord_appearance_settings SET custom_appearance_enabled = ?1, format_mode = ?2, "
        "embed_settings = ?3, plain_text_settings = ?4, embed_color = ?5, embed_author_name = ?6, "
        "embed_author_url = ?7, embed_author_icon_url = ?8, embed_thumbnail_url = ?9, embed_image_url = ?10, "
        "embed_footer_text = ?11, embed_footer_icon_url = ?12, embed_include_timestamp = ?13, embed_fields = "
        "?14, "
        "plain_text_template = ?15, webhook_username = ?16, webhook_avatar_url = ?17, "
        "placeholder_game_update_active = ?18, placeholder_game_update_none = ?19, "
        "placeholder_mod_update_active = ?20, placeholder_mod_update_none = ?21, "
        "placeholder_mod_update_list_prefix = ?22, placeholder_reason_label = ?23, "
        "placeholder_update_context_startup = ?24, placeholder_update_context_shutdown = ?25, "
        "updated_at = datetime('now') WHERE id = 1",
        r.custom_appearance_enabled, r.format_mode, r.embed_settings, r.plain_text_settings, r.embed_color,
        r.embed_author_name, r.embed_author_url, r.embed_author_icon_url, r.embed_thumbnail_url,
        r.embed_image_url, r.embed_footer_text, r.embed_footer_icon_url, r.embed_include_timestamp,
        r.embed_fields, r.plain_text_template, r.webhook_username, r.webhook_avatar_url,
        r.placeholder_game_update_active, r.placeholder_game_update_none, r.placeholder_mod_update_active,
        r.placeholder_mod_update_none, r.placeholder_mod_update_list_prefix, r.placeholder_reason_label,
        r.placeholder_update_context_startup, r.placeholder_update_context_shutdown));
    return load_discord_appearance_settings(conn);
}

}  // namespace vam::database
