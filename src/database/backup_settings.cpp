#include "database/backup_settings.hpp"

#include <algorithm>
#include <limits>

#include "database/numbers.hpp"
#include "logging/log.hpp"

namespace vam::database {

namespace {

constexpr const char* kBackupSettingsLog = "database::backup_settings";

// The columns of the record, in its field order.
constexpr const char* kSelectRow =
    "SELECT id, backups_directory, automated_backups_enabled, automated_backups_interval_minutes, "
    "backup_cleanup_enabled, backup_cleanup_retention_days, backup_cleanup_max_backup_count_enabled, "
    "backup_cleanup_max_backup_count, excluded_profile_uuids, compression_enabled, "
    "automated_backups_schedule_type, automated_backups_schedule_value, player_profile_backups_enabled, "
    "player_profile_backup_on_connect, player_profile_backup_on_disconnect, player_profile_backup_periodic, "
    "player_profile_backup_interval_minutes, player_profile_retention_days, "
    "player_profile_max_backups_per_player, player_profile_excluded_profile_uuids, "
    "player_profile_cleanup_enabled, backup_config_files, backup_saved_arks, backup_save_games "
    "FROM backup_settings WHERE id = 1";

// Columns that only a later version added, with their definitions, in the order they are added.
constexpr std::pair<const char*, const char*> kAddedColumns[] = {
    {"backup_cleanup_max_backup_count_enabled",
     "backup_cleanup_max_backup_count_enabled INTEGER NOT NULL DEFAULT 0"},
    {"backup_cleanup_max_backup_count", "backup_cleanup_max_backup_count INTEGER NOT NULL DEFAULT 50"},
    {"compression_enabled", "compression_enabled INTEGER NOT NULL DEFAULT 0"},
    {"player_profile_backups_enabled", "player_profile_backups_enabled INTEGER NOT NULL DEFAULT 0"},
    {"player_profile_backup_on_connect", "player_profile_backup_on_connect INTEGER NOT NULL DEFAULT 1"},
    {"player_profile_backup_on_disconnect", "player_profile_backup_on_disconnect INTEGER NOT NULL DEFAULT 1"},
    {"player_profile_backup_periodic", "player_profile_backup_periodic INTEGER NOT NULL DEFAULT 0"},
    {"player_profile_backup_interval_minutes",
     "player_profile_backup_interval_minutes INTEGER NOT NULL DEFAULT 30"},
    {"player_profile_retention_days", "player_profile_retention_days INTEGER NOT NULL DEFAULT 7"},
    {"player_profile_max_backups_per_player",
     "player_profile_max_backups_per_player INTEGER NOT NULL DEFAULT 50"},
    {"player_profile_excluded_profile_uuids",
     "player_profile_excluded_profile_uuids TEXT NOT NULL DEFAULT '[]'"},
    {"player_profile_cleanup_enabled", "player_profile_cleanup_enabled INTEGER NOT NULL DEFAULT 1"},
    {"automated_backups_schedule_type", "automated_backups_schedule_type TEXT NOT NULL DEFAULT 'interval'"},
    {"automated_backups_schedule_value", "automated_backups_schedule_value TEXT NOT NULL DEFAULT '{}'"},
    {"backup_config_files", "backup_config_files INTEGER NOT NULL DEFAULT 1"},
    {"backup_saved_arks", "backup_saved_arks INTEGER NOT NULL DEFAULT 1"},
    {"backup_save_games", "backup_save_games INTEGER NOT NULL DEFAULT 0"},
};

// A count or number of days: any value that fits in 32 bits, signed or unsigned, taken as the
// unsigned number with the same low 32 bits.
Result<std::uint32_t> get_u32_bits(const Statement& st, int i) {
    VAM_TRY(std::int64_t v, st.get_i64(i));
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::uint32_t>::max())
        return err("Integer " + std::to_string(v) + " out of range at index " + std::to_string(i));
    return static_cast<std::uint32_t>(v);
}

Result<std::uint64_t> get_u64_bits(const Statement& st, int i) {
    VAM_TRY(std::int64_t v, st.get_i64(i));
    return static_cast<std::uint64_t>(v);
}

// A list column: text that is not a JSON array of strings reads as empty; a non-text value is an error.
Result<std::vector<std::string>> get_uuid_list(const Statement& st, int i) {
    VAM_TRY(std::string text, st.get_text(i));
    auto list = json_parse_vec_string(text);
    if (!list.ok()) return std::vector<std::string>{};
    return std::move(list).value();
}

Result<BackupSettings> read_row(const Statement& st) {
    BackupSettings s;
    VAM_TRY(s.id, st.get_i32(0));
    VAM_TRY(s.backups_directory, st.get_text(1));
    VAM_TRY(s.automated_backups_enabled, st.get_bool(2));
    VAM_TRY(s.automated_backups_interval_minutes, get_u64_bits(st, 3));
    VAM_TRY(s.backup_cleanup_enabled, st.get_bool(4));
    VAM_TRY(s.backup_cleanup_retention_days, get_u32_bits(st, 5));
    VAM_TRY(s.backup_cleanup_max_backup_count_enabled, st.get_bool(6));
    VAM_TRY(s.backup_cleanup_max_backup_count, get_u32_bits(st, 7));
    VAM_TRY(s.excluded_profile_uuids, get_uuid_list(st, 8));
    VAM_TRY(s.compression_enabled, st.get_bool(9));
    s.automated_backups_schedule_type = st.get_text(10).value_or("interval");
    s.automated_backups_schedule_value = st.get_text(11).value_or("{}");
    VAM_TRY(s.player_profile_backups_enabled, st.get_bool(12));
    VAM_TRY(s.player_profile_backup_on_connect, st.get_bool(13));
    VAM_TRY(s.player_profile_backup_on_disconnect, st.get_bool(14));
    VAM_TRY(s.player_profile_backup_periodic, st.get_bool(15));
    VAM_TRY(s.player_profile_backup_interval_minutes, get_u64_bits(st, 16));
    VAM_TRY(s.player_profile_retention_days, get_u32_bits(st, 17));
    VAM_TRY(s.player_profile_max_backups_per_player, get_u32_bits(st, 18));
    VAM_TRY(s.player_profile_excluded_profile_uuids, get_uuid_list(st, 19));
    VAM_TRY(s.player_profile_cleanup_enabled, st.get_bool(20));
    s.backup_config_files = st.get_bool(21).value_or(true);
    s.backup_saved_arks = st.get_bool(22).value_or(true);
    s.backup_save_games = st.get_bool(23).value_or(false);
    return s;
}

Result<std::string> uuid_list_text(const std::vector<std::string>& uuids) {
    // Writing a list of strings cannot fail; the error path stays for the contract's sake.
    try {
        return json_write(to_json(uuids));
    } catch (const std::exception& e) {
        return err(std::string("Failed to serialize excluded profiles: ") + e.what());
    }
}

// Reads one column of row 1 with the given reader.
template <class F>
auto read_column(Connection& conn, std::string_view column, F get)
    -> decltype(get(std::declval<Statement&>())) {
    VAM_TRY(Statement st,
            conn.prepare("SELECT " + std::string(column) + " FROM backup_settings WHERE id = 1"));
    VAM_TRY_VOID(st.step_row());
    return get(st);
}

// The older backup keys of `settings`, copied into the row while it still looks untouched.
Status copy_from_settings_table(Connection& conn) {
    VAM_TRY(Statement check,
            conn.prepare("SELECT backups_directory = '' AND automated_backups_enabled = 0 AND "
                         "automated_backups_interval_minutes = 60 FROM backup_settings WHERE id = 1"));
    VAM_TRY_VOID(check.step_row());
    VAM_TRY(bool untouched, check.get_bool(0));
    // Ends the read before the write below: a write begun inside a read that another connection has
    // written past fails at once with "database is locked" instead of waiting its turn. The write
    // tests the row again, since another connection (a command at start-up) may set it meanwhile.
    check.reset();
    if (!untouched) return {};
    VAM_LOG_INFO(kBackupSettingsLog,
                 "[BACKUP_SETTINGS] Starting migration from settings table to backup_settings table");
    const std::string directory = read_setting_value(conn, "backups_directory");
    const bool automated = read_setting_value(conn, "automated_backups_enabled") == "true";
    const std::uint64_t interval =
        parse_unsigned_decimal(read_setting_value(conn, "automated_backups_interval_minutes"),
                               std::numeric_limits<std::uint64_t>::max())
            .value.value_or(60);
    const bool cleanup = read_setting_value(conn, "backup_cleanup_enabled") == "true";
    const std::uint64_t retention =
        parse_unsigned_decimal(read_setting_value(conn, "backup_cleanup_retention_days"),
                               std::numeric_limits<std::uint32_t>::max())
            .value.value_or(30);
    VAM_TRY_VOID(
        conn.execute("UPDATE backup_settings SET backups_directory = ?1, automated_backups_enabled = ?2, "
                     "automated_backups_interval_minutes = ?3, backup_cleanup_enabled = ?4, "
                     "backup_cleanup_retention_days = ?5 WHERE id = 1 AND backups_directory = '' AND "
                     "automated_backups_enabled = 0 AND automated_backups_interval_minutes = 60",
                     directory, automated, interval, cleanup, retention));
    VAM_LOG_INFO(kBackupSettingsLog, "[BACKUP_SETTINGS] Migration completed successfully");
    VAM_LOG_INFO(kBackupSettingsLog,
                 "[BACKUP_SETTINGS] Old settings entries will remain in settings table for backward "
                 "compatibility");
    return {};
}

}  // namespace

