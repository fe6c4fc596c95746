/*
 * Keeps player bans and a queue of per-server ban commands in two SQLite tables. init_ban_tables
 * has to run first, since everything after it relies on the current layout and on its unique pair
 * of player and scope text. Lookups append a shared condition to a fixed column list and turn rows
 * into structs by column position, so SQL text and row readers must change together. Bans are
 * switched off rather than deleted, which lets a later ban of the same player and scope renew the
 * old row. Queue rows are inserted as 'pending', change status by id, and are deleted some time
 * after reaching 'completed'.
 */
#include "database/ban_management.hpp"
#include "database/db_manager.hpp"
#include "database/rows.hpp"

#include <algorithm>
#include <chrono>

namespace vam::database {

namespace {

// The caller supplies the CREATE wording and the table name, so a fresh table and a rebuilt one
// get the same columns. The UNIQUE pair is also what the ON CONFLICT clause of create_ban needs:
// SQLite rejects that clause when no matching unique constraint exists.
std::string banned_players_layout(const char* create, std::string_view name) {
    return std::string(create) + " " + std::string(name) + R"( (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    player_name TEXT NOT NULL,
    eosid TEXT NOT NULL,
    ban_reason TEXT,
    banned_at INTEGER NOT NULL,
    banned_until INTEGER,
    is_permanent INTEGER NOT NULL DEFAULT 0,
    banned_by TEXT NOT NULL DEFAULT 'user',
    server_uuids TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    UNIQUE(eosid, server_uuids)
))";
}

// An end time kept as text becomes seconds since the epoch: digits are taken as they are, a date
// text that SQLite can read is converted, and anything else leaves the end open (NULL).
constexpr const char* kBannedUntilAsInteger = R"(CASE
        WHEN banned_until IS NULL THEN NULL
        WHEN typeof(banned_until) = 'integer' THEN banned_until
        WHEN typeof(banned_until) = 'real' THEN CAST(banned_until AS INTEGER)
        WHEN trim(banned_until) <> '' AND trim(banned_until) NOT GLOB '*[^0-9]*' THEN CAST(trim(banned_until) AS INTEGER)
        ELSE CAST(strftime('%s', banned_until) AS INTEGER)
    END)";

// The columns a rebuild may carry over. A column added to the layout must be added here too, or
// its stored values are lost the next time an old table is rebuilt.
constexpr const char* kBanColumns[] = {"id",           "player_name",  "eosid",        "ban_reason",
                                       "banned_at",    "banned_until", "is_permanent", "banned_by",
                                       "server_uuids", "is_active"};

// Replaces the table by one of the current layout holding the same bans. Columns the old table
// lacks take their defaults; when two old rows share a player and scope, the later one is kept.
Status rebuild_banned_players(Connection& conn) {
    // The old table's real columns decide what is copied, because naming a column it lacks would
    // make the SELECT fail.
    VAM_TRY(auto old_columns, table_columns(conn, "banned_players"));
    std::string names, values;
    for (const char* column : kBanColumns) {
        if (std::find(old_columns.begin(), old_columns.end(), column) == old_columns.end()) continue;
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += column;
        // Both lists grow in step, so the nth value feeds the nth name. An old table with only id,
        // eosid and banned_until gives the names "id, eosid, banned_until" and the values "id,
        // eosid, CASE ... END".
        values += std::string_view(column) == "banned_until" ? kBannedUntilAsInteger : column;
    }
    // SQLite's table changes are transactional, so the copy, the drop and the rename take effect
    // together. The commit is reached only after all of them have succeeded.
    VAM_TRY(Transaction tx, Transaction::begin(conn));
    // A leftover table of this name would make the plain CREATE TABLE below fail.
    VAM_TRY_VOID(conn.execute_batch("DROP TABLE IF EXISTS banned_players_rebuild"));
    VAM_TRY_VOID(conn.execute_batch(banned_players_layout("CREATE TABLE", "banned_players_rebuild")));
    // The rowid order decides which duplicate survives: if rows 3 and 8 share eosid and
    // server_uuids, row 3 goes in first and REPLACE deletes it when row 8 arrives. Ids are copied
    // along with the rest, so surviving bans keep theirs.
    VAM_TRY_VOID(conn.execute_batch("INSERT OR REPLACE INTO banned_players_rebuild (" + names + ") SELECT " +
                                    values + " FROM banned_players ORDER BY rowid"));
    // The old table must go before the rename can take its name. Its indexes go with it, and
    // init_ban_tables creates them again afterwards.
    VAM_TRY_VOID(conn.execute_batch("DROP TABLE banned_players"));
    VAM_TRY_VOID(conn.execute_batch("ALTER TABLE banned_players_rebuild RENAME TO banned_players"));
    return tx.commit();
}

}  // namespace

