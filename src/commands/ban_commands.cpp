/*
 * Bans and unbans players by changing the ban record, queueing one command per target server and
 * adding audit notes to the stored player records. ban_player and unban_player log the request and
 * run ban_locked or unban_locked through with_db, so these steps share one hold of the database
 * lock. An error in the record or the queue fails the command, while trouble with the notes does
 * not. The query commands take the lock themselves, run one database call and return its result.
 * The scope is the text "all" or a JSON list of uuids, which decides both the queue targets and
 * the records that get a note.
 */
#include "commands/ban_commands.hpp"

#include <limits>
#include <set>

#include "database/player_management.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"

namespace vam::commands::ban_commands {

namespace {

using database::Connection;

constexpr const char* kBanCommandsLog = "commands::ban_commands";

// Serves both ways of taking the lock: lock() calls it directly, and ban_player and unban_player
// hand it to with_db as the failure handler.
void log_lock_error(const std::string& e) {
    VAM_LOG_ERROR(kBanCommandsLog, "[BAN] {}", e);
}

// The lock for one query, its failure logged.
Result<DbConn::Guard> lock(DbConn& db) {
    // The returned guard also gives access to the connection. Callers keep it in a local variable,
    // so the lock is held until their function returns.
    auto guard = db.lock_db();
    if (!guard.ok()) log_lock_error(guard.error());
    return guard;
}

// Without a reason the note never names an end time, even for a timed ban. With one, permanent is
// tested before `until`. A reason of "spam" and an end of 5000 give "Player banned until timestamp
// 5000. Reason: spam"; a ban that is neither permanent nor timed gets the last form.
std::string ban_note(const BanPlayerRequest& r, const std::optional<std::int64_t>& until) {
    if (!r.ban_reason)
        return r.is_permanent ? "[SYSTEM - BAN] Player permanently banned." : "[SYSTEM - BAN] Player banned.";
    if (r.is_permanent) return "[SYSTEM - BAN] Player permanently banned. Reason: " + *r.ban_reason;
    if (until)
        return "[SYSTEM - BAN] Player banned until timestamp " + std::to_string(*until) +
               ". Reason: " + *r.ban_reason;
    return "[SYSTEM - BAN] Player banned. Reason: " + *r.ban_reason;
}

// Appends one note to each stored record of the player that the change concerns: every record for
// a change on all servers, else those last seen on one of the targets. A record gets one note per
// change however many targets it matches. The number of notes written.
int add_audit_notes(Connection& conn, const std::string& eosid, const char* category, const std::string& note,
                    const std::vector<std::string>& targets, bool all_servers) {
    // Records that cannot be read count as zero notes and not as an error, since the ban or unban
    // and its queue rows are already in the database by now.
    auto records = database::get_stored_players_by_eosid(conn, eosid);
    if (!records.ok()) return 0;
    // A set makes the test per record cheap and drops targets that were named twice.
    const std::set<std::string> wanted(targets.begin(), targets.end());
    int written = 0;
    for (const auto& r : *records) {
        // A record with no server can match no target, so it gets a note only when the change
        // covers all servers.
        if (!all_servers && (!r.server_uuid || !wanted.count(*r.server_uuid))) continue;
        // New notes are appended to the stored array. When there is none, or the stored text does
        // not parse to an array, the list starts empty; parsing runs without exceptions, so broken
        // text simply fails the is_array test.
        Json notes = Json::array();
        if (r.audit_notes)
            if (auto parsed = Json::parse(*r.audit_notes, nullptr, false); parsed.is_array())
                notes = std::move(parsed);
        Json entry = Json::object();
        entry["category"] = category;
        entry["note"] = note;
        entry["timestamp"] = database::ban_clock_now();
        notes.push_back(std::move(entry));
        // A failed write skips this record alone. It is not counted, and the remaining records
        // still get their notes.
        if (auto w = database::update_player_audit_notes(conn, r.id, notes.dump()); !w.ok()) {
            VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to update audit notes for player ID {}: {}", r.id,
                          w.error());
            continue;
        }
        VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Added audit note to player ID {}{}", r.id,
                      r.server_uuid ? " on server " + *r.server_uuid : std::string());
        ++written;
    }
    return written;
}

