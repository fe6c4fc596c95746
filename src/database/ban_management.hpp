#pragma once
// The ban tables: bans of players by EOS id and the queue of ban and unban commands per server.
// Each function runs one statement on the connection its caller holds; times are whole seconds
// since the UNIX epoch, and "now" is read when the statement runs unless the caller gives it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "model/record.hpp"

namespace vam::database {

// Creates both tables and their indexes. An older `banned_players` whose `banned_until` is not an
// INTEGER column is rebuilt with its rows copied across (times held as text become numbers).
Status init_ban_tables(Connection& conn);

struct BannedPlayer {
    std::int64_t id = 0;
    std::string player_name;
    std::string eosid;
    std::optional<std::string> ban_reason;
    std::int64_t banned_at = 0;
    std::optional<std::int64_t> banned_until;
    bool is_permanent = false;
    std::string banned_by;
    std::string server_uuids;  // "all" or the JSON array text, as stored
    bool is_active = false;
    bool operator==(const BannedPlayer&) const = default;
};

struct BanQueueEntry {
    std::int64_t id = 0;
    std::string eosid;
    std::string server_uuid;
    std::string command_type;
    std::int64_t queued_at = 0;
    std::string status;
    std::optional<std::string> error_message;
    std::int32_t retry_count = 0;
    bool operator==(const BanQueueEntry&) const = default;
};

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

VAM_RECORD(vam::database::BannedPlayer, "BannedPlayer", VAM_FIELD(id), VAM_FIELD(player_name),
           VAM_FIELD(eosid), VAM_FIELD(ban_reason), VAM_FIELD(banned_at), VAM_FIELD(banned_until),
           VAM_FIELD(is_permanent), VAM_FIELD(banned_by), VAM_FIELD(server_uuids), VAM_FIELD(is_active));
VAM_RECORD(vam::database::BanQueueEntry, "BanQueueEntry", VAM_FIELD(id), VAM_FIELD(eosid),
           VAM_FIELD(server_uuid), VAM_FIELD(command_type), VAM_FIELD(queued_at), VAM_FIELD(status),
           VAM_FIELD(error_message), VAM_FIELD(retry_count));
