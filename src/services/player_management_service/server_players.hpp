#pragma once
// One server's online players, from the companion plugin's pipe when the server has one and it
// answers, else over RCON through the shared pool; and the per-server records picked from them.
// Everything here blocks the calling thread while the server answers.
#include <cstdint>
#include <string>
#include <vector>

#include "database/player_management.hpp"
#include "model/pipe_events.hpp"
#include "runtime/result.hpp"
#include "services/config_cache.hpp"
#include "services/rcon_pool.hpp"

namespace vam {

// One online player as the refresh sees it: the pool's list entry, which the plugin's records
// fill further.
using PlayerEntry = RconPlayerEntry;

struct ServerPlayers {
    std::uint32_t player_count = 0;
    std::vector<PlayerEntry> players;
};

// The plugin's record as an entry at `index`; counts the plugin sends negative are absent.
PlayerEntry player_entry_from_bridge(const PlayerInfo& info, std::uint32_t index);

Result<ServerPlayers> get_server_players(const std::string& profile_uuid, const std::string& install_path,
                                         ConfigCache& config_cache, RconPool& rcon_pool);

// Walks the entries and yields those worth a `player_server_data` row: in the world (or not
// said otherwise) and carrying a level, a tribe name or a player data id. RCON entries carry none.
class ServerDataRecordCursor {
  public:
    ServerDataRecordCursor(const std::vector<PlayerEntry>& entries, std::string server_uuid,
                           std::string server_name, std::uint64_t sync_time)
        : entries_(entries), uuid_(std::move(server_uuid)), name_(std::move(server_name)), time_(sync_time) {}
    std::optional<database::PlayerServerDataRecord> next();  // next_server_data_record

  private:
    const std::vector<PlayerEntry>& entries_;
    std::size_t pos_ = 0;
    std::string uuid_, name_;
    std::uint64_t time_;
};

std::vector<database::PlayerServerDataRecord> server_data_records(const std::vector<PlayerEntry>& entries,
                                                                  const std::string& server_uuid,
                                                                  const std::string& server_name,
                                                                  std::uint64_t sync_time);

// What one server's table sync wrote: the players, the per-server records (none when no entry
// had any), and the commit of the transaction they shared.
struct TableSyncOutcome {
    Result<std::uint32_t> players = 0u;
    std::optional<Result<std::uint32_t>> server_data;
    Status committed;
};

// Writes one server's players into both tables in one transaction, on a connection the caller
// holds: the same rows as writing statement by statement (a failing write undoes only itself, and
// a failing player sync still lets the per-server records through), with one disk sync.
TableSyncOutcome sync_server_tables(database::Connection& conn, const std::string& server_uuid,
                                    const std::string& server_name, const std::vector<PlayerEntry>& players,
                                    std::uint64_t sync_time);

}  // namespace vam