// ---- Table step

Status add_backup_settings_column(Connection& conn, std::string_view column, std::string_view definition) {
    VAM_TRY(bool added, add_column_if_missing(conn, "backup_settings", column, definition));
    if (added) VAM_LOG_INFO(kBackupSettingsLog, "[BACKUP_SETTINGS] Added column: {}", column);
    return {};
}

Result<std::int64_t> count_backup_settings_row(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare("SELECT COUNT(*) FROM backup_settings WHERE id = 1"));
    VAM_TRY_VOID(st.step_row());
    return st.get_i64(0);
}

std::string read_setting_value(Connection& conn, std::string_view key) {
    auto st = conn.prepare("SELECT value FROM settings WHERE key = ?1");
    if (!st.ok()) return "";
    st->bind_all(key);
    if (!st->step().value_or(false)) return "";
    return st->get_text(0).value_or("");
}

Status init_backup_settings_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS backup_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    backups_directory TEXT NOT NULL DEFAULT '',
    automated_backups_enabled INTEGER NOT NULL DEFAULT 0,
    automated_backups_interval_minutes INTEGER NOT NULL DEFAULT 60,
    backup_cleanup_enabled INTEGER NOT NULL DEFAULT 0,
    backup_cleanup_retention_days INTEGER NOT NULL DEFAULT 30,
    excluded_profile_uuids TEXT NOT NULL DEFAULT '[]',
    compression_enabled INTEGER NOT NULL DEFAULT 0,
    player_profile_backups_enabled INTEGER NOT NULL DEFAULT 0,
    player_profile_backup_on_connect INTEGER NOT NULL DEFAULT 1,
    player_profile_backup_on_disconnect INTEGER NOT NULL DEFAULT 1,
    player_profile_backup_periodic INTEGER NOT NULL DEFAULT 0,
    player_profile_backup_interval_minutes INTEGER NOT NULL DEFAULT 30,
    player_profile_retention_days INTEGER NOT NULL DEFAULT 7,
    player_profile_max_backups_per_player INTEGER NOT NULL DEFAULT 50,
    player_profile_excluded_profile_uuids TEXT NOT NULL DEFAULT '[]',
    player_profile_cleanup_enabled INTEGER NOT NULL DEFAULT 1
))"));
    for (const auto& [column, definition] : kAddedColumns)
        VAM_TRY_VOID(add_backup_settings_column(conn, column, definition));
    VAM_TRY(std::int64_t rows, count_backup_settings_row(conn));
    if (rows == 0) {
        VAM_TRY_VOID(conn.execute_batch(
            "INSERT INTO backup_settings (id, backups_directory, automated_backups_enabled, "
            "automated_backups_interval_minutes, backup_cleanup_enabled, backup_cleanup_retention_days, "
            "backup_cleanup_max_backup_count_enabled, backup_cleanup_max_backup_count, "
            "excluded_profile_uuids, "
            "compression_enabled, player_profile_backups_enabled, player_profile_backup_on_connect, "
            "player_profile_backup_on_disconnect, player_profile_backup_periodic, "
            "player_profile_backup_interval_minutes, player_profile_retention_days, "
            "player_profile_max_backups_per_player, player_profile_excluded_profile_uuids, "
            "player_profile_cleanup_enabled) "
            "VALUES (1, '', 0, 60, 0, 30, 0, 50, '[]', 0, 0, 1, 1, 0, 30, 7, 50, '[]', 1)"));
    }
    return copy_from_settings_table(conn);
}

