#include "database/player_management.hpp"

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

}  // namespace vam::database
