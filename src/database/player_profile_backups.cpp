/*
 * Builds and runs the statements for the archive rows of player profiles and turns result rows
 * into plain structs. Full rows share one SELECT prefix and one reader, whose column orders must
 * agree; the aggregate and lookup queries bring small readers of their own. Errors travel outward
 * as results, and the single-profile and EOS id lookups put a prefix in front to tell which step
 * failed. Nothing is kept between calls and no transaction is opened here, so statements that must
 * succeed together need one from the caller.
 */
#include "database/player_profile_backups.hpp"

#include "database/rows.hpp"
#include "utils/time.hpp"

namespace vam::database {

Status init_player_profile_backups_table(Connection& conn) {
    // The table comes first because the indexes name it, and the first failing statement ends the
    // loop with its error. IF NOT EXISTS lets this run again on a filled database, but it also
    // means that a column added to this text does not reach a table that already exists.
    for (const char* sql : {
             R"(CREATE TABLE IF NOT EXISTS player_profile_backups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    player_eosid TEXT NOT NULL,
    player_name TEXT NOT NULL,
    backup_type TEXT NOT NULL,
    arkprofile_filename TEXT NOT NULL,
    backup_path TEXT NOT NULL,
    backup_size_bytes INTEGER NOT NULL,
    map_name TEXT,
    created_at INTEGER NOT NULL,
    restored_at INTEGER,
    notes TEXT,
    FOREIGN KEY (profile_uuid) REFERENCES profiles(uuid) ON DELETE CASCADE
))",
             "CREATE INDEX IF NOT EXISTS idx_player_profile_backups_player ON "
             "player_profile_backups(player_eosid, "
             "profile_uuid)",
             "CREATE INDEX IF NOT EXISTS idx_player_profile_backups_created ON "
             "player_profile_backups(created_at)",
             "CREATE INDEX IF NOT EXISTS idx_player_profile_backups_type ON "
             "player_profile_backups(backup_type)",
             "CREATE INDEX IF NOT EXISTS idx_player_profile_backups_profile ON "
             "player_profile_backups(profile_uuid)",
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    return {};
}

namespace {

// Ends in a newline so that a WHERE clause can be appended directly. The reader below fetches by
// position, from id at 0 to notes at 11, so a column put in the middle shifts every index after
// it.
constexpr const char* kPlayerBackupColumns =
    "SELECT id, profile_uuid, player_eosid, player_name, backup_type,\n"
    "arkprofile_filename, backup_path, backup_size_bytes, map_name,\n"
    "created_at, restored_at, notes\n"
    "FROM player_profile_backups\n";

// Only map_name, restored_at and notes are read as optional, matching the columns the table
// declares without NOT NULL. The first column that fails ends the read, so a half-filled struct is
// not returned.
Result<PlayerProfileBackup> read_player_backup_row(const Statement& st) {
    PlayerProfileBackup b;
    VAM_TRY(b.id, st.get_i64(0));
    VAM_TRY(b.profile_uuid, st.get_text(1));
    VAM_TRY(b.player_eosid, st.get_text(2));
    VAM_TRY(b.player_name, st.get_text(3));
    VAM_TRY(b.backup_type, st.get_text(4));
    VAM_TRY(b.arkprofile_filename, st.get_text(5));
    VAM_TRY(b.backup_path, st.get_text(6));
    VAM_TRY(b.backup_size_bytes, st.get_i64(7));
    VAM_TRY(b.map_name, st.get_opt_text(8));
    VAM_TRY(b.created_at, st.get_i64(9));
    VAM_TRY(b.restored_at, st.get_opt_i64(10));
    VAM_TRY(b.notes, st.get_opt_text(11));
    return b;
}

}  // namespace

Result<std::int64_t> insert_player_profile_backup(Connection& conn, const NewPlayerProfileBackup& b) {
    // The values bind by position, the current time being ?9. restored_at is not listed, so it
    // starts as NULL and stays so until mark_player_backup_restored sets it.
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO player_profile_backups (profile_uuid, player_eosid, player_name, backup_type, "
        "arkprofile_filename, backup_path, backup_size_bytes, map_name, created_at, notes) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        b.profile_uuid, b.player_eosid, b.player_name, b.backup_type, b.arkprofile_filename, b.backup_path,
        b.backup_size_bytes, b.map_name, unix_seconds_now(), b.notes));
    // The id belongs to the connection, not to the statement: another insert on the same
    // connection before this call would change the answer, so the caller's hold must span both.
    return conn.last_insert_rowid();
}