// ---- The whole row

Result<BackupSettings> read_backup_settings(Connection& conn) {
    auto st = conn.prepare(kSelectRow);
    if (!st.ok()) return err("Failed to prepare query: " + st.error());
    auto row = st->step_row();
    if (!row.ok()) return err("Failed to get backup settings: " + row.error());
    auto s = read_row(*st);
    if (!s.ok()) return err("Failed to get backup settings: " + s.error());
    return s;
}

Result<BackupSettings> update_backup_settings(Connection& conn, const BackupSettingsUpdate& update) {
    VAM_TRY(BackupSettings s, read_backup_settings(conn));
    if (update.backups_directory) s.backups_directory = *update.backups_directory;
    if (update.automated_backups_enabled) s.automated_backups_enabled = *update.automated_backups_enabled;
    if (update.automated_backups_interval_minutes)
        s.automated_backups_interval_minutes = *update.automated_backups_interval_minutes;
    if (update.backup_cleanup_enabled) s.backup_cleanup_enabled = *update.backup_cleanup_enabled;
    if (update.backup_cleanup_retention_days)
        s.backup_cleanup_retention_days = *update.backup_cleanup_retention_days;
    if (update.excluded_profile_uuids) s.excluded_profile_uuids = *update.excluded_profile_uuids;
    VAM_TRY(std::string excluded, uuid_list_text(s.excluded_profile_uuids));
    auto r = conn.execute(
        "UPDATE backup_settings SET backups_directory = ?1, automated_backups_enabled = ?2, "
        "automated_backups_interval_minutes = ?3, backup_cleanup_enabled = ?4, "
        "backup_cleanup_retention_days = ?5, excluded_profile_uuids = ?6 WHERE id = 1",
        s.backups_directory, s.automated_backups_enabled, s.automated_backups_interval_minutes,
        s.backup_cleanup_enabled, s.backup_cleanup_retention_days, excluded);
    if (!r.ok()) return err("Failed to update backup settings: " + r.error());
    return read_backup_settings(conn);
}

