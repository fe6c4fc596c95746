#pragma once
// Banning and unbanning players and reading bans. A ban or unban is stored at once with one queued
// console command per target server and a note on the player's stored record; the ban service sends
// the commands later.
#include <optional>
#include <string>
#include <vector>

#include "database/ban_management.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/alert_discord_player_backup_requests.hpp"

namespace vam::commands::ban_commands {

using database::BannedPlayer;
using database::BanQueueEntry;
using ipc::State;

[[nodiscard]] awaitable<Result<std::string>> ban_player(BanPlayerRequest request, State<DbConn> db_conn);
[[nodiscard]] awaitable<Result<std::string>> unban_player(UnbanPlayerRequest request, State<DbConn> db_conn);
Result<std::optional<BannedPlayer>> get_player_ban_command(std::string eosid, std::string server_uuid,
                                                           State<DbConn> db_conn);
Result<bool> is_player_banned_command(std::string eosid, std::string server_uuid, State<DbConn> db_conn);
Result<std::vector<BannedPlayer>> get_active_bans_command(State<DbConn> db_conn);
Result<std::vector<BannedPlayer>> get_all_bans_command(State<DbConn> db_conn);
Result<std::vector<BanQueueEntry>> get_pending_ban_queue_command(std::string server_uuid,
                                                                 State<DbConn> db_conn);

}  // namespace vam::commands::ban_commands
