// The firewall settings rows on a real database file: what each operation writes and reads, its
// error texts, and which legacy column triggers the rebuild.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/firewall.hpp"

namespace vam::test {
namespace {

using namespace vam::database;

// Writes, reads, updates and deletes firewall settings rows through the functions under test, then
// compares the raw table text with the expected row. A small builder turns a uuid and a name into
// a full record with fixed times, so a changed column stands out in the joined text. The tests run
// on databases of their own and start without firewall rows. The last test instead builds the
// table by hand, because table setup has to meet a column that is already there.
FirewallSettings fw_row(const std::string& uuid, const std::string& name) {
    return {uuid,
            true,
            name,
            "Both",
            "ARK Server - " + name,
            "2024-01-01T00:00:00+00:00",
            "2024-01-01T00:00:00+00:00"};
}

// Rowid order gives the rows as they were inserted. Reading the table with plain SQL keeps the
// check independent of the getter under test.
std::string fw_rows(Connection& c) {
    return query_rows(c, "SELECT * FROM firewall_settings ORDER BY rowid");
}

TEST(FirewallSettingsRows, WriteReadUpdateAndDelete) {
    Db db;
    EXPECT_EQ(get_firewall_settings_by_profile(db.conn, "u1").value(), std::nullopt);
    ASSERT_TRUE(insert_firewall_settings(db.conn, fw_row("u1", "Island")).ok());
    EXPECT_EQ(get_firewall_settings_by_profile(db.conn, "u1").value(), fw_row("u1", "Island"));
    // The uuid is the unique key, so a second insert is refused rather than replacing the row.
    // Searching backwards from position 0 makes the comparison a prefix test, which leaves the
    // rest of SQLite's message open.
    auto twice = insert_firewall_settings(db.conn, fw_row("u1", "Island"));
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().rfind("Failed to insert firewall setting: UNIQUE constraint failed", 0), 0u)
        << twice.error();

    FirewallSettings changed = fw_row("u1", "Coast");
    changed.enabled = false;
    changed.protocol = "TCP";
    // A marker that must not reach the table: the update leaves created_at alone, so the row keeps
    // its 2024-01-01 time while updated_at moves on.
    changed.created_at = "never written";
    changed.updated_at = "2024-02-02T00:00:00.5+00:00";
    ASSERT_TRUE(update_firewall_settings(db.conn, changed).ok());
    EXPECT_EQ(fw_rows(db.conn),
              "u1|0|Coast|TCP|ARK Server - Coast|2024-01-01T00:00:00+00:00|2024-02-02T00:00:00.5+00:00");
    // This narrower update touches only the flag and updated_at; Coast and TCP from the full
    // update stay. The time is stored as the text given, so "later" is accepted.
    ASSERT_TRUE(update_firewall_enabled_status(db.conn, "u1", true, "later").ok());
    EXPECT_EQ(fw_rows(db.conn), "u1|1|Coast|TCP|ARK Server - Coast|2024-01-01T00:00:00+00:00|later");

    // Rows that do not exist change nothing and are no error.
    EXPECT_TRUE(update_firewall_settings(db.conn, fw_row("ghost", "G")).ok());
    EXPECT_TRUE(update_firewall_enabled_status(db.conn, "ghost", false, "t").ok());
    EXPECT_TRUE(delete_firewall_settings(db.conn, "ghost").ok());
    ASSERT_TRUE(delete_firewall_settings(db.conn, "u1").ok());
    EXPECT_EQ(fw_rows(db.conn), "");

    // Without the table each statement fails, which brings out the error texts. The delete and the
    // status update put their own prefix before SQLite's message, while the getter passes that
    // message on bare.
    exec(db.conn, "DROP TABLE firewall_settings");
    EXPECT_EQ(delete_firewall_settings(db.conn, "u1").error(),
              "Failed to delete firewall setting: no such table: firewall_settings");
    EXPECT_EQ(update_firewall_enabled_status(db.conn, "u1", true, "t").error(),
              "Failed to update firewall enabled status: no such table: firewall_settings");
    EXPECT_EQ(get_firewall_settings_by_profile(db.conn, "u1").error(), "no such table: firewall_settings");
}

TEST(FirewallSettingsRows, ListedByNameUpperCaseFirst) {
    Db db;
    for (const auto& [uuid, name] : std::vector<std::pair<std::string, std::string>>{
             {"1", "beta"}, {"2", "Zulu"}, {"3", "alpha"}, {"4", "Alpha"}})
        ASSERT_TRUE(insert_firewall_settings(db.conn, fw_row(uuid, name)).ok());
    std::vector<std::string> names;
    const auto rows = select_all_firewall_settings(db.conn);
    ASSERT_TRUE(rows.ok()) << rows.error();
    for (const auto& r : *rows) names.push_back(r.profile_name);
    // Names sort by byte value, not alphabetically without case: Z (90) comes before a (97), so
    // Zulu precedes alpha.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Zulu", "alpha", "beta"}));
}

// Two near misses, one differing in case and one with a longer name, must both come through table
// setup with the column still in place.
TEST(FirewallSettingsRows, OnlyAColumnNamedExactlyPortsTriggersTheRebuild) {
    for (const char* column : {"Ports", "ports_old"}) {
        // A fresh directory per pass keeps the second CREATE TABLE from meeting the first one's
        // table. It is declared before the connection, so the connection is destroyed first.
        TempDir dir("fw-legacy");
        auto conn = Connection::open(dir.file("db.sqlite")).value();
        exec(conn,
             std::string("CREATE TABLE firewall_settings (profile_uuid TEXT PRIMARY KEY, enabled INTEGER NOT "
                         "NULL DEFAULT 0, profile_name TEXT NOT NULL, protocol TEXT NOT NULL DEFAULT 'Both', "
                         "rule_name TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, ") +
                 column + " TEXT)");
        ASSERT_TRUE(init_firewall_settings_table(conn).ok());
        EXPECT_EQ(
            query_text(conn, std::string("SELECT COUNT(*) FROM pragma_table_info('firewall_settings') WHERE "
                                         "name = '") +
                                 column + "'"),
            "1")
            << column;
    }
}

}  // namespace
}  // namespace vam::test
