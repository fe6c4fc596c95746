#pragma once
// One player profile backup archive as its table row records it. Times are whole seconds since the
// UNIX epoch.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

// One row, in table order; its JSON keys are the column names, absent values written as null.
struct PlayerProfileBackup {
    std::int64_t id = 0;
    std::string profile_uuid;
    std::string player_eosid;
    std::string player_name;
    std::string backup_type;
    std::string arkprofile_filename;
    std::string backup_path;
    std::int64_t backup_size_bytes = 0;
    std::optional<std::string> map_name;
    std::int64_t created_at = 0;
    std::optional<std::int64_t> restored_at;
    std::optional<std::string> notes;
    bool operator==(const PlayerProfileBackup&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::PlayerProfileBackup, "PlayerProfileBackup", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(player_eosid), VAM_FIELD(player_name), VAM_FIELD(backup_type),
           VAM_FIELD(arkprofile_filename), VAM_FIELD(backup_path), VAM_FIELD(backup_size_bytes),
           VAM_FIELD(map_name), VAM_FIELD(created_at), VAM_FIELD(restored_at), VAM_FIELD(notes));

// The records of this file; their codecs are compiled once, in player_profile_backups.cpp.
#define VAM_PLAYER_PROFILE_BACKUP_RECORDS(X) X(vam::PlayerProfileBackup)
VAM_PLAYER_PROFILE_BACKUP_RECORDS(VAM_RECORD_EXTERN)
