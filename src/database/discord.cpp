#include "database/discord.hpp"

#include <algorithm>
#include <iterator>

namespace vam::database {

namespace {

// The ten columns of the first layout; later ones are added by migration.
constexpr const char* kFirstColumns = R"(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    enabled BOOLEAN NOT NULL DEFAULT 0,
    bot_token TEXT,
    channel_id TEXT,
    allowed_role_id TEXT,
    use_slash_commands BOOLEAN NOT NULL DEFAULT 1,
    panel_message_id TEXT,
    panel_update_interval_secs INTEGER NOT NULL DEFAULT 30,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')))";

// Name and definition of every column added after the first layout, in order.
constexpr std::pair<const char*, const char*> kAddedColumns[] = {
    {"allowed_role_id", "allowed_role_id TEXT"},
    {"use_slash_commands", "use_slash_commands BOOLEAN NOT NULL DEFAULT 1"},
    {"panel_message_id", "panel_message_id TEXT"},
    {"panel_update_interval_secs", "panel_update_interval_secs INTEGER NOT NULL DEFAULT 30"},
    {"panel_nickname", "panel_nickname TEXT"},
    {"sticky_panel", "sticky_panel BOOLEAN NOT NULL DEFAULT 0"},
    {"show_eos_status", "show_eos_status BOOLEAN NOT NULL DEFAULT 1"},
    {"panel_mode", "panel_mode TEXT NOT NULL DEFAULT 'channel'"},
    {"forum_thread_id", "forum_thread_id TEXT"},
    {"show_uptime", "show_uptime BOOLEAN NOT NULL DEFAULT 0"},
    {"show_player_count", "show_player_count BOOLEAN NOT NULL DEFAULT 1"},
    {"show_server_version", "show_server_version BOOLEAN NOT NULL DEFAULT 0"},
};

// Columns of the current layout in table order.
constexpr const char* kAllColumns =
    "id, enabled, bot_token, channel_id, allowed_role_id, use_slash_commands, panel_message_id, "
    "panel_update_interval_secs, created_at, updated_at, panel_nickname, sticky_panel, show_eos_status, "
    "panel_mode, forum_thread_id, show_uptime, show_player_count, show_server_version";

std::string current_layout(const char* create_prefix) {
    std::string sql = std::string(create_prefix) + " discord_settings (" + kFirstColumns;
    for (std::size_t i = 4; i < std::size(kAddedColumns); ++i)
        sql += ",\n    " + std::string(kAddedColumns[i].second);
    return sql + "\n)";
}

// One transaction, so a failure part-way leaves the legacy table as it was.
Status rebuild_without_guild_id(Connection& conn) {
    VAM_TRY(Transaction tx, Transaction::begin(conn));
    VAM_TRY_VOID(conn.execute_batch("ALTER TABLE discord_settings RENAME TO discord_settings_old"));
    VAM_TRY_VOID(conn.execute_batch(current_layout("CREATE TABLE")));
    VAM_TRY_VOID(conn.execute_batch("INSERT INTO discord_settings (" + std::string(kAllColumns) +
                                    ") SELECT " + kAllColumns + " FROM discord_settings_old"));
    VAM_TRY_VOID(conn.execute_batch("DROP TABLE discord_settings_old"));
    return tx.commit();
}

}  // namespace

const std::vector<DiscordButtonSeed>& default_discord_buttons() {
    static const std::vector<DiscordButtonSeed> seeds = {
        {"bulk_start", "Bulk Start"},
        {"bulk_stop_safe", "Bulk Stop (Safe)"},
        {"bulk_stop_graceful", "Bulk Stop (Graceful)"},
        {"bulk_kill", "Bulk Kill"},
        {"bulk_verify_update", "Bulk Verify/Update (Offline)"},
        {"profile_select", "Server Selection Dropdown"},
    };
    return seeds;
}

Status init_discord_settings_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch("CREATE TABLE IF NOT EXISTS discord_settings (" +
                                    std::string(kFirstColumns) + "\n)"));
    for (const auto& [name, definition] : kAddedColumns) try_add_column(conn, "discord_settings", definition);
    VAM_TRY(auto columns, table_columns(conn, "discord_settings"));
    if (std::find(columns.begin(), columns.end(), "guild_id") != columns.end())
        VAM_TRY_VOID(rebuild_without_guild_id(conn));
    VAM_TRY(Statement count, conn.prepare("SELECT COUNT(*) FROM discord_settings"));
    VAM_TRY_VOID(count.step_row());
    VAM_TRY(std::int64_t rows, count.get_i64(0));
    if (rows == 0) {
        VAM_TRY_VOID(conn.execute_batch(
            "INSERT INTO discord_settings (enabled, bot_token, channel_id, allowed_role_id, "
            "use_slash_commands, "
            "panel_message_id, panel_update_interval_secs) VALUES (0, NULL, NULL, NULL, 1, NULL, 30)"));
    }
    return conn.execute_batch(R"(CREATE TRIGGER IF NOT EXISTS update_discord_settings_timestamp
AFTER UPDATE ON discord_settings
BEGIN
    UPDATE discord_settings SET updated_at = datetime('now') WHERE id = NEW.id;
END)");
}

Status init_discord_button_permissions_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS discord_button_permissions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    button_id TEXT NOT NULL UNIQUE,
    label TEXT NOT NULL,
    enabled BOOLEAN NOT NULL DEFAULT 1,
    allowed_role_ids TEXT,
    allowed_user_ids TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
))"));
    VAM_TRY(Statement seed,
            conn.prepare("INSERT OR IGNORE INTO discord_button_permissions (button_id, label, "
                         "enabled) VALUES (?1, ?2, 1)"));
    VAM_TRY(Statement present, conn.prepare("SELECT 1 FROM discord_button_permissions WHERE button_id = ?1"));
    for (const auto& b : default_discord_buttons()) {
        present.bind_all(b.button_id);
        VAM_TRY(bool kept, yields_row(present));
        if (kept) continue;  // an ignored insert would still move the id counter (see yields_row)
        seed.reset();
        seed.bind_all(b.button_id, b.label);
        VAM_TRY_VOID(seed.run());
    }
    return conn.execute_batch(R"(CREATE TRIGGER IF NOT EXISTS update_discord_button_permissions_timestamp
AFTER UPDATE ON discord_button_permissions
BEGIN
    UPDATE discord_button_permissions SET updated_at = datetime('now') WHERE id = NEW.id;
END)");
}

}  // namespace vam::database