Result<std::string> read_backups_directory(Connection& conn) {
    VAM_TRY(BackupSettings s, read_backup_settings(conn));
    return std::move(s.backups_directory);
}

Result<AutomatedBackupSelection> read_automated_backup_selection(Connection& conn) {
    auto st = conn.prepare(
        "SELECT automated_backups_enabled, excluded_profile_uuids FROM backup_settings WHERE id = 1");
    if (!st.ok()) return err("Failed to prepare query: " + st.error());
    auto row = st->step_row();
    if (!row.ok()) return err("Failed to get backup settings: " + row.error());
    AutomatedBackupSelection out;
    auto enabled = st->get_bool(0);
    if (!enabled.ok()) return err("Failed to get backup settings: " + enabled.error());
    out.enabled = *enabled;
    auto excluded = get_uuid_list(*st, 1);
    if (!excluded.ok()) return err("Failed to get backup settings: " + excluded.error());
    out.excluded_profile_uuids = std::move(excluded).value();
    return out;
}

Result<std::vector<std::string>> read_excluded_profile_uuids(Connection& conn) {
    VAM_TRY(BackupSettings s, read_backup_settings(conn));
    return std::move(s.excluded_profile_uuids);
}

Result<std::string> read_automated_backups_schedule_type(Connection& conn) {
    VAM_TRY(BackupSettings s, read_backup_settings(conn));
    return std::move(s.automated_backups_schedule_type);
}