Result<PlayerProfileBackup> get_player_profile_backup_by_id(Connection& conn, std::int64_t id) {
    VAM_TRY(Statement st, conn.prepare(std::string(kPlayerBackupColumns) + "WHERE id = ?1"));
    st.bind(1, id);
    VAM_TRY_VOID(st.step_row());
    return read_player_backup_row(st);
}

// A second restore overwrites the first time; only the latest one is kept.
Status mark_player_backup_restored(Connection& conn, std::int64_t id) {
    VAM_TRY_VOID(conn.execute("UPDATE player_profile_backups SET restored_at = ?1 WHERE id = ?2",
                              unix_seconds_now(), id));
    return {};
}

Result<std::vector<PlayerProfileBackup>> get_player_backups_by_eosid(Connection& conn,
                                                                     const std::string& eosid) {
    return query_rows(conn,
                      std::string(kPlayerBackupColumns) + "WHERE player_eosid = ?1\nORDER BY created_at DESC",
                      read_player_backup_row, eosid);
}

// Removes the row alone; the archive at backup_path is not touched here.
Status delete_player_profile_backup_row(Connection& conn, std::int64_t id) {
    VAM_TRY_VOID(conn.execute("DELETE FROM player_profile_backups WHERE id = ?1", id));
    return {};
}

// A renamed player gives one row per name: three backups as A and two as B under one EOS id come
// back as counts 3 and 2, not 5.
Result<std::vector<PlayerBackupUsageRow>> get_player_backup_usage(
    Connection& conn, const std::optional<std::string>& profile_uuid) {
    std::string sql =
        "SELECT player_eosid, player_name, SUM(backup_size_bytes), COUNT(*)\n"
        "FROM player_profile_backups\n";
    // ?1 is in the text only when a profile is given, so the bind below must depend on the same
    // condition.
    if (profile_uuid) sql += "WHERE profile_uuid = ?1\n";
    sql += "GROUP BY player_eosid, player_name\nORDER BY SUM(backup_size_bytes) DESC";
    VAM_TRY(Statement st, conn.prepare(sql));
    if (profile_uuid) st.bind(1, *profile_uuid);
    return read_rows(st, [](const Statement& st) -> Result<PlayerBackupUsageRow> {
        PlayerBackupUsageRow u;
        VAM_TRY(u.player_eosid, st.get_text(0));
        VAM_TRY(u.player_name, st.get_text(1));
        VAM_TRY(u.total_size_bytes, st.get_i64(2));
        VAM_TRY(u.backup_count, st.get_i64(3));
        return u;
    });
}

Result<BackupProfileRow> get_backup_profile(Connection& conn, const std::string& profile_uuid) {
    auto st = conn.prepare("SELECT install_path, name FROM profiles WHERE uuid = ?1");
    if (!st.ok()) return err("Failed to query profile: " + st.error());
    st->bind(1, profile_uuid);
    // Stepping and both column reads sit in one lambda so that each failure gets the same prefix;
    // an unreadable column is therefore reported as "Profile not found" too, just like a missing
    // row.
    auto row = [&]() -> Result<BackupProfileRow> {
        VAM_TRY_VOID(st->step_row());
        BackupProfileRow p;
        VAM_TRY(p.install_path, st->get_text(0));
        VAM_TRY(p.name, st->get_text(1));
        return p;
    }();
    if (!row.ok()) return err("Profile not found: " + row.error());
    return row;
}

Result<std::string> find_stored_player_eosid(Connection& conn, const std::string& player_name,
                                             const std::string& profile_uuid) {
    auto first_text = [](Statement& st) -> Result<std::string> {
        VAM_TRY_VOID(st.step_row());
        return st.get_text(0);
    };
    {
        auto st = conn.prepare(
            "SELECT eosid FROM player_storage WHERE name = ?1 AND server_uuid = ?2 "
            "ORDER BY last_seen DESC LIMIT 1");
        if (!st.ok()) return err("Failed to query player: " + st.error());
        st->bind_all(player_name, profile_uuid);
        // Any failure here, a missing row or a read error alike, falls through to the search over
        // all servers; only a failed prepare ends the lookup early. A player stored only under
        // server B but asked for with server A is thus found by the second query.
        if (auto found = first_text(*st); found.ok()) return found;
    }
    auto st =
        conn.prepare("SELECT eosid FROM player_storage WHERE name = ?1 ORDER BY last_seen DESC LIMIT 1");
    if (!st.ok()) return err("Failed to query player globally: " + st.error());
    st->bind(1, player_name);
    auto found = first_text(*st);
    if (!found.ok()) return err("Player not found in database: " + found.error());
    return found;
}

