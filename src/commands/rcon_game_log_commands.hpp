/*
 * Declares handlers that return a plain Result and not an awaitable, so the lock and the database
 * work are finished when the call returns, on the caller's thread. Deletions reply with a message
 * and no rows; the listing fills the rows when it succeeds.
 */
#pragma once
// The stored game log: pages of rows, counts and deletions per server or for all, and whether the
// poller is polling a server.
#include <cstdint>
#include <optional>
#include <string>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/result_bodies.hpp"
#include "services/rcon_game_log_service.hpp"

namespace vam::commands::rcon_game_log_commands {

using ipc::RconGameLogEntry;
using ipc::RconGameLogResponse;
using ipc::State;

Result<RconGameLogResponse> clear_old_game_logs(std::uint32_t days, State<DbConn> db);
Result<RconGameLogResponse> clear_old_game_logs_for_server(std::string profile_uuid, std::uint32_t days,
                                                           State<DbConn> db);
Result<RconGameLogResponse> clear_server_game_logs(std::string profile_uuid, State<DbConn> db);
// Gives the number that a deletion with the same arguments would cover: with days the old rows of
// the server, without days its whole log. A failed query is an error Result here, not a response.
Result<std::uint32_t> count_game_logs_for_deletion(std::string profile_uuid,
                                                   std::optional<std::uint32_t> days, State<DbConn> db);
Result<RconGameLogResponse> get_rcon_game_logs(std::optional<std::string> profile_uuid,
                                               std::optional<std::string> log_type,
                                               std::optional<std::uint32_t> limit,
                                               std::optional<std::uint32_t> offset,
                                               std::optional<std::int64_t> start_timestamp,
                                               std::optional<std::int64_t> end_timestamp, State<DbConn> db);
Result<bool> is_game_log_polling_active(std::string profile_uuid, State<RconGameLogService> service);

}  // namespace vam::commands::rcon_game_log_commands
