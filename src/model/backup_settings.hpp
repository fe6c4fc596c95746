#pragma once
// Backup settings: the stored row of server and player profile backups, the clean-up settings kept
// as keys, and the automated backups' settings and timing as their commands reply with them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

// The automated backups' schedule types. The settings keep the stored text as it is, since a type
// outside these still runs (every stored number of minutes).
enum class BackupScheduleType { Interval, Daily, Cron };

// The one row (id 1) of `backup_settings`.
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

struct LogCleanupSettings {
    bool enabled = false;
    std::uint32_t retention_days = 30;
    bool operator==(const LogCleanupSettings&) const = default;
};

struct BackupCleanupSettings {
    bool enabled = false;
    std::uint32_t retention_days = 30;
    bool max_backup_count_enabled = false;
    std::uint32_t max_backup_count = 50;
    bool operator==(const BackupCleanupSettings&) const = default;
};

struct AutomatedBackupSettings {
    bool enabled = false;
    std::string schedule_type;
    std::string schedule_value;
    std::uint64_t interval_minutes = 60;
    bool is_running = false;
    bool operator==(const AutomatedBackupSettings&) const = default;
};

struct BackupTimingStatus {
    bool is_running = false;
    bool enabled = false;
    std::string schedule_type;
    std::string schedule_value;
    std::uint64_t interval_minutes = 60;
    std::optional<std::uint64_t> next_backup_timestamp;
    std::optional<std::uint64_t> seconds_until_next;
    bool operator==(const BackupTimingStatus&) const = default;
};

}  // namespace vam

VAM_ENUM(vam::BackupScheduleType, "interval", "daily", "cron");
VAM_RECORD(vam::BackupSettings, "BackupSettings", VAM_FIELD(id), VAM_FIELD(backups_directory),
           VAM_FIELD(automated_backups_enabled), VAM_FIELD(automated_backups_interval_minutes),
           VAM_FIELD(backup_cleanup_enabled), VAM_FIELD(backup_cleanup_retention_days),
           VAM_FIELD(backup_cleanup_max_backup_count_enabled), VAM_FIELD(backup_cleanup_max_backup_count),
           VAM_FIELD(excluded_profile_uuids), VAM_FIELD(compression_enabled),
           VAM_FIELD(automated_backups_schedule_type), VAM_FIELD(automated_backups_schedule_value),
           VAM_FIELD(player_profile_backups_enabled), VAM_FIELD(player_profile_backup_on_connect),
           VAM_FIELD(player_profile_backup_on_disconnect), VAM_FIELD(player_profile_backup_periodic),
           VAM_FIELD(player_profile_backup_interval_minutes), VAM_FIELD(player_profile_retention_days),
           VAM_FIELD(player_profile_max_backups_per_player), VAM_FIELD(player_profile_excluded_profile_uuids),
           VAM_FIELD(player_profile_cleanup_enabled), VAM_FIELD(backup_config_files),
           VAM_FIELD(backup_saved_arks), VAM_FIELD(backup_save_games));
VAM_RECORD(vam::LogCleanupSettings, "LogCleanupSettings", VAM_FIELD(enabled), VAM_FIELD(retention_days));
VAM_RECORD(vam::BackupCleanupSettings, "BackupCleanupSettings", VAM_FIELD(enabled), VAM_FIELD(retention_days),
           VAM_FIELD(max_backup_count_enabled), VAM_FIELD(max_backup_count));
VAM_RECORD(vam::AutomatedBackupSettings, "AutomatedBackupSettings", VAM_FIELD(enabled),
           VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(interval_minutes),
           VAM_FIELD(is_running));
VAM_RECORD(vam::BackupTimingStatus, "BackupTimingStatus", VAM_FIELD(is_running), VAM_FIELD(enabled),
           VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(interval_minutes),
           VAM_FIELD(next_backup_timestamp), VAM_FIELD(seconds_until_next));

// The records of this file; their codecs are compiled once, in backup_settings.cpp.
// clang-format off
#define VAM_BACKUP_SETTING_RECORDS(X) \
    X(vam::BackupSettings) \
    X(vam::LogCleanupSettings) \
    X(vam::BackupCleanupSettings) \
    X(vam::AutomatedBackupSettings) \
    X(vam::BackupTimingStatus)
// clang-format on
VAM_BACKUP_SETTING_RECORDS(VAM_RECORD_EXTERN)
#define VAM_BACKUP_SETTING_ENUMS(X) X(vam::BackupScheduleType)
VAM_BACKUP_SETTING_ENUMS(VAM_ENUM_EXTERN)
