#include "database/discord.hpp"

#include <algorithm>
#include <iterator>

#include "database/change_stamps.hpp"
#include "database/rows.hpp"
#include "database/secret_store.hpp"
#include "model/error_text.hpp"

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
constexpr std::pair<const char*, const char*> kDiscordAddedColumns[] = {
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
    for (std::size_t i = 4; i < std::size(kDiscordAddedColumns); ++i)
        sql += ",\n    " + std::string(kDiscordAddedColumns[i].second);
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

// The settings row's columns in the record's order.
constexpr const char* kDiscordSettingsColumns =
    "id, enabled, bot_token, channel_id, allowed_role_id, use_slash_commands, panel_message_id, "
    "panel_update_interval_secs, panel_nickname, sticky_panel, show_eos_status, panel_mode, "
    "forum_thread_id, show_uptime, show_player_count, show_server_version, created_at, updated_at";
constexpr const char* kSettingsRow = "(SELECT id FROM discord_settings ORDER BY id LIMIT 1)";

// A panel column that is NULL or of another type reads as its default instead of failing the row.
template <class T>
T or_default(Result<T> value, T fallback) {
    return value.ok() ? std::move(value).value() : std::move(fallback);
}

Result<DiscordSettings> read_discord_settings_row(const Connection& conn, const Statement& st) {
    DiscordSettings s;
    VAM_TRY(s.id, st.get_i64(0));
    VAM_TRY(s.enabled, st.get_bool(1));
    VAM_TRY(s.bot_token, st.get_opt_text(2));
    VAM_TRY(s.channel_id, st.get_opt_text(3));
    VAM_TRY(s.allowed_role_id, st.get_opt_text(4));
    VAM_TRY(s.use_slash_commands, st.get_bool(5));
    VAM_TRY(s.panel_message_id, st.get_opt_text(6));
    s.panel_update_interval_secs = or_default<std::int64_t>(st.get_i64(7), 30);
    VAM_TRY(s.panel_nickname, st.get_opt_text(8));
    s.sticky_panel = or_default(st.get_bool(9), false);
    s.show_eos_status = or_default(st.get_bool(10), true);
    // NULL, or a name of no mode of ours, is the channel.
    s.panel_mode =
        enum_from_name<PanelMode>(or_default<std::string>(st.get_text(11), "")).value_or(PanelMode::Channel);
    VAM_TRY(s.forum_thread_id, st.get_opt_text(12));
    s.show_uptime = or_default(st.get_bool(13), false);
    s.show_player_count = or_default(st.get_bool(14), true);
    s.show_server_version = or_default(st.get_bool(15), false);
    VAM_TRY(s.created_at, st.get_text(16));
    VAM_TRY(s.updated_at, st.get_text(17));
    VAM_TRY(s.bot_token, open_secret(conn, s.bot_token));
    return s;
}

Result<DiscordButtonPermission> next_button_permission_row(const Statement& st) {
    DiscordButtonPermission p;
    VAM_TRY(p.id, st.get_i64(0));
    VAM_TRY(p.button_id, st.get_text(1));
    VAM_TRY(p.label, st.get_text(2));
    VAM_TRY(p.enabled, st.get_bool(3));
    VAM_TRY(p.allowed_role_ids, st.get_opt_text(4));
    VAM_TRY(p.allowed_user_ids, st.get_opt_text(5));
    VAM_TRY(p.created_at, st.get_text(6));
    VAM_TRY(p.updated_at, st.get_text(7));
    return p;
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
    for (const auto& [name, definition] : kDiscordAddedColumns)
        try_add_column(conn, "discord_settings", definition);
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
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TRIGGER IF NOT EXISTS update_discord_settings_timestamp
AFTER UPDATE ON discord_settings
BEGIN
    UPDATE discord_settings SET updated_at = datetime('now') WHERE id = NEW.id;
END)"));
    // The permission gate keeps the role list between clicks under this stamp.
    return init_change_stamp(conn, "discord_settings");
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
    VAM_TRY_VOID(
        conn.execute_batch(R"(CREATE TRIGGER IF NOT EXISTS update_discord_button_permissions_timestamp
AFTER UPDATE ON discord_button_permissions
BEGIN
    UPDATE discord_button_permissions SET updated_at = datetime('now') WHERE id = NEW.id;
END)"));
    return init_change_stamp(conn, "discord_button_permissions");
}

Result<DiscordSettings> load_discord_settings(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare(std::string("SELECT ") + kDiscordSettingsColumns +
                                       " FROM discord_settings ORDER BY id LIMIT 1"));
    VAM_TRY_VOID(st.step_row());
    return read_discord_settings_row(conn, st);
}

