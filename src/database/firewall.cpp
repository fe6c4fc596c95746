#include "database/firewall.hpp"

#include <algorithm>

namespace vam::database {

namespace {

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

}  // namespace

Status init_firewall_settings_table(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(firewall_layout("CREATE TABLE IF NOT EXISTS")));
    VAM_TRY(auto columns, table_columns(conn, "firewall_settings"));
    if (std::find(columns.begin(), columns.end(), "ports") == columns.end()) return {};
    // One transaction, so a rebuild that stops part-way leaves the legacy table and its rows as they were.
    VAM_TRY(Transaction tx, Transaction::begin(conn));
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

}  // namespace vam::database
