/*
 * Declares two plain structs with defaults for their fields and lists them, together with two
 * settings structs owned by the database layer, in VAM_RECORD. Each list repeats its struct's
 * fields by hand, so a field added to or renamed in a struct, here or in database/settings.hpp,
 * has to be matched in its list.
 */
#pragma once
// The replies of the automated backup and clean-up commands.
#include <cstdint>
#include <optional>
#include <string>

#include "database/settings.hpp"
#include "model/record.hpp"

namespace vam::commands::backup_commands {

struct AutomatedBackupSettings {
    bool enabled = false;
    std::string schedule_type;
    std::string schedule_value;
    std::uint64_t interval_minutes = 60;
    bool is_running = false;
};

struct BackupTimingStatus {
    bool is_running = false;
    bool enabled = false;
    std::string schedule_type;
    std::string schedule_value;
    std::uint64_t interval_minutes = 60;
    // Both values start as none, which keeps "no next backup known" apart from a real 0, such as
    // zero seconds left until the next one.
    std::optional<std::uint64_t> next_backup_timestamp;
    std::optional<std::uint64_t> seconds_until_next;
};

}  // namespace vam::commands::backup_commands

VAM_RECORD(vam::commands::backup_commands::AutomatedBackupSettings, "AutomatedBackupSettings",
           VAM_FIELD(enabled), VAM_FIELD(schedule_type), VAM_FIELD(schedule_value),
           VAM_FIELD(interval_minutes), VAM_FIELD(is_running));
VAM_RECORD(vam::commands::backup_commands::BackupTimingStatus, "BackupTimingStatus", VAM_FIELD(is_running),
           VAM_FIELD(enabled), VAM_FIELD(schedule_type), VAM_FIELD(schedule_value),
           VAM_FIELD(interval_minutes), VAM_FIELD(next_backup_timestamp), VAM_FIELD(seconds_until_next));
VAM_RECORD(vam::database::LogCleanupSettings, "LogCleanupSettings", VAM_FIELD(enabled),
           VAM_FIELD(retention_days));
VAM_RECORD(vam::database::BackupCleanupSettings, "BackupCleanupSettings", VAM_FIELD(enabled),
           VAM_FIELD(retention_days), VAM_FIELD(max_backup_count_enabled), VAM_FIELD(max_backup_count));
