#pragma once
// The ban tables: bans of players by EOS id and the queue of ban and unban commands per server.
// Each function runs one statement on the connection its caller holds; times are whole seconds
// since the UNIX epoch, and "now" is read when the statement runs unless the caller gives it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "model/bans.hpp"

namespace vam::database {

// Creates both tables and their indexes. An older `banned_players` whose `banned_until` is not an
// INTEGER column is rebuilt with its rows copied across (times held as text become numbers).
Status init_ban_tables(Connection& conn);

using vam::BannedPlayer;
using vam::BanQueueEntry;

std::int64_t ban_clock_now();

// Inserts the ban, or renews the row of the same player and scope text; the row's id either way.
Result<std::int64_t> create_ban(Connection& conn, const std::string& player_name, const std::string& eosid,
                                const std::optional<std::string>& ban_reason,
                                std::optional<std::int64_t> banned_until, bool is_permanent,
                                const std::string& server_uuids, std::int64_t now = ban_clock_now());

// The ban that holds for the player on that server, newest first. A ban that is neither permanent
// nor timed holds until it is lifted.
Result<std::optional<BannedPlayer>> get_player_ban(Connection& conn, const std::string& eosid,
                                                   const std::string& server_uuid,
                                                   std::int64_t now = ban_clock_now());
// The same for each of the players, in their order, on one server at one time.
Result<std::vector<std::optional<BannedPlayer>>> get_player_bans(Connection& conn,
                                                                 const std::vector<std::string>& eosids,
                                                                 const std::string& server_uuid,
                                                                 std::int64_t now = ban_clock_now());
Result<bool> is_player_banned(Connection& conn, const std::string& eosid, const std::string& server_uuid,
                              std::int64_t now = ban_clock_now());
Result<std::vector<BannedPlayer>> get_active_bans(Connection& conn);
// Whether any ban is active, without reading them.
Result<bool> has_active_bans(Connection& conn);
Result<std::vector<BannedPlayer>> get_all_bans(Connection& conn);
// Lifts the ban of exactly that scope text; no such ban is no error.
Status deactivate_ban(Connection& conn, const std::string& eosid, const std::string& server_uuids);
// Switches off timed bans whose end has come; the number switched off. Open-ended bans stay.
Result<int> cleanup_expired_bans(Connection& conn, std::int64_t now = ban_clock_now());
// The same on a connection of its own to the database at `db_path`, so that the expiry never waits
// for the shared connection.
Result<int> cleanup_expired_bans_on_own_connection(const std::string& db_path, std::int64_t now);

Result<std::int64_t> enqueue_ban_command(Connection& conn, const std::string& eosid,
                                         const std::string& server_uuid, const std::string& command_type,
                                         std::int64_t now = ban_clock_now());
// The server's pending rows, oldest first.
Result<std::vector<BanQueueEntry>> get_pending_queue_entries(Connection& conn,
                                                             const std::string& server_uuid);
Status update_queue_entry_status(Connection& conn, std::int64_t id, const std::string& status,
                                 const std::optional<std::string>& error_message);
Status increment_queue_retry_count(Connection& conn, std::int64_t id);
// Deletes completed rows queued more than an hour before now.
Status cleanup_completed_queue_entries(Connection& conn, std::int64_t now = ban_clock_now());
// Rows left "executing" by a process that ended mid-command go back to "pending"; the number moved.
Result<int> requeue_executing_entries(Connection& conn);

}  // namespace vam::database
