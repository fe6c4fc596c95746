// Taking a deleted profile's uuid out of the tables that remember it, on a real database file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/profile_references.hpp"

namespace vam::test {
namespace {

using database::cleanup_profile_references;
using database::parse_json_string_list;
using database::remove_key_from_json_map;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Removes one uuid from stored lists, maps and rows, first through the two text helpers and then
// through the full cleanup. The helpers return the new content with a flag saying whether anything
// was removed. Cleanup results show that unreadable text stays as it was and is logged, while a
// failing statement is reported in the returned error without stopping the other steps. Most tests
// plant rows that contain the uuid beside near misses, run the cleanup for "u" and compare the
// stored text.
TEST(ProfileReferences, StringListsLoseEveryCopyOfTheUuid) {
    auto r = parse_json_string_list(R"(["a","u","b","u"])", "u");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->list, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(r->removed);
    // Whole elements are compared, so a uuid that is merely part of a longer string does not
    // count.
    EXPECT_FALSE(parse_json_string_list(R"(["xu","ux"])", "u")->removed);
    // Valid JSON is not enough: an object, or an array holding a number, is rejected just like
    // broken text.
    for (const char* bad : {"{}", "[1]", "not json", ""})
        EXPECT_THAT(parse_json_string_list(bad, "u").error(), StartsWith("Failed to parse JSON list: "))
            << bad;
}

TEST(ProfileReferences, MapKeysAreRemovedAndAnEmptiedMapBecomesNull) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
        bool removed;
    } cases[] = {
        {R"({"a": 1})", std::string(R"({"a": 1})"), false},  // absent: the text as it was
        {R"({"u":{"x":[1, 2]},"a":"v"})", std::string(R"({"a":"v"})"), true},
        {R"({"u":5})", std::nullopt, true},
    };
    // An untouched map comes back with its original spacing, while a changed one is written anew
    // in compact form. A map whose only key was removed yields no text, which callers can store as
    // NULL.
    for (const auto& c : cases) {
        auto r = remove_key_from_json_map(c.in, "u");
        ASSERT_TRUE(r.ok()) << c.in;
        EXPECT_EQ(r->text, c.out) << c.in;
        EXPECT_EQ(r->removed, c.removed) << c.in;
    }
    EXPECT_THAT(remove_key_from_json_map("[]", "u").error(), StartsWith("Failed to parse JSON map: "));
    EXPECT_THAT(remove_key_from_json_map("{", "u").error(), StartsWith("Failed to parse JSON map: "));
}

TEST(ProfileReferences, AnEmptyDatabaseIsCleanedWithoutChanges) {
    Db db;
    // The settings table is compared as a whole before and after, so an unneeded rewrite that
    // altered a value would show.
    const std::string before = query_rows(db.conn, "SELECT * FROM auto_update_settings");
    EXPECT_TRUE(cleanup_profile_references(db.conn, "u").ok());
    EXPECT_EQ(query_rows(db.conn, "SELECT * FROM auto_update_settings"), before);
}

TEST(ProfileReferences, BansAreReadOnlyWhereTheQuotedUuidOccurs) {
    Db db;
    exec(db.conn,
         "INSERT INTO banned_players (eosid, player_name, banned_at, server_uuids) VALUES "
         "('a', 'n', 1, '[\"u\",\"u\"]'), ('b', 'n', 1, '[\"xu\",\"u-2\"]'), ('c', 'n', 1, 'all'), "
         "('d', 'n', 1, 'broken \"u\" json'), ('e', 'n', 1, '[\"v\",\"u\"]')");
    LogCapture log("database::profile_cleanup");
    ASSERT_TRUE(cleanup_profile_references(db.conn, "u").ok());
    // Row a listed only u, twice, so its list ran empty and the ban itself was deleted. Row b
    // holds longer ids, and c holds the plain word all, so neither contains the quoted uuid. Row e
    // keeps v.
    EXPECT_EQ(query_rows(db.conn, "SELECT eosid, server_uuids FROM banned_players ORDER BY eosid"),
              "b|[\"xu\",\"u-2\"]\nc|all\nd|broken \"u\" json\ne|[\"v\"]");
    // Row d, the fourth inserted, contains the quoted uuid but is no JSON list. It is logged and
    // left alone, and the cleanup still succeeds.
    EXPECT_TRUE(log.contains("[PROFILE_CLEANUP] Invalid banned_players.server_uuids JSON for id 4: "));
}