Status init_ban_tables(Connection& conn) {
    std::int32_t legacy = 0;
    if (auto check = conn.prepare("SELECT COUNT(*) FROM pragma_table_info('banned_players') WHERE name = "
                                  "'banned_until' AND type != 'INTEGER'");
        check.ok() && check->step().value_or(false))
        legacy = check->get_i32(0).value_or(0);
    // Older versions dropped both tables here and lost every ban; the rows are kept instead, and
    // the queue, whose layout never changed, is left alone.
    if (legacy > 0) VAM_TRY_VOID(rebuild_banned_players(conn));

    // Runs after the rebuild and in this order, since an index needs its table. On a current
    // database each statement finds its object present and changes nothing.
    for (const std::string& sql : {
             banned_players_layout("CREATE TABLE IF NOT EXISTS", "banned_players"),
             std::string(R"(CREATE TABLE IF NOT EXISTS ban_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    eosid TEXT NOT NULL,
    server_uuid TEXT NOT NULL,
    command_type TEXT NOT NULL,
    queued_at INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    error_message TEXT,
    retry_count INTEGER NOT NULL DEFAULT 0
))"),
             std::string("CREATE INDEX IF NOT EXISTS idx_banned_players_eosid ON banned_players(eosid)"),
             std::string("CREATE INDEX IF NOT EXISTS idx_banned_players_active ON banned_players(is_active)"),
             std::string("CREATE INDEX IF NOT EXISTS idx_ban_queue_status ON ban_queue(status)"),
             std::string("CREATE INDEX IF NOT EXISTS idx_ban_queue_server ON ban_queue(server_uuid)"),
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    return {};
}

// Wall-clock time, because the values are stored and compared again after a restart, which a
// steady clock could not support.
std::int64_t ban_clock_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// The column order is the contract with read_ban, which reads by positions 0 to 9. The trailing
// space lets a WHERE or ORDER BY clause be appended directly.
constexpr const char* kBanSelect =
    "SELECT id, player_name, eosid, ban_reason, banned_at, banned_until, is_permanent, banned_by, "
    "server_uuids, is_active FROM banned_players ";
// Positions 0 to 7 here are the ones read_entry uses.
constexpr const char* kQueueSelect =
    "SELECT id, eosid, server_uuid, command_type, queued_at, status, error_message, retry_count FROM "
    "ban_queue ";
// The ban that holds on server ?2 at time ?3. A ban without an end that is not marked permanent
// (made without a duration) holds too: it was sent to the servers and lasts until it is lifted.
// The unary plus keeps the planner on the eosid index: left to choose, it takes the is_active one
// and reads every active ban for each player looked up.
constexpr const char* kHolds =
    "WHERE eosid = ?1 AND +is_active = 1 AND (server_uuids = 'all' OR server_uuids LIKE '%' || ?2 || '%') "
    "AND (is_permanent = 1 OR banned_until IS NULL OR banned_until > ?3) ";

// Only ban_reason and banned_until may be NULL in the layout, so only they are read as optionals.
// A flag counts as set only when it is exactly 1, the same test the lookup condition makes in SQL.
Result<BannedPlayer> read_ban(const Statement& st) {
    BannedPlayer b;
    VAM_TRY(b.id, st.get_i64(0));
    VAM_TRY(b.player_name, st.get_text(1));
    VAM_TRY(b.eosid, st.get_text(2));
    VAM_TRY(b.ban_reason, st.get_opt_text(3));
    VAM_TRY(b.banned_at, st.get_i64(4));
    VAM_TRY(b.banned_until, st.get_opt_i64(5));
    VAM_TRY(auto permanent, st.get_i32(6));
    b.is_permanent = permanent == 1;
    VAM_TRY(b.banned_by, st.get_text(7));
    VAM_TRY(b.server_uuids, st.get_text(8));
    VAM_TRY(auto active, st.get_i32(9));
    b.is_active = active == 1;
    return b;
}

Result<BanQueueEntry> read_entry(const Statement& st) {
    BanQueueEntry e;
    VAM_TRY(e.id, st.get_i64(0));
    VAM_TRY(e.eosid, st.get_text(1));
    VAM_TRY(e.server_uuid, st.get_text(2));
    VAM_TRY(e.command_type, st.get_text(3));
    VAM_TRY(e.queued_at, st.get_i64(4));
    VAM_TRY(e.status, st.get_text(5));
    VAM_TRY(e.error_message, st.get_opt_text(6));
    VAM_TRY(e.retry_count, st.get_i32(7));
    return e;
}

}  // namespace