Result<std::string> read_automated_backups_schedule_value(Connection& conn) {
    VAM_TRY(BackupSettings s, read_backup_settings(conn));
    return std::move(s.automated_backups_schedule_value);
}

Result<std::vector<std::string>> read_player_profile_excluded_uuids(Connection& conn) {
    VAM_TRY(BackupSettings s, read_backup_settings(conn));
    return std::move(s.player_profile_excluded_profile_uuids);
}

Result<bool> is_profile_excluded_from_player_backups(Connection& conn, const std::string& profile_uuid) {
    VAM_TRY(auto uuids, read_player_profile_excluded_uuids(conn));
    return std::find(uuids.begin(), uuids.end(), profile_uuid) != uuids.end();
}

Status write_excluded_profile_uuids(Connection& conn, const std::vector<std::string>& uuids) {
    BackupSettingsUpdate u;
    u.excluded_profile_uuids = uuids;
    VAM_TRY_VOID(update_backup_settings(conn, u));
    return {};
}

Status write_automated_backups_enabled(Connection& conn, bool enabled) {
    BackupSettingsUpdate u;
    u.automated_backups_enabled = enabled;
    VAM_TRY_VOID(update_backup_settings(conn, u));
    return {};
}

Status write_automated_backups_interval(Connection& conn, std::uint64_t minutes) {
    BackupSettingsUpdate u;
    u.automated_backups_interval_minutes = minutes;
    VAM_TRY_VOID(update_backup_settings(conn, u));
    return {};
}

Status write_automated_backups_schedule(Connection& conn, const std::string& type, const std::string& value) {
    VAM_TRY_VOID(
        conn.execute("UPDATE backup_settings SET automated_backups_schedule_type = ?1, "
                     "automated_backups_schedule_value = ?2 WHERE id = 1",
                     type, value));
    return {};
}

Status write_player_profile_excluded_uuids(Connection& conn, const std::vector<std::string>& uuids) {
    VAM_TRY(std::string text, uuid_list_text(uuids));
    auto r = conn.execute(
        "UPDATE backup_settings SET player_profile_excluded_profile_uuids = ?1 WHERE id = 1", text);
    if (!r.ok()) return err("Failed to update excluded profiles: " + r.error());
    return {};
}

// ---- Single columns

Result<bool> read_backup_settings_flag(Connection& conn, std::string_view column) {
    return read_column(conn, column, [](Statement& st) { return st.get_bool(0); });
}

Result<bool> read_backup_save_games(Connection& conn) {
    return read_backup_settings_flag(conn, "backup_save_games");
}
Result<bool> read_backup_saved_arks(Connection& conn) {
    return read_backup_settings_flag(conn, "backup_saved_arks");
}
Result<bool> read_backup_config_files(Connection& conn) {
    return read_backup_settings_flag(conn, "backup_config_files");
}
Result<bool> read_compression_enabled(Connection& conn) {
    return read_backup_settings_flag(conn, "compression_enabled");
}
Result<bool> read_player_profile_backups_enabled(Connection& conn) {
    return read_backup_settings_flag(conn, "player_profile_backups_enabled");
}
Result<bool> read_player_profile_backup_on_connect(Connection& conn) {
    return read_backup_settings_flag(conn, "player_profile_backup_on_connect");
}
Result<bool> read_player_profile_backup_on_disconnect(Connection& conn) {
    return read_backup_settings_flag(conn, "player_profile_backup_on_disconnect");
}

Result<std::uint64_t> read_player_profile_backup_interval(Connection& conn) {
    return read_column(conn, "player_profile_backup_interval_minutes",
                       [](Statement& st) -> Result<std::uint64_t> {
                           VAM_TRY(std::int64_t v, st.get_i64(0));
                           if (v < 0) return err("Integer " + std::to_string(v) + " out of range at index 0");
                           return static_cast<std::uint64_t>(v);
                       });
}

}  // namespace vam::database
