#include "database/player_management.hpp"

#include "database/rows.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "utils/time.hpp"

namespace vam::database {

namespace {

std::string player_storage_layout(std::string_view name) {
    return "CREATE TABLE IF NOT EXISTS " + std::string(name) + R"( (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    account_name TEXT,
    eosid TEXT NOT NULL UNIQUE,
    server_uuid TEXT,
    server_name TEXT,
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    audit_notes TEXT,
    FOREIGN KEY (server_uuid) REFERENCES profiles (uuid) ON DELETE SET NULL
))";
}

Status create_storage_indexes(Connection& conn) {
    VAM_TRY_VOID(
        conn.execute_batch("CREATE INDEX IF NOT EXISTS idx_player_storage_eosid ON player_storage(eosid)"));
    VAM_TRY_VOID(conn.execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_player_storage_server ON player_storage(server_uuid)"));
    return conn.execute_batch(
        "CREATE INDEX IF NOT EXISTS idx_player_storage_last_seen ON player_storage(last_seen)");
}

// Copies one row per EOS id into a fresh table and puts it in the old one's place. Of each
// player's rows the newest (greatest last_seen, the first stored on a tie) gives the names, server
// and notes; the seen times span the whole group. One transaction: a failure leaves the old table.
Status rebuild_player_storage(Connection& conn, std::string_view temp) {
    const std::string t(temp);
    VAM_TRY(Transaction tx, Transaction::begin(conn));
    VAM_TRY_VOID(conn.execute_batch("DROP TABLE IF EXISTS " + t));
    VAM_TRY_VOID(conn.execute_batch(player_storage_layout(t)));
    // A server that is no longer a profile cannot be named under the foreign key; the row keeps
    // its player and loses only that reference, as a profile deletion would have done.
    VAM_TRY_VOID(conn.execute_batch(
        "INSERT INTO " + t +
        " (name, account_name, eosid, server_uuid, server_name, first_seen, last_seen, audit_notes)\n"
        "SELECT p.name, p.account_name, p.eosid,\n"
        "       CASE WHEN p.server_uuid IN (SELECT uuid FROM profiles) THEN p.server_uuid END,\n"
        "       p.server_name, g.first_seen, g.last_seen, p.audit_notes\n"
        "FROM (SELECT eosid, MIN(first_seen) as first_seen, MAX(last_seen) as last_seen\n"
        "      FROM player_storage GROUP BY eosid) g\n"
        "JOIN player_storage p ON p.rowid = (SELECT q.rowid FROM player_storage q WHERE q.eosid = g.eosid\n"
        "                                    ORDER BY q.last_seen DESC, q.rowid ASC LIMIT 1)\n"
        "ORDER BY g.first_seen, p.rowid"));
    VAM_TRY_VOID(conn.execute_batch("DROP TABLE player_storage"));
    VAM_TRY_VOID(conn.execute_batch("ALTER TABLE " + t + " RENAME TO player_storage"));
    VAM_TRY_VOID(create_storage_indexes(conn));
    return tx.commit();
}

}  // namespace

