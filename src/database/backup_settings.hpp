#pragma once
// The one row (id 1) of backup settings: server backups and player profile backups. The table
// step of start-up, the whole-row record with its merging writer, and single-column accessors.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/record.hpp"

namespace vam::database {

struct BackupSettings {
    std::int32_t id = 1;
    std::string backups_directory;
    bool automated_backups_enabled = false;
    std::uint64_t automated_backups_interval_minutes = 60;
    bool backup_cleanup_enabled = false;
    std::uint32_t backup_cleanup_retention_days = 30;
    bool backup_cleanup_max_backup_count_enabled = false;
    std::uint32_t backup_cleanup_max_backup_count = 50;
    std::vector<std::string> excluded_profile_uuids;
    bool compression_enabled = false;
    std::string automated_backups_schedule_type = "interval";
    std::string automated_backups_schedule_value = "{}";
    bool player_profile_backups_enabled = false;
    bool player_profile_backup_on_connect = true;
    bool player_profile_backup_on_disconnect = true;
    bool player_profile_backup_periodic = false;
    std::uint64_t player_profile_backup_interval_minutes = 30;
    std::uint32_t player_profile_retention_days = 7;
    std::uint32_t player_profile_max_backups_per_player = 50;
    std::vector<std::string> player_profile_excluded_profile_uuids;
    bool player_profile_cleanup_enabled = true;
    bool backup_config_files = true;
    bool backup_saved_arks = true;
    bool backup_save_games = false;

    bool operator==(const BackupSettings&) const = default;
};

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

VAM_RECORD(vam::database::BackupSettings, "BackupSettings",
           vam::field("id", &vam::database::BackupSettings::id),
           vam::field("backups_directory", &vam::database::BackupSettings::backups_directory),
           vam::field("automated_backups_enabled", &vam::database::BackupSettings::automated_backups_enabled),
           vam::field("automated_backups_interval_minutes",
                      &vam::database::BackupSettings::automated_backups_interval_minutes),
           vam::field("backup_cleanup_enabled", &vam::database::BackupSettings::backup_cleanup_enabled),
           vam::field("backup_cleanup_retention_days",
                      &vam::database::BackupSettings::backup_cleanup_retention_days),
           vam::field("backup_cleanup_max_backup_count_enabled",
                      &vam::database::BackupSettings::backup_cleanup_max_backup_count_enabled),
           vam::field("backup_cleanup_max_backup_count",
                      &vam::database::BackupSettings::backup_cleanup_max_backup_count),
           vam::field("excluded_profile_uuids", &vam::database::BackupSettings::excluded_profile_uuids),
           vam::field("compression_enabled", &vam::database::BackupSettings::compression_enabled),
           vam::field("automated_backups_schedule_type",
                      &vam::database::BackupSettings::automated_backups_schedule_type),
           vam::field("automated_backups_schedule_value",
                      &vam::database::BackupSettings::automated_backups_schedule_value),
           vam::field("player_profile_backups_enabled",
                      &vam::database::BackupSettings::player_profile_backups_enabled),
           vam::field("player_profile_backup_on_connect",
                      &vam::database::BackupSettings::player_profile_backup_on_connect),
           vam::field("player_profile_backup_on_disconnect",
                      &vam::database::BackupSettings::player_profile_backup_on_disconnect),
           vam::field("player_profile_backup_periodic",
                      &vam::database::BackupSettings::player_profile_backup_periodic),
           vam::field("player_profile_backup_interval_minutes",
                      &vam::database::BackupSettings::player_profile_backup_interval_minutes),
           vam::field("player_profile_retention_days",
                      &vam::database::BackupSettings::player_profile_retention_days),
           vam::field("player_profile_max_backups_per_player",
                      &vam::database::BackupSettings::player_profile_max_backups_per_player),
           vam::field("player_profile_excluded_profile_uuids",
                      &vam::database::BackupSettings::player_profile_excluded_profile_uuids),
           vam::field("player_profile_cleanup_enabled",
                      &vam::database::BackupSettings::player_profile_cleanup_enabled),
           vam::field("backup_config_files", &vam::database::BackupSettings::backup_config_files),
           vam::field("backup_saved_arks", &vam::database::BackupSettings::backup_saved_arks),
           vam::field("backup_save_games", &vam::database::BackupSettings::backup_save_games));
