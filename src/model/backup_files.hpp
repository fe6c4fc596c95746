#pragma once
// A server backup as the backup list shows it, and which parts of an installation a backup holds.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

struct BackupInfo {
    std::string filename;
    std::string display_name;
    std::string created_at;
    std::uint64_t size_bytes = 0;
    std::string size_formatted;
    std::string file_path;
    // The operator's words for the backup, from its archive's metadata; null when none was given.
    std::optional<std::string> description;
    bool operator==(const BackupInfo&) const = default;
};

struct BackupScopeSettings {
    bool config_files = true;
    bool saved_arks = true;
    bool save_games = false;
    bool operator==(const BackupScopeSettings&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::BackupInfo, "BackupInfo", VAM_FIELD(filename), VAM_FIELD(display_name), VAM_FIELD(created_at),
           VAM_FIELD(size_bytes), VAM_FIELD(size_formatted), VAM_FIELD(file_path), VAM_FIELD(description));
VAM_RECORD(vam::BackupScopeSettings, "BackupScopeSettings", VAM_FIELD(config_files), VAM_FIELD(saved_arks),
           VAM_FIELD(save_games));

// The records of this file; their codecs are compiled once, in backup_files.cpp.
#define VAM_BACKUP_FILE_RECORDS(X) X(vam::BackupInfo) X(vam::BackupScopeSettings)
VAM_BACKUP_FILE_RECORDS(VAM_RECORD_EXTERN)