// With no profiles this returns an empty list and no error, and enqueue_all then has nothing to
// queue and succeeds.
Result<std::vector<std::string>> all_profile_uuids(Connection& conn) {
    auto profiles = database::get_all_profiles(conn);
    if (!profiles.ok()) {
        VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to list profiles: {}", profiles.error());
        return err("Failed to list profiles: " + profiles.error());
    }
    std::vector<std::string> out;
    for (const auto& p : *profiles) out.push_back(p.uuid);
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Resolved {} server(s) from profiles", out.size());
    return out;
}

// One "ban" or "unban" row per target, in order.
Status enqueue_all(Connection& conn, const std::string& eosid, const std::vector<std::string>& targets,
                   const char* type) {
    const std::string what = type;
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Adding {} to queue for {} server(s)", what, targets.size());
    // The first failure ends the loop and becomes the error of the whole command, so the targets
    // after it get no row.
    for (const auto& uuid : targets) {
        VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Adding to {} queue for server: {}", what, uuid);
        if (auto q = database::enqueue_ban_command(conn, eosid, uuid, what); !q.ok()) {
            VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to add to {} queue for server {}: {}", what, uuid,
                          q.error());
            return err("Failed to add to ban queue: " + q.error());
        }
    }
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Successfully added {} to queue for all servers", what);
    return {};
}

// Expects the database lock to be held by the caller. The order matters: the ban's id and end time
// come first, the targets are worked out next, and the notes need both.
Result<std::string> ban_locked(Connection& conn, const BanPlayerRequest& r) {
    // Stays none for a permanent ban, even when a duration was sent along, and for a ban that is
    // neither permanent nor given a duration.
    std::optional<std::int64_t> until;
    if (!r.is_permanent && r.ban_duration) {
        // A duration past the end of time ends there rather than wrapping round into the past.
        const auto now = database::ban_clock_now();
        // With now = 1000, a duration of 3600 gives 4600. With the largest possible duration, max
        // - d is 0, now is above it, and the end becomes max. The d > 0 test comes first because
        // max - d would itself overflow for a negative d.
        const auto d = *r.ban_duration;
        until = d > 0 && now > std::numeric_limits<std::int64_t>::max() - d
                    ? std::numeric_limits<std::int64_t>::max()
                    : now + d;
    }
    // An empty list in the request means all servers and is stored as "all"; otherwise the uuids
    // are stored as JSON text such as ["a","b"], the two forms that parse_scope reads.
    const std::string scope = r.server_uuids.empty() ? std::string("all") : Json(r.server_uuids).dump();

    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Creating ban record in database");
    auto id = database::create_ban(conn, r.player_name, r.eosid, r.ban_reason, until, r.is_permanent, scope);
    if (!id.ok()) {
        VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to create ban record: {}", id.error());
        return err("Failed to create ban: " + id.error());
    }
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Ban record created successfully (Ban ID: {})", *id);

    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Resolving server list for ban queue");
    std::vector<std::string> targets = r.server_uuids;
    // "All servers" is turned into the profiles that exist at this moment, because the queue needs
    // one row per server. The stored scope stays "all".
    if (targets.empty()) {
        VAM_TRY(targets, all_profile_uuids(conn));
    }
    VAM_TRY_VOID(enqueue_all(conn, r.eosid, targets, "ban"));

    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Creating audit note for player records");
    const auto note = ban_note(r, until);
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Adding audit notes to player records");
    // Whether all servers are meant is taken from the request, not from `targets`, which has been
    // filled by now. That way records with no server, or with one that is no longer a profile, get
    // their note too. Zero notes is a normal result for a player with no stored record.
    if (int n = add_audit_notes(conn, r.eosid, "ban", note, targets, r.server_uuids.empty()); n > 0)
        VAM_LOG_INFO(kBanCommandsLog, "[BAN] Added audit notes to {} player record(s)", n);
    VAM_LOG_INFO(kBanCommandsLog,
                 "[BAN] Ban operation completed successfully for player '{}' (EOSID: {}, Ban ID: {})",
                 r.player_name, r.eosid, *id);
    return "Player banned successfully. Ban ID: " + std::to_string(*id);
}