TEST(ProfileReferences, ScheduledCommandsKeepTheirOtherTargets) {
    Db db;
    // The group goes in first because command 2 targets it instead of a list of profiles. The rows
    // mix valid, invalid and NULL values to show that each column is handled separately.
    exec(db.conn,
         "INSERT INTO rcon_server_groups (name, created_at) VALUES ('g', 1);"
         "INSERT INTO rcon_scheduled_commands (id, profile_uuids, server_group_id, command, schedule_type, "
         "schedule_value, created_at, startup_tracking, shutdown_tracking) VALUES "
         "(1, 'not json', NULL, 'c', 'x', 'x', 1, '{\"u\":1,\"v\":2}', '{\"u\":1}'),"
         "(2, NULL, 1, 'c', 'x', 'x', 1, NULL, '{\"v\":3}'),"
         "(3, '[\"v\"]', NULL, 'c', 'x', 'x', 1, '[]', NULL)");
    LogCapture log("database::profile_cleanup");
    ASSERT_TRUE(cleanup_profile_references(db.conn, "u").ok());
    // Command 1 keeps its unreadable list, yet its tracking maps are still cleaned: startup loses
    // u and keeps v, and shutdown held only u and becomes NULL. Command 3 keeps its array because
    // it is not a map.
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT id, profile_uuids, startup_tracking, shutdown_tracking "
                         "FROM rcon_scheduled_commands"),
              "1|not json|{\"v\":2}|NULL\n2|NULL|NULL|{\"v\":3}\n3|[\"v\"]|[]|NULL");
    EXPECT_EQ(log.lines().size(), 2u);  // the invalid list, and the tracking text that is no map
    EXPECT_TRUE(log.contains(
        "Invalid rcon_scheduled_commands.profile_uuids JSON for id 1: Failed to parse JSON list: "));
    EXPECT_TRUE(log.contains("Invalid rcon_scheduled_commands.startup_tracking JSON for id 3: "));
}

TEST(ProfileReferences, UpdateSettingsAreSavedOnlyWhenTheyListedTheUuid) {
    Db db;
    exec(db.conn,
         "UPDATE auto_update_settings SET excluded_profile_uuids = '[\"v\"]', game_update_message = 'kept'");
    // A trigger shows whether the row was written at all.
    exec(db.conn,
         "CREATE TABLE writes (n INTEGER); CREATE TRIGGER w AFTER UPDATE ON auto_update_settings BEGIN "
         "INSERT INTO writes VALUES (1); END;");
    // The list names only v, so nothing is removed and the row must not be written.
    ASSERT_TRUE(cleanup_profile_references(db.conn, "u").ok());
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM writes"), "0");
    exec(db.conn,
         "UPDATE auto_update_settings SET excluded_profile_uuids = '[\"u\",\"v\"]'; DELETE FROM writes");
    ASSERT_TRUE(cleanup_profile_references(db.conn, "u").ok());
    // The setup's own UPDATE also fires the trigger, which is why the counter was emptied after
    // it. The single entry left comes from the cleanup.
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM writes"), "1");
    // Saving the shortened list must carry the other settings along, shown here by the message
    // that stays "kept".
    EXPECT_EQ(
        query_rows(db.conn, "SELECT excluded_profile_uuids, game_update_message FROM auto_update_settings"),
        "[\"v\"]|kept");
}

// Two tables are dropped so that two steps fail, while other tables still hold the uuid. The
// scheduled change is inserted before the history row that refers to it.
TEST(ProfileReferences, FailedStepsAreJoinedAndTheOthersStillRun) {
    Db db;
    exec(db.conn,
         "DROP TABLE firewall_settings; DROP TABLE ban_queue;"
         "INSERT INTO config_scheduled_changes (id, name, profile_uuids, config_type, key, value, "
         "schedule_type, "
         "schedule_value, created_at, updated_at) VALUES (1, 'n', '[\"v\"]', 'Game', 'k', 'v', 'x', 'x', 1, "
         "1);"
         "INSERT INTO config_scheduler_history (scheduled_change_id, scheduled_change_name, profile_uuid, "
         "action, "
         "config_type, key, timestamp) VALUES (1, 'n', 'u', 'apply', 'Game', 'k', 1);"
         "UPDATE backup_settings SET excluded_profile_uuids = '[\"u\"]' WHERE id = 1");
    auto r = cleanup_profile_references(db.conn, "u");
    ASSERT_FALSE(r.ok());
    // Each failed step adds its name and error, joined by " | " in the order the steps ran. One
    // failure is therefore enough to make the whole call fail.
    EXPECT_EQ(r.error(),
              "firewall_settings: Failed to delete firewall setting: no such table: firewall_settings | "
              "ban_management: Failed to delete ban_queue entries: no such table: ban_queue");
    // The history row for u is gone, so work done by other steps is kept and not rolled back when
    // the call returns an error.
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM config_scheduler_history"), "0");
    // An emptied list is stored as [], unlike an emptied tracking map, which becomes NULL.
    EXPECT_EQ(query_text(db.conn, "SELECT excluded_profile_uuids FROM backup_settings"), "[]");
}

}  // namespace
}  // namespace vam::test
