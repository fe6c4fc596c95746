#pragma once
// The stored players: one global row per player (`player_storage`) and one row per player and
// server (`player_server_data`), as the pages receive them.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

// One `player_storage` row.
struct StoredPlayer {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> account_name;
    std::string eosid;
    std::optional<std::string> server_uuid;
    std::optional<std::string> server_name;
    std::int64_t first_seen = 0;
    std::int64_t last_seen = 0;
    std::optional<std::string> audit_notes;
    bool operator==(const StoredPlayer&) const = default;
};

// One `player_server_data` row.
struct PlayerServerData {
    std::int64_t id = 0;
    std::string eosid;
    std::string server_uuid;
    std::string server_name;
    std::optional<std::int64_t> player_data_id;
    std::optional<std::int32_t> level;
    std::optional<std::string> tribe_name;
    std::optional<std::int64_t> tribe_id;
    bool is_tribe_admin = false;
    bool is_tribe_owner = false;
    std::optional<std::int64_t> tribe_owner_data_id;
    std::optional<std::int32_t> tribe_member_count;
    std::optional<std::string> tribe_members;  // the stored JSON list, unparsed
    std::optional<std::int32_t> total_engram_points;
    std::optional<std::int32_t> free_engram_points;
    bool is_admin = false;
    std::int64_t first_seen = 0;
    std::int64_t last_seen = 0;
    bool operator==(const PlayerServerData&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::StoredPlayer, "StoredPlayer", VAM_FIELD(id), VAM_FIELD(name), VAM_FIELD(account_name),
           VAM_FIELD(eosid), VAM_FIELD(server_uuid), VAM_FIELD(server_name), VAM_FIELD(first_seen),
           VAM_FIELD(last_seen), VAM_FIELD(audit_notes));
VAM_RECORD(vam::PlayerServerData, "PlayerServerData", VAM_FIELD(id), VAM_FIELD(eosid), VAM_FIELD(server_uuid),
           VAM_FIELD(server_name), VAM_FIELD(player_data_id), VAM_FIELD(level), VAM_FIELD(tribe_name),
           VAM_FIELD(tribe_id), VAM_FIELD(is_tribe_admin), VAM_FIELD(is_tribe_owner),
           VAM_FIELD(tribe_owner_data_id), VAM_FIELD(tribe_member_count), VAM_FIELD(tribe_members),
           VAM_FIELD(total_engram_points), VAM_FIELD(free_engram_points), VAM_FIELD(is_admin),
           VAM_FIELD(first_seen), VAM_FIELD(last_seen));

// The records of this file; their codecs are compiled once, in player_storage.cpp.
#define VAM_PLAYER_STORAGE_RECORDS(X) X(vam::StoredPlayer) X(vam::PlayerServerData)
VAM_PLAYER_STORAGE_RECORDS(VAM_RECORD_EXTERN)