// The scope text as a list of uuids; none for "all".
Result<std::optional<std::vector<std::string>>> parse_scope(const std::string& scope) {
    // There are three results: an error for unreadable text, none for "all", and a list otherwise.
    // "[]" gives an empty list, which means no server at all and must not be confused with none.
    if (scope == "all") return std::optional<std::vector<std::string>>();
    auto parsed = json_parse_vec_string(scope);
    if (!parsed.ok()) return err(parsed.take_error());
    return std::optional<std::vector<std::string>>(std::move(parsed).value());
}

Result<std::string> unban_locked(Connection& conn, const UnbanPlayerRequest& r,
                                 const Result<std::optional<std::vector<std::string>>>& scope) {
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Marking ban as inactive in database");
    // The database call gets the scope as the text that was sent; the parsed form serves only the
    // queue and the notes below.
    if (auto d = database::deactivate_ban(conn, r.eosid, r.server_uuids); !d.ok()) {
        VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to unban player: {}", d.error());
        return err("Failed to unban player: " + d.error());
    }
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Player unbanned in database successfully");

    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Resolving server list for unban queue");
    if (!scope.ok()) {
        VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to parse server UUIDs: {}", scope.error());
        return err("Failed to parse server UUIDs: " + scope.error());
    }
    std::vector<std::string> targets;
    // The first star opens the Result and the second the optional. None means all servers, which
    // takes the uuids from the profiles just as ban_locked does.
    if (*scope) {
        targets = **scope;
    } else {
        VAM_TRY(targets, all_profile_uuids(conn));
    }
    VAM_TRY_VOID(enqueue_all(conn, r.eosid, targets, "unban"));

    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Adding audit notes to player records");
    // !*scope is true only for "all". As in ban_locked, the flag comes from the scope and not from
    // the filled target list.
    if (int n = add_audit_notes(conn, r.eosid, "unban", "[SYSTEM - UNBAN] Player has been unbanned.", targets,
                                !*scope);
        n > 0)
        VAM_LOG_INFO(kBanCommandsLog, "[BAN] Added audit notes to {} player record(s)", n);
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Unban operation completed successfully for player (EOSID: {})",
                 r.eosid);
    return std::string("Player unbanned successfully");
}

}  // namespace

[[nodiscard]] awaitable<Result<std::string>> ban_player(BanPlayerRequest request, State<DbConn> db_conn) {
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Starting ban operation for player '{}' (EOSID: {})",
                 request.player_name, request.eosid);
    if (request.is_permanent)
        VAM_LOG_INFO(kBanCommandsLog, "[BAN] Ban type: PERMANENT");
    else if (request.ban_duration)
        VAM_LOG_INFO(kBanCommandsLog, "[BAN] Ban type: TEMPORARY (duration: {} seconds)",
                     *request.ban_duration);
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Target scope: {}",
                 request.server_uuids.empty() ? std::string("all servers")
                                              : std::to_string(request.server_uuids.size()) + " server(s)");
    if (request.ban_reason) VAM_LOG_INFO(kBanCommandsLog, "[BAN] Ban reason: {}", *request.ban_reason);
    // The lambda holds its own copy of the request, so the work under the lock does not depend on
    // this coroutine's variables.
    co_return co_await with_db(
        db_conn.ptr, [request](Connection& c) { return ban_locked(c, request); }, log_lock_error);
}

[[nodiscard]] awaitable<Result<std::string>> unban_player(UnbanPlayerRequest request, State<DbConn> db_conn) {
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Starting unban operation for player (EOSID: {})", request.eosid);
    // Parsed before the lock is taken, so the log line can tell the size of the scope. A failed
    // parse does not end the command here: the Result is passed on whole, and unban_locked turns
    // it into the error.
    auto scope = parse_scope(request.server_uuids);
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Target scope: {}",
                 !scope.ok() ? std::string("unknown scope")
                 : !*scope   ? std::string("all servers")
                             : std::to_string((*scope)->size()) + " server(s)");
    co_return co_await with_db(
        db_conn.ptr, [request, scope](Connection& c) { return unban_locked(c, request, scope); },
        log_lock_error);
}

