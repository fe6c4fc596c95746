/*
 * Stores one row of firewall settings per profile, keyed by the profile's uuid, and moves a table
 * of an older layout to the current one. Initialization comes first, because the reads and writes
 * name the current columns. Reads share a column list and a row reader, and writes share a helper
 * that puts the failed operation's name before the database error.
 */
#include "database/firewall.hpp"

#include <algorithm>

#include "database/rows.hpp"

namespace vam::database {

namespace {

// The fresh table and the rebuilt one both take their columns from here, so they cannot drift
// apart; `create` supplies only the words before the table name.
std::string firewall_layout(const char* create) {
    return std::string(create) + R"( firewall_settings (
    profile_uuid TEXT PRIMARY KEY,
    enabled INTEGER NOT NULL DEFAULT 0,
    profile_name TEXT NOT NULL,
    protocol TEXT NOT NULL DEFAULT 'Both',
    rule_name TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
))";
}

// The order must match the reads in read_firewall_settings_row, which go by position.
constexpr const char* kColumns =
    "profile_uuid, enabled, profile_name, protocol, rule_name, created_at, updated_at";

Result<FirewallSettings> read_firewall_settings_row(const Statement& st) {
    FirewallSettings s;
    int i = 0;
    VAM_TRY(s.profile_uuid, st.get_text(i++));
    VAM_TRY(s.enabled, st.get_bool(i++));
    VAM_TRY(s.profile_name, st.get_text(i++));
    VAM_TRY(s.protocol, st.get_text(i++));
    VAM_TRY(s.rule_name, st.get_text(i++));
    VAM_TRY(s.created_at, st.get_text(i++));
    VAM_TRY(s.updated_at, st.get_text(i++));
    return s;
}

// Drops the row count of a success, so an update or delete that matches no profile is reported as
// success too.
Status with_firewall_prefix(const char* prefix, Result<int> r) {
    if (!r.ok()) return err(prefix + r.error());
    return {};
}

}  // namespace

// CREATE TABLE IF NOT EXISTS leaves an older table untouched, so a "ports" column found afterwards
// marks the old layout. After the rebuild that column is gone, and the next call returns early.
Status init_firewall_settings_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(firewall_layout("CREATE TABLE IF NOT EXISTS")));
    VAM_TRY(auto columns, table_columns(conn, "firewall_settings"));
    if (std::find(columns.begin(), columns.end(), "ports") == columns.end()) return {};
    // One transaction, so a rebuild that stops part-way leaves the legacy table and its rows as they were.
    VAM_TRY(Transaction tx, Transaction::begin(conn));
    // The order matters: a leftover backup would make the copy fail, and the old table must be
    // dropped before its name can be used again. The INSERT with SELECT * matches columns by
    // position, so the backup's SELECT must list them in the order of firewall_layout.
    for (const std::string& sql : {
             std::string("DROP TABLE IF EXISTS firewall_settings_backup"),
             std::string(
                 "CREATE TABLE firewall_settings_backup AS SELECT profile_uuid, enabled, profile_name, "
                 "protocol, rule_name, created_at, updated_at FROM firewall_settings"),
             std::string("DROP TABLE firewall_settings"),
             firewall_layout("CREATE TABLE"),
             std::string("INSERT INTO firewall_settings SELECT * FROM firewall_settings_backup"),
             std::string("DROP TABLE firewall_settings_backup"),
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    return tx.commit();
}

Result<std::optional<FirewallSettings>> get_firewall_settings_by_profile(Connection& conn,
                                                                         const std::string& profile_uuid) {
    return query_first_row(
        conn, std::string("SELECT ") + kColumns + " FROM firewall_settings WHERE profile_uuid = ?1",
        read_firewall_settings_row, profile_uuid);
}

// profile_uuid is the primary key, so a second insert for the same profile fails instead of
// replacing the row.
Status insert_firewall_settings(Connection& conn, const FirewallSettings& s) {
    return with_firewall_prefix(
        "Failed to insert firewall setting: ",
        conn.execute("INSERT INTO firewall_settings (profile_uuid, enabled, profile_name, "
                     "protocol, rule_name, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, "
                     "?6, ?7)",
                     s.profile_uuid, s.enabled, s.profile_name, s.protocol, s.rule_name, s.created_at,
                     s.updated_at));
}

// created_at is not written, so a different value in `s` has no effect on the stored one.
Status update_firewall_settings(Connection& conn, const FirewallSettings& s) {
    return with_firewall_prefix(
        "Failed to update firewall setting: ",
        conn.execute("UPDATE firewall_settings SET enabled = ?1, profile_name = ?2, protocol = ?3, "
                     "rule_name = ?4, updated_at = ?5 WHERE profile_uuid = ?6",
                     s.enabled, s.profile_name, s.protocol, s.rule_name, s.updated_at, s.profile_uuid));
}

// Flips the switch without needing the other settings, so name, protocol and rule stay as stored.
// The caller supplies the timestamp.
Status update_firewall_enabled_status(Connection& conn, const std::string& profile_uuid, bool enabled,
                                      const std::string& updated_at) {
    return with_firewall_prefix(
        "Failed to update firewall enabled status: ",
        conn.execute("UPDATE firewall_settings SET enabled = ?1, updated_at = ?2 WHERE profile_uuid = ?3",
                     enabled, updated_at, profile_uuid));
}

Status delete_firewall_settings(Connection& conn, const std::string& profile_uuid) {
    return with_firewall_prefix(
        "Failed to delete firewall setting: ",
        conn.execute("DELETE FROM firewall_settings WHERE profile_uuid = ?1", profile_uuid));
}

Result<std::vector<FirewallSettings>> select_all_firewall_settings(Connection& conn) {
    return query_rows(conn,
                      std::string("SELECT ") + kColumns + " FROM firewall_settings ORDER BY profile_name",
                      read_firewall_settings_row);
}

}  // namespace vam::database