// The comparison is strict: with a cutoff of 1000, a backup made at 999 is listed and one made at
// 1000 is not.
Result<std::vector<PlayerProfileBackup>> get_player_backups_older_than(Connection& conn,
                                                                       std::int64_t cutoff) {
    return query_rows(conn,
                      std::string(kPlayerBackupColumns) + "WHERE created_at < ?1\nORDER BY created_at ASC",
                      read_player_backup_row, cutoff);
}

// Grouping is by EOS id alone, so two backups under an old name and two under a new one count as
// 4. With a limit of 3 that player is listed, while one with exactly 3 is not. The inner SELECT
// picks the name of the newest backup, the higher id deciding between equal times.
Result<std::vector<PlayerBackupExcess>> get_players_over_backup_limit(Connection& conn, std::uint32_t limit) {
    return query_rows(
        conn,
        "SELECT p.player_eosid, (SELECT n.player_name FROM player_profile_backups n WHERE "
        "n.player_eosid = p.player_eosid ORDER BY n.created_at DESC, n.id DESC LIMIT 1), "
        "COUNT(*) AS count\nFROM player_profile_backups p\nGROUP BY p.player_eosid\n"
        "HAVING count > ?1",
        [](const Statement& st) -> Result<PlayerBackupExcess> {
            PlayerBackupExcess e;
            VAM_TRY(e.player_eosid, st.get_text(0));
            VAM_TRY(e.player_name, st.get_text(1));
            VAM_TRY(e.count, st.get_i64(2));
            return e;
        },
        static_cast<std::int64_t>(limit));
}

// The id breaks ties between backups made in the same second, so repeated calls pick the same
// rows. A count of 0 gives an empty list; SQLite treats a negative LIMIT as no limit, so a
// negative count would return all of the player's backups.
Result<std::vector<PlayerBackupFile>> get_oldest_player_backups(Connection& conn, const std::string& eosid,
                                                                std::int64_t count) {
    return query_rows(
        conn,
        "SELECT id, backup_path FROM player_profile_backups\nWHERE player_eosid = ?1\n"
        "ORDER BY created_at ASC, id ASC\nLIMIT ?2",
        [](const Statement& st) -> Result<PlayerBackupFile> {
            PlayerBackupFile f;
            VAM_TRY(f.id, st.get_i64(0));
            VAM_TRY(f.backup_path, st.get_text(1));
            return f;
        },
        eosid, count);
}

// A column name cannot be a bound parameter, so it is joined into the SQL text; callers must pass
// a plain column name fixed in code.
Result<std::uint32_t> read_backup_settings_count(Connection& conn, std::string_view column) {
    VAM_TRY(Statement st,
            conn.prepare("SELECT " + std::string(column) + " FROM backup_settings WHERE id = 1"));
    VAM_TRY_VOID(st.step_row());
    VAM_TRY(std::int64_t v, st.get_i64(0));
    // Checked before the cast, which would otherwise wrap: -1 would become 4294967295 and
    // 4294967296 would become 0.
    if (v < 0 || v > 0xFFFFFFFFll) return err("out of range integral type conversion attempted");
    return static_cast<std::uint32_t>(v);
}

Result<std::vector<BackupProfileListing>> list_backup_profiles(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare("SELECT uuid, name, install_path FROM profiles"));
    // A profile whose row cannot be read is left out; it never hides the others.
    std::vector<BackupProfileListing> out;

    for (;;) {
        // A failing step still fails the whole call and drops the rows gathered so far. The column
        // reads below keep their results instead of returning early, which is what limits an
        // unreadable value to its own row.
        VAM_TRY(bool row, st.step());
        if (!row) return out;
        auto uuid = st.get_text(0);
        auto name = st.get_text(1);
        auto path = st.get_text(2);
        if (uuid.ok() && name.ok() && path.ok())
            out.push_back({std::move(*uuid), std::move(*name), std::move(*path)});
    }
}

}  // namespace vam::database