// Having no ban is a success that holds none; an error means only that the lock or the query
// failed. Unlike ban_player this is no coroutine, so the caller's thread waits for the lock and
// the query.
Result<std::optional<BannedPlayer>> get_player_ban_command(std::string eosid, std::string server_uuid,
                                                           State<DbConn> db_conn) {
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Querying ban details for player (EOSID: {}) on server {}", eosid,
                  server_uuid);
    VAM_TRY(auto guard, lock(*db_conn));
    auto ban = database::get_player_ban(*guard, eosid, server_uuid);
    if (!ban.ok()) {
        VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to get player ban details: {}", ban.error());
        return err("Failed to get player ban: " + ban.error());
    }
    if (*ban)
        VAM_LOG_DEBUG(kBanCommandsLog,
                      "[BAN] Retrieved ban details for player '{}' (EOSID: {}) on server {} - Ban ID: {}",
                      (*ban)->player_name, eosid, server_uuid, (*ban)->id);
    else
        VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] No ban found for player (EOSID: {}) on server {}", eosid,
                      server_uuid);
    return ban;
}

// The answer false comes only from a query that worked. A failed lock or query is an error, so a
// caller can tell "not banned" from "not known".
Result<bool> is_player_banned_command(std::string eosid, std::string server_uuid, State<DbConn> db_conn) {
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Checking ban status for player (EOSID: {}) on server {}", eosid,
                  server_uuid);
    VAM_TRY(auto guard, lock(*db_conn));
    auto banned = database::is_player_banned(*guard, eosid, server_uuid);
    if (!banned.ok()) {
        VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to check if player is banned: {}", banned.error());
        return err("Failed to check if player is banned: " + banned.error());
    }
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Player (EOSID: {}) ban status on server {}: {}", eosid, server_uuid,
                  *banned ? "BANNED" : "NOT BANNED");
    return banned;
}

// An empty list is a normal answer here and in the two list queries below.
Result<std::vector<BannedPlayer>> get_active_bans_command(State<DbConn> db_conn) {
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Querying active bans");
    VAM_TRY(auto guard, lock(*db_conn));
    auto bans = database::get_active_bans(*guard);
    if (!bans.ok()) {
        VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to get active bans: {}", bans.error());
        return err("Failed to get active bans: " + bans.error());
    }
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Retrieved {} active ban(s)", bans->size());
    return bans;
}

Result<std::vector<BannedPlayer>> get_all_bans_command(State<DbConn> db_conn) {
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Querying all bans (active and inactive)");
    VAM_TRY(auto guard, lock(*db_conn));
    auto bans = database::get_all_bans(*guard);
    if (!bans.ok()) {
        VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to get all bans: {}", bans.error());
        return err("Failed to get all bans: " + bans.error());
    }
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Retrieved {} total ban(s)", bans->size());
    return bans;
}

Result<std::vector<BanQueueEntry>> get_pending_ban_queue_command(std::string server_uuid,
                                                                 State<DbConn> db_conn) {
    VAM_LOG_DEBUG(kBanCommandsLog, "[BAN] Querying pending ban queue entries for server {}", server_uuid);
    VAM_TRY(auto guard, lock(*db_conn));
    auto entries = database::get_pending_queue_entries(*guard, server_uuid);
    if (!entries.ok()) {
        VAM_LOG_ERROR(kBanCommandsLog, "[BAN] Failed to get pending queue entries for server {}: {}",
                      server_uuid, entries.error());
        return err("Failed to get pending queue entries: " + entries.error());
    }
    // The ending is chosen by the count: 1 gives "entry", while 0 or 2 give "entries".
    VAM_LOG_INFO(kBanCommandsLog, "[BAN] Retrieved {} pending ban queue entr{} for server {}",
                 entries->size(), entries->size() == 1 ? "y" : "ies", server_uuid);
    return entries;
}

}  // namespace vam::commands::ban_commands