Status init_player_tables(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(player_storage_layout("player_storage")));

    bool has_account_name = false;
    if (auto probe = conn.prepare(
            "SELECT COUNT(*) FROM pragma_table_info('player_storage') WHERE name='account_name'");
        probe.ok() && probe->step().value_or(false)) {
        auto n = probe->get_i32(0);
        has_account_name = n.ok() && *n > 0;
    }
    if (!has_account_name) {
        print_line("Migration: Adding account_name column to player_storage...");
        VAM_TRY_VOID(conn.execute_batch("ALTER TABLE player_storage ADD COLUMN account_name TEXT"));
        print_line("Migration: account_name column added successfully!");
    }

    VAM_TRY_VOID(create_storage_indexes(conn));

    if (!statement_compiles(conn, "SELECT audit_notes FROM player_storage LIMIT 1")) {
        VAM_TRY_VOID(conn.execute_batch("ALTER TABLE player_storage ADD COLUMN audit_notes TEXT"));
        print_line("Migration: Added audit_notes column to player_storage table");
    }

    bool duplicates = false;
    if (auto probe = conn.prepare("SELECT COUNT(*) > COUNT(DISTINCT eosid) FROM player_storage");
        probe.ok() && probe->step().value_or(false)) {
        auto v = probe->get_bool(0);
        duplicates = v.ok() && *v;
    }
    if (duplicates) {
        print_line("Migration: Converting player_storage to global tracking for cluster support...");
        VAM_TRY_VOID(rebuild_player_storage(conn, "player_storage_new"));
        print_line("Migration: Successfully converted to global player tracking!");
    }

    std::optional<std::string> create_sql;
    if (auto probe =
            conn.prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name='player_storage'");
        probe.ok() && probe->step().value_or(false)) {
        if (auto text = probe->get_text(0); text.ok()) create_sql = std::move(text).value();
    }
    if (create_sql && (create_sql->find("server_uuid TEXT NOT NULL") != std::string::npos ||
                       create_sql->find("server_name TEXT NOT NULL") != std::string::npos)) {
        print_line("Migration: Fixing player_storage schema conflict (making server fields nullable)...");
        VAM_TRY_VOID(rebuild_player_storage(conn, "player_storage_fixed"));
        print_line("Migration: Successfully fixed player_storage schema conflict!");
    }

    for (const char* sql : {
             R"(CREATE TABLE IF NOT EXISTS player_server_data (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    eosid TEXT NOT NULL,
    server_uuid TEXT NOT NULL,
    server_name TEXT NOT NULL,
    player_data_id INTEGER,
    level INTEGER,
    tribe_name TEXT,
    tribe_id INTEGER,
    is_tribe_admin INTEGER NOT NULL DEFAULT 0,
    is_tribe_owner INTEGER NOT NULL DEFAULT 0,
    tribe_owner_data_id INTEGER,
    tribe_member_count INTEGER,
    tribe_members TEXT,
    total_engram_points INTEGER,
    free_engram_points INTEGER,
    is_admin INTEGER NOT NULL DEFAULT 0,
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    UNIQUE(eosid, server_uuid),
    FOREIGN KEY (server_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))",
             "CREATE INDEX IF NOT EXISTS idx_player_server_data_eosid ON player_server_data(eosid)",
             "CREATE INDEX IF NOT EXISTS idx_player_server_data_server ON player_server_data(server_uuid)",
             "CREATE INDEX IF NOT EXISTS idx_player_server_data_tribe ON player_server_data(tribe_id)",
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    return {};
}

