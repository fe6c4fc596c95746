#pragma once
// The one row (id 1) of backup settings: server backups and player profile backups. The table
// step of start-up, the whole-row record with its merging writer, and single-column accessors.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/backup_settings.hpp"

namespace vam::database {

using vam::BackupSettings;

// A partial update: an absent field keeps the stored value.
struct BackupSettingsUpdate {
    std::optional<std::string> backups_directory;
    std::optional<bool> automated_backups_enabled;
    std::optional<std::uint64_t> automated_backups_interval_minutes;
    std::optional<bool> backup_cleanup_enabled;
    std::optional<std::uint32_t> backup_cleanup_retention_days;
    std::optional<std::vector<std::string>> excluded_profile_uuids;
};

// ---- Table step of start-up: create, add the later columns, insert the row, copy the older
// `settings` keys into the row while it is untouched.
Status init_backup_settings_table(Connection& conn);
Status add_backup_settings_column(Connection& conn, std::string_view column, std::string_view definition);
Result<std::int64_t> count_backup_settings_row(Connection& conn);
// The value of a `settings` key; '' when it is absent or cannot be read.
std::string read_setting_value(Connection& conn, std::string_view key);

// ---- The whole row.
// Failures: "Failed to prepare query: " or "Failed to get backup settings: " and the database error.
Result<BackupSettings> read_backup_settings(Connection& conn);
// Merges and writes the six columns of the update, then reads the row back.
Result<BackupSettings> update_backup_settings(Connection& conn, const BackupSettingsUpdate& update);

Result<std::string> read_backups_directory(Connection& conn);
// The automated backups' switch and exclusions alone, with the whole row's failure texts.
struct AutomatedBackupSelection {
    bool enabled = false;
    std::vector<std::string> excluded_profile_uuids;
};
Result<AutomatedBackupSelection> read_automated_backup_selection(Connection& conn);
Result<std::vector<std::string>> read_excluded_profile_uuids(Connection& conn);
Result<std::string> read_automated_backups_schedule_type(Connection& conn);
Result<std::string> read_automated_backups_schedule_value(Connection& conn);
Result<std::vector<std::string>> read_player_profile_excluded_uuids(Connection& conn);
// Exact, case-sensitive match against the player profile exclusion list.
Result<bool> is_profile_excluded_from_player_backups(Connection& conn, const std::string& profile_uuid);

Status write_excluded_profile_uuids(Connection& conn, const std::vector<std::string>& uuids);
Status write_automated_backups_enabled(Connection& conn, bool enabled);
Status write_automated_backups_interval(Connection& conn, std::uint64_t minutes);
Status write_automated_backups_schedule(Connection& conn, const std::string& type, const std::string& value);
// Failures: "Failed to serialize excluded profiles: " or "Failed to update excluded profiles: ".
Status write_player_profile_excluded_uuids(Connection& conn, const std::vector<std::string>& uuids);

// ---- Single columns of row 1; a missing row is the database layer's no-rows error.
Result<bool> read_backup_save_games(Connection& conn);
Result<bool> read_backup_saved_arks(Connection& conn);
Result<bool> read_backup_config_files(Connection& conn);
Result<bool> read_compression_enabled(Connection& conn);
Result<bool> read_player_profile_backups_enabled(Connection& conn);
Result<bool> read_player_profile_backup_on_connect(Connection& conn);
Result<bool> read_player_profile_backup_on_disconnect(Connection& conn);
// A negative stored value is an out-of-range error.
Result<std::uint64_t> read_player_profile_backup_interval(Connection& conn);

// Reads one column of row 1 ("SELECT <column> FROM backup_settings WHERE id = 1"); the column
// names are the program's own.
Result<bool> read_backup_settings_flag(Connection& conn, std::string_view column);
// Writes one column of row 1 with the value bound as ?1; the number of changed rows is returned.
template <class V>
Result<int> write_backup_settings_column(Connection& conn, std::string_view column, const V& value) {
    return conn.execute("UPDATE backup_settings SET " + std::string(column) + " = ?1 WHERE id = 1", value);
}

}  // namespace vam::database
