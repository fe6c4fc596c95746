#include "database/ban_management.hpp"

#include <algorithm>

namespace vam::database {

namespace {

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

constexpr const char* kBanColumns[] = {"id",           "player_name",  "eosid",        "ban_reason",
                                       "banned_at",    "banned_until", "is_permanent", "banned_by",
                                       "server_uuids", "is_active"};

// Replaces the table by one of the current layout holding the same bans. Columns the old table
// lacks take their defaults; when two old rows share a player and scope, the later one is kept.
Status rebuild_banned_players(Connection& conn) {
    VAM_TRY(auto old_columns, table_columns(conn, "banned_players"));
    std::string names, values;
    for (const char* column : kBanColumns) {
        if (std::find(old_columns.begin(), old_columns.end(), column) == old_columns.end()) continue;
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += column;
        values += std::string_view(column) == "banned_until" ? kBannedUntilAsInteger : column;
    }
    VAM_TRY(Transaction tx, Transaction::begin(conn));
    VAM_TRY_VOID(conn.execute_batch("DROP TABLE IF EXISTS banned_players_rebuild"));
    VAM_TRY_VOID(conn.execute_batch(banned_players_layout("CREATE TABLE", "banned_players_rebuild")));
    VAM_TRY_VOID(conn.execute_batch("INSERT OR REPLACE INTO banned_players_rebuild (" + names + ") SELECT " +
                                    values + " FROM banned_players ORDER BY rowid"));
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

}  // namespace vam::database