namespace {

constexpr const char* kPlayerManagementLog = "database::player_management";

template <class T>
std::string shown(const std::optional<T>& v) {
    if (!v) return "None";
    if constexpr (std::is_same_v<T, std::string>)
        return "Some(\"" + *v + "\")";
    else
        return "Some(" + std::to_string(*v) + ")";
}

Result<std::optional<std::int32_t>> opt_i32(const Statement& st, int i) {
    if (st.is_null(i)) return std::optional<std::int32_t>{};
    VAM_TRY(std::int32_t v, st.get_i32(i));
    return std::optional<std::int32_t>(v);
}

// The id of the row the lookup finds; none when it finds none or fails in any way, which the
// callers answer with an INSERT (a row that does exist then fails on its UNIQUE constraint).
std::optional<std::int64_t> found_id(Statement& lookup) {
    auto row = lookup.step();
    std::optional<std::int64_t> id;
    if (row.ok() && *row)
        if (auto v = lookup.get_i64(0); v.ok()) id = *v;
    lookup.reset();
    return id;
}

// The bits of an unsigned id as the signed value SQLite stores.
std::optional<std::int64_t> as_signed(const std::optional<std::uint64_t>& v) {
    if (!v) return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

// Runs one bound write and makes the statement ready for the next.
Status run_write(Statement& st) {
    auto s = st.run();
    st.reset();
    return s;
}

constexpr const char* kStoredPlayerColumns =
    "SELECT id, name, account_name, eosid, server_uuid, server_name, first_seen, last_seen, audit_notes "
    "FROM player_storage";

Result<StoredPlayer> read_stored_player(const Statement& st) {
    StoredPlayer p;
    VAM_TRY(p.id, st.get_i64(0));
    VAM_TRY(p.name, st.get_text(1));
    VAM_TRY(p.account_name, st.get_opt_text(2));
    VAM_TRY(p.eosid, st.get_text(3));
    VAM_TRY(p.server_uuid, st.get_opt_text(4));
    VAM_TRY(p.server_name, st.get_opt_text(5));
    VAM_TRY(p.first_seen, st.get_i64(6));
    VAM_TRY(p.last_seen, st.get_i64(7));
    VAM_TRY(p.audit_notes, st.get_opt_text(8));
    return p;
}

}  // namespace

Result<std::vector<StoredPlayer>> get_stored_players_by_eosid(Connection& conn, const std::string& eosid) {
    return query_rows(conn, std::string(kStoredPlayerColumns) + " WHERE eosid = ?1 ORDER BY last_seen DESC",
                      read_stored_player, eosid);
}

Result<std::vector<StoredPlayer>> get_all_stored_players(Connection& conn) {
    return query_rows(conn, std::string(kStoredPlayerColumns) + " ORDER BY last_seen DESC",
                      read_stored_player);
}

Result<std::uint32_t> sync_players_to_storage(Connection& conn, const std::vector<PlayerSyncData>& players) {
    const std::int64_t now = unix_seconds_now();
    VAM_TRY(Transaction tx, Transaction::begin(conn));
    VAM_TRY(Statement lookup, conn.prepare("SELECT id, first_seen, name, account_name FROM player_storage "
                                           "WHERE eosid = ?1"));
    // An empty name keeps the stored one: an RCON list carries no character names, and a refresh over
    // RCON must not wipe the name a plugin list recorded.
    VAM_TRY(Statement update, conn.prepare("UPDATE player_storage SET name = CASE WHEN ?1 = '' THEN name "
                                           "ELSE ?1 END, account_name = ?2, server_uuid = ?3, "
                                           "server_name = ?4, last_seen = ?5 WHERE id = ?6"));
    VAM_TRY(Statement insert,
            conn.prepare("INSERT INTO player_storage (name, account_name, eosid, server_uuid, "
                         "server_name, first_seen, last_seen) VALUES (?1, ?2, ?3, ?4, ?5, "
                         "?6, ?7)"));
    std::uint32_t added = 0, updated = 0;
    for (const auto& p : players) {
        lookup.bind(1, p.eosid);
        Status written;
        if (auto id = found_id(lookup)) {
            update.bind_all(p.name, p.account_name, p.server_uuid, p.server_name, p.last_seen, *id);
            written = run_write(update);
            if (written.ok()) ++updated;
        } else {
            insert.bind_all(p.name, p.account_name, p.eosid, p.server_uuid, p.server_name, now, p.last_seen);
            written = run_write(insert);
            if (written.ok()) ++added;
        }
        if (!written.ok()) {
            // What was written before the failure stays written.
            (void)tx.commit();
            return err(written.take_error());
        }
    }
    VAM_TRY_VOID(tx.commit());
    print_line("Player sync completed: " + std::to_string(added) + " added, " + std::to_string(updated) +
               " updated");
    return added + updated;
}

Status update_player_audit_notes(Connection& conn, std::int64_t id, const std::optional<std::string>& notes) {
    VAM_TRY_VOID(conn.execute("UPDATE player_storage SET audit_notes = ?1 WHERE id = ?2", notes, id));
    return {};
}

std::string json_write_tribe_members(const std::vector<TribeMemberInfo>& members) {
    Json list = Json::array();
    for (const auto& m : members)
        list.push_back(Json{{"name", m.name},
                            {"player_data_id", m.player_data_id ? Json(*m.player_data_id) : Json(nullptr)}});
    return json_write(list);
}

Result<std::uint32_t> sync_player_server_data(Connection& conn,
                                              const std::vector<PlayerServerDataRecord>& records) {
    const std::int64_t now = unix_seconds_now();
    VAM_TRY(Transaction tx, Transaction::begin(conn));
    VAM_TRY(Statement lookup,
            conn.prepare("SELECT id, player_data_id, tribe_name, tribe_id, is_tribe_admin, is_tribe_owner, "
                         "tribe_members FROM player_server_data WHERE eosid = ?1 AND server_uuid = ?2"));
    VAM_TRY(
        Statement update,
        conn.prepare("UPDATE player_server_data SET server_name = ?1, player_data_id = ?2, level = ?3, "
                     "tribe_name = ?4, tribe_id = ?5, is_tribe_admin = ?6, is_tribe_owner = ?7, "
                     "tribe_owner_data_id = ?8, tribe_member_count = ?9, tribe_members = ?10, "
                     "total_engram_points = ?11, free_engram_points = ?12, is_admin = ?13, last_seen = ?14 "
                     "WHERE id = ?15"));
    VAM_TRY(Statement insert,
            conn.prepare(
                "INSERT INTO player_server_data (eosid, server_uuid, server_name, player_data_id, level, "
                "tribe_name, tribe_id, is_tribe_admin, is_tribe_owner, tribe_owner_data_id, "
                "tribe_member_count, tribe_members, total_engram_points, free_engram_points, is_admin, "
                "first_seen, last_seen) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                "?14, ?15, ?16, ?17)"));
    std::uint32_t count = 0;
    for (const auto& r : records) {
        const bool owner =
            r.player_data_id && r.tribe_owner_data_id && *r.player_data_id == *r.tribe_owner_data_id;
        VAM_LOG_DEBUG(kPlayerManagementLog,
                      "[PLAYER-SERVER-SYNC] Syncing player {} on server {}: player_data_id={}, "
                      "tribe_owner_data_id={}, is_tribe_owner={}, tribe_members={}, tribe_member_count={}",
                      r.eosid, r.server_name, shown(r.player_data_id), shown(r.tribe_owner_data_id), owner,
                      shown(r.tribe_members), shown(r.tribe_member_count));
        lookup.bind(1, r.eosid).bind(2, r.server_uuid);
        Status written;
        if (auto id = found_id(lookup)) {
            update.bind_all(r.server_name, as_signed(r.player_data_id), r.level, r.tribe_name,
                            as_signed(r.tribe_id), r.is_tribe_admin, owner, as_signed(r.tribe_owner_data_id),
                            r.tribe_member_count, r.tribe_members, r.total_engram_points,
                            r.free_engram_points, r.is_admin, static_cast<std::int64_t>(r.last_seen), *id);
            written = run_write(update);
        } else {
            insert.bind_all(r.eosid, r.server_uuid, r.server_name, as_signed(r.player_data_id), r.level,
                            r.tribe_name, as_signed(r.tribe_id), r.is_tribe_admin, owner,
                            as_signed(r.tribe_owner_data_id), r.tribe_member_count, r.tribe_members,
                            r.total_engram_points, r.free_engram_points, r.is_admin, now,
                            static_cast<std::int64_t>(r.last_seen));
            written = run_write(insert);
        }
        if (!written.ok()) {
            (void)tx.commit();
            return err(written.take_error());
        }
        ++count;
    }
    VAM_TRY_VOID(tx.commit());
    return count;
}

Result<std::vector<PlayerServerData>> get_player_server_data(Connection& conn, const std::string& eosid) {
    return query_rows(
        conn,
        "SELECT id, eosid, server_uuid, server_name, player_data_id, level, tribe_name, tribe_id, "
        "is_tribe_admin, is_tribe_owner, tribe_owner_data_id, tribe_member_count, tribe_members, "
        "total_engram_points, free_engram_points, is_admin, first_seen, last_seen FROM "
        "player_server_data WHERE eosid = ?1 ORDER BY last_seen DESC",
        [](const Statement& st) -> Result<PlayerServerData> {
            PlayerServerData d;
            VAM_TRY(d.id, st.get_i64(0));
            VAM_TRY(d.eosid, st.get_text(1));
            VAM_TRY(d.server_uuid, st.get_text(2));
            VAM_TRY(d.server_name, st.get_text(3));
            VAM_TRY(d.player_data_id, st.get_opt_i64(4));
            VAM_TRY(d.level, opt_i32(st, 5));
            VAM_TRY(d.tribe_name, st.get_opt_text(6));
            VAM_TRY(d.tribe_id, st.get_opt_i64(7));
            VAM_TRY(d.is_tribe_admin, st.get_bool(8));
            VAM_TRY(d.is_tribe_owner, st.get_bool(9));
            VAM_TRY(d.tribe_owner_data_id, st.get_opt_i64(10));
            VAM_TRY(d.tribe_member_count, opt_i32(st, 11));
            VAM_TRY(d.tribe_members, st.get_opt_text(12));
            VAM_TRY(d.total_engram_points, opt_i32(st, 13));
            VAM_TRY(d.free_engram_points, opt_i32(st, 14));
            VAM_TRY(d.is_admin, st.get_bool(15));
            VAM_TRY(d.first_seen, st.get_i64(16));
            VAM_TRY(d.last_seen, st.get_i64(17));
            return d;
        },
        eosid);
}

Result<bool> delete_player_server_data(Connection& conn, std::int64_t id) {
    VAM_TRY(int changed, conn.execute("DELETE FROM player_server_data WHERE id = ?1", id));
    return changed > 0;
}

}  // namespace vam::database
