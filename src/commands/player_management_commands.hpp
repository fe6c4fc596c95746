#pragma once
// The pages' view of the players: every stored player and their per-server data, audit notes,
// a server's live list and count, a forced refresh, and the service's cached online lists. The
// replies' records are in commands/player_management_commands/support.hpp.
#include "commands/player_management_commands/support.hpp"

namespace vam::commands::player_management_commands {

using database::PlayerServerData;
using database::StoredPlayer;
using ipc::State;

[[nodiscard]] awaitable<Result<bool>> delete_player_server_data_command(std::int64_t id, State<DbConn> db);
[[nodiscard]] awaitable<Result<std::vector<StoredPlayer>>> get_all_stored_players_command(State<DbConn> db);
Result<std::vector<CachedServerPlayers>> get_cached_online_players_command(
    State<PlayerManagementService> player_service);
Result<std::optional<CachedServerPlayers>> get_cached_online_players_for_server_command(
    std::string profile_uuid, State<PlayerManagementService> player_service);
[[nodiscard]] awaitable<Result<PlayerCountResponse>> get_player_count(std::string profile_uuid,
                                                                      State<DbConn> db,
                                                                      State<RconPool> rcon_pool);
[[nodiscard]] awaitable<Result<PlayerListResponse>> get_player_list(std::string profile_uuid,
                                                                    State<DbConn> db,
                                                                    State<RconPool> rcon_pool);
[[nodiscard]] awaitable<Result<std::vector<PlayerServerData>>> get_player_server_data_command(
    std::string eosid, State<DbConn> db);
[[nodiscard]] awaitable<Result<void>> refresh_player_data(std::string profile_uuid, State<DbConn> db,
                                                          State<PlayerManagementService> player_service);
[[nodiscard]] awaitable<Result<void>> update_player_audit_notes_command(
    std::int64_t player_id, std::optional<std::string> audit_notes, State<DbConn> db);

}  // namespace vam::commands::player_management_commands
