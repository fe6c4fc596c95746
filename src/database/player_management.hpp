#pragma once
// The player tables: one global row per player (`player_storage`) and one row per player and
// server (`player_server_data`). Every operation runs on a connection the caller lends and holds
// locked; none locks anything of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "model/player_storage.hpp"
#include "model/rcon_manager_requests.hpp"
#include "model/stored_json.hpp"

namespace vam::database {

// Creates both tables and their indexes and brings an older `player_storage` to the current form
// (added columns, one row per EOS id, nullable server fields).
Status init_player_tables(Connection& conn);

using vam::PlayerServerData;
using vam::StoredPlayer;

// The values of one `player_server_data` row to write.
struct PlayerServerDataRecord {
    std::optional<std::uint64_t> player_data_id;
    std::optional<std::uint64_t> tribe_id;
    std::optional<std::uint64_t> tribe_owner_data_id;
    std::string eosid;
    std::string server_uuid;
    std::string server_name;
    std::optional<std::string> tribe_name;
    std::optional<std::string> tribe_members;
    std::optional<std::uint32_t> level;
    std::optional<std::uint32_t> tribe_member_count;
    std::optional<std::uint32_t> total_engram_points;
    std::optional<std::uint32_t> free_engram_points;
    std::uint64_t last_seen = 0;
    bool is_tribe_admin = false;
    bool is_admin = false;
    bool operator==(const PlayerServerDataRecord&) const = default;
};

// The stored rows of one EOS id (at most one), newest first; empty when it was never stored.
Result<std::vector<StoredPlayer>> get_stored_players_by_eosid(Connection& conn, const std::string& eosid);
// Every stored player, newest `last_seen` first.
Result<std::vector<StoredPlayer>> get_all_stored_players(Connection& conn);

// Upserts the players by EOS id, in list order, and prints the added and updated counts. A player
// seen without a character name (an RCON list gives none) keeps the name already stored. The
// writes share one transaction (a savepoint inside the caller's); a failing write ends the sync
// with its error and the players before it stay written. The count written on success.
Result<std::uint32_t> sync_players_to_storage(Connection& conn, const std::vector<PlayerSyncData>& players);

// Replaces the notes of one row whole (none stores NULL); an id without a row changes nothing.
Status update_player_audit_notes(Connection& conn, std::int64_t id, const std::optional<std::string>& notes);

// The `tribe_members` text: [{"name":..,"player_data_id":..},...] written compactly.
std::string json_write_tribe_members(const std::vector<TribeMemberInfo>& members);

// Updates or inserts each record's row (by EOS id and server); every column is taken from the
// record. One transaction as for sync_players_to_storage: a failing write ends it with its error,
// the records before it stay written. The count written on success.
Result<std::uint32_t> sync_player_server_data(Connection& conn,
                                              const std::vector<PlayerServerDataRecord>& records);

// The per-server rows of one EOS id (exact text), newest `last_seen` first.
Result<std::vector<PlayerServerData>> get_player_server_data(Connection& conn, const std::string& eosid);
// True when a row with that id was deleted.
Result<bool> delete_player_server_data(Connection& conn, std::int64_t id);

}  // namespace vam::database