// A renewed row keeps its id, player_name and banned_by; reason, times and the permanent flag are
// replaced, and a lifted ban becomes active again. The scope is compared as text, so a ban for
// 'all' and one for a single server are separate rows for the same player.
Result<std::int64_t> create_ban(Connection& conn, const std::string& player_name, const std::string& eosid,
                                const std::optional<std::string>& ban_reason,
                                std::optional<std::int64_t> banned_until, bool is_permanent,
                                const std::string& server_uuids, std::int64_t now) {
    VAM_TRY(
        Statement st,
        conn.prepare("INSERT INTO banned_players (player_name, eosid, ban_reason, banned_at, banned_until, "
                     "is_permanent, banned_by, server_uuids, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                     "'user', ?7, 1) ON CONFLICT(eosid, server_uuids) DO UPDATE SET ban_reason = "
                     "excluded.ban_reason, banned_at = excluded.banned_at, banned_until = "
                     "excluded.banned_until, is_permanent = excluded.is_permanent, is_active = 1 "
                     "RETURNING id"));
    // Bound in the order of the SQL's placeholders, not of the parameters: now is ?4 (banned_at)
    // and comes before banned_until, ?5.
    st.bind_all(player_name, eosid, ban_reason, now, banned_until, is_permanent, server_uuids);
    VAM_TRY_VOID(st.step_row());
    // The id is read before run, because a row's columns are readable only while the statement
    // stands on that row.
    VAM_TRY(auto id, st.get_i64(0));
    VAM_TRY_VOID(st.run());
    return id;
}

namespace {

// When a server ban and an 'all' ban both hold, the later banned_at wins. The id settles bans made
// in the same second, so the answer is stable.
constexpr const char* kNewestHolding = "ORDER BY banned_at DESC, id DESC LIMIT 1";

// The newest holding ban of one player, on a statement prepared from kBanSelect + kHolds that may
// have run before.
Result<std::optional<BannedPlayer>> newest_holding_ban(Statement& st, const std::string& eosid,
                                                       const std::string& server_uuid, std::int64_t now) {
    // SQLite refuses new bindings on a statement that is still on a row, which is where the
    // previous player's lookup may have left it.
    st.reset();
    st.bind_all(eosid, server_uuid, now);
    return read_first_row(st, read_ban);
}

}  // namespace

Result<std::optional<BannedPlayer>> get_player_ban(Connection& conn, const std::string& eosid,
                                                   const std::string& server_uuid, std::int64_t now) {
    VAM_TRY(Statement st, conn.prepare(std::string(kBanSelect) + kHolds + kNewestHolding));
    return newest_holding_ban(st, eosid, server_uuid, now);
}

Result<std::vector<std::optional<BannedPlayer>>> get_player_bans(Connection& conn,
                                                                 const std::vector<std::string>& eosids,
                                                                 const std::string& server_uuid,
                                                                 std::int64_t now) {
    std::vector<std::optional<BannedPlayer>> out;
    // Nobody to look up, so nothing is prepared.
    if (eosids.empty()) return out;
    // One statement for the whole list: preparing it anew for each player costs more than the
    // lookup itself on the eosid index.
    VAM_TRY(Statement st, conn.prepare(std::string(kBanSelect) + kHolds + kNewestHolding));
    out.reserve(eosids.size());
    for (const auto& eosid : eosids) {
        // A player without a holding ban still adds an empty entry, so out[i] belongs to
        // eosids[i]. One failed lookup fails the whole list.
        VAM_TRY(auto ban, newest_holding_ban(st, eosid, server_uuid, now));
        out.push_back(std::move(ban));
    }
    return out;
}

// Uses the same condition as get_player_ban, so the two agree for the same time. COUNT gives one
// row even when nothing matches, so there is a row to step to.
Result<bool> is_player_banned(Connection& conn, const std::string& eosid, const std::string& server_uuid,
                              std::int64_t now) {
    VAM_TRY(Statement st, conn.prepare(std::string("SELECT COUNT(*) FROM banned_players ") + kHolds));
    st.bind_all(eosid, server_uuid, now);
    VAM_TRY_VOID(st.step_row());
    VAM_TRY(auto count, st.get_i64(0));
    return count > 0;
}

// Goes by is_active alone: a timed ban past its end is still listed until cleanup_expired_bans
// switches it off, although the player lookups no longer count it.
Result<std::vector<BannedPlayer>> get_active_bans(Connection& conn) {
    return query_rows(conn, std::string(kBanSelect) + "WHERE is_active = 1 ORDER BY banned_at DESC, id DESC",
                      read_ban);
}