Result<std::optional<std::string>> load_discord_allowed_role_id(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare("SELECT allowed_role_id FROM discord_settings ORDER BY id LIMIT 1"));
    VAM_TRY_VOID(st.step_row());
    return st.get_opt_text(0);
}

Status update_discord_settings(Connection& conn, const UpdateDiscordSettingsRequest& r) {
    VAM_TRY(auto token, seal_secret(conn, r.bot_token));
    VAM_TRY_VOID(conn.execute(
        std::string("UPDATE discord_settings SET enabled = ?1, bot_token = ?2, channel_id = ?3, "
                    "allowed_role_id = ?4, use_slash_commands = ?5, panel_update_interval_secs = ?6, "
                    "panel_nickname = ?7, sticky_panel = ?8, show_eos_status = ?9, panel_mode = ?10, "
                    "forum_thread_id = ?11, show_uptime = ?12, show_player_count = ?13, "
                    "show_server_version = ?14 WHERE id = ") +
            kSettingsRow,
        r.enabled, token, r.channel_id, r.allowed_role_id, r.use_slash_commands, r.panel_update_interval_secs,
        r.panel_nickname, r.sticky_panel, r.show_eos_status, enum_name(r.panel_mode), r.forum_thread_id,
        r.show_uptime, r.show_player_count, r.show_server_version));
    return {};
}

Status store_panel_message_id(Connection& conn, const std::optional<std::string>& message_id) {
    VAM_TRY_VOID(conn.execute(
        std::string("UPDATE discord_settings SET panel_message_id = ?1 WHERE id = ") + kSettingsRow,
        message_id));
    return {};
}

Result<std::vector<DiscordButtonPermission>> list_discord_button_permissions(Connection& conn) {
    return query_rows(conn,
                      "SELECT id, button_id, label, enabled, allowed_role_ids, allowed_user_ids, "
                      "created_at, updated_at FROM discord_button_permissions ORDER BY id",
                      next_button_permission_row);
}

Result<std::optional<DiscordButtonPermission>> find_discord_button_permission(Connection& conn,
                                                                              std::string_view button_id) {
    return query_first_row(conn,
                           "SELECT id, button_id, label, enabled, allowed_role_ids, allowed_user_ids, "
                           "created_at, updated_at FROM discord_button_permissions WHERE button_id = ?1",
                           next_button_permission_row, button_id);
}

Status update_discord_button_permission(Connection& conn, const UpdateButtonPermissionRequest& r) {
    VAM_TRY_VOID(
        conn.execute("UPDATE discord_button_permissions SET enabled = ?1, allowed_role_ids = ?2, "
                     "allowed_user_ids = ?3 WHERE button_id = ?4",
                     r.enabled, r.allowed_role_ids, r.allowed_user_ids, r.button_id));
    return {};
}

std::optional<std::uint64_t> next_allowed_role_id(DiscordIdListReader& reader) {
    while (!reader.done) {
        const std::size_t comma = reader.rest.find(',');
        const std::string_view piece = reader.rest.substr(0, comma);
        if (comma == std::string_view::npos) {
            reader.done = true;
            reader.rest = {};
        } else {
            reader.rest.remove_prefix(comma + 1);
        }
        if (auto id = parse_discord_id(trim_whitespace(piece))) return id;
    }
    return std::nullopt;
}

std::vector<std::uint64_t> read_discord_id_list(const std::optional<std::string>& text) {
    std::vector<std::uint64_t> ids;
    if (!text) return ids;
    DiscordIdListReader reader(*text);
    while (auto id = next_allowed_role_id(reader)) ids.push_back(*id);
    return ids;
}

}  // namespace vam::database