// EXISTS can stop at the first active row and gives a single row holding 0 or 1. Like
// get_active_bans, it counts ended bans that have not been switched off yet.
Result<bool> has_active_bans(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare("SELECT EXISTS (SELECT 1 FROM banned_players WHERE is_active = 1)"));
    VAM_TRY_VOID(st.step_row());
    VAM_TRY(auto any, st.get_i64(0));
    return any != 0;
}

// Includes lifted and expired bans, whose rows stay in the table.
Result<std::vector<BannedPlayer>> get_all_bans(Connection& conn) {
    return query_rows(conn, std::string(kBanSelect) + "ORDER BY banned_at DESC, id DESC", read_ban);
}

// The scope must equal the stored text, unlike the lookups, which also find a server inside a
// longer scope. Lifting a player's ban on one server therefore leaves an 'all' ban in force.
Status deactivate_ban(Connection& conn, const std::string& eosid, const std::string& server_uuids) {
    VAM_TRY_VOID(
        conn.execute("UPDATE banned_players SET is_active = 0 WHERE eosid = ?1 AND server_uuids = ?2", eosid,
                     server_uuids));
    return {};
}

// The counterpart of the lookups' end test: a ban until 1000 holds at 999, and at 1000 it no
// longer holds and is switched off here. A NULL end never satisfies the comparison, which is what
// spares open-ended bans. Rows already inactive are filtered out, so a repeated call at the same
// time returns 0.
Result<int> cleanup_expired_bans(Connection& conn, std::int64_t now) {
    auto changed = conn.execute(
        "UPDATE banned_players SET is_active = 0 WHERE is_active = 1 AND is_permanent = 0 AND banned_until "
        "<= ?1",
        now);
    if (!changed.ok()) return err("Failed to cleanup expired bans: " + changed.error());
    return *changed;
}

// There is no check for an equal pending command; each call adds its own row.
Result<std::int64_t> enqueue_ban_command(Connection& conn, const std::string& eosid,
                                         const std::string& server_uuid, const std::string& command_type,
                                         std::int64_t now) {
    VAM_TRY_VOID(
        conn.execute("INSERT INTO ban_queue (eosid, server_uuid, command_type, queued_at, status, "
                     "retry_count) VALUES (?1, ?2, ?3, ?4, 'pending', 0)",
                     eosid, server_uuid, command_type, now));
    // SQLite keeps this value per connection, so it must be read before anything else inserts on
    // conn.
    return conn.last_insert_rowid();
}

// The id breaks ties within one second, so a ban and an unban queued together come back in the
// order they were queued.
Result<std::vector<BanQueueEntry>> get_pending_queue_entries(Connection& conn,
                                                             const std::string& server_uuid) {
    return query_rows(conn,

                      std::string(kQueueSelect) +
                          "WHERE server_uuid = ?1 AND status = 'pending' ORDER BY queued_at ASC, id ASC",
                      read_entry, server_uuid);
}

// The message is written on every call, replacing whatever an earlier attempt left. An unknown id
// changes no row and is not an error.
Status update_queue_entry_status(Connection& conn, std::int64_t id, const std::string& status,
                                 const std::optional<std::string>& error_message) {
    VAM_TRY_VOID(conn.execute("UPDATE ban_queue SET status = ?1, error_message = ?2 WHERE id = ?3", status,
                              error_message, id));
    return {};
}

// The addition happens inside the UPDATE, so no count read earlier can overwrite a newer one. The
// status is left as it is.
Status increment_queue_retry_count(Connection& conn, std::int64_t id) {
    auto r = conn.execute("UPDATE ban_queue SET retry_count = retry_count + 1 WHERE id = ?1", id);
    if (!r.ok()) return err("Failed to increment retry count: " + r.error());
    return {};
}

// Age is measured from queued_at, not from completion: with now at 10000, rows queued before 6400
// go and one queued at 6400 stays. A command that waited longer than an hour can go as soon as it
// is completed.
Status cleanup_completed_queue_entries(Connection& conn, std::int64_t now) {
    auto r = conn.execute("DELETE FROM ban_queue WHERE status = 'completed' AND queued_at < ?1", now - 3600);
    if (!r.ok()) return err("Failed to cleanup: " + r.error());
    return {};
}

// Moves the rows of every server and cannot tell an abandoned command from one still running, so
// it belongs before command processing starts. The retry count is not changed.
Result<int> requeue_executing_entries(Connection& conn) {
    return conn.execute("UPDATE ban_queue SET status = 'pending' WHERE status = 'executing'");
}

Result<int> cleanup_expired_bans_on_own_connection(const std::string& db_path, std::int64_t now) {
    VAM_TRY(auto conn, DatabaseManager::create_connection(db_path));
    return cleanup_expired_bans(conn, now);
}

}  // namespace vam::database
