// The key/value settings: table operations, typed getters with their defaults, and the server
// shutdown settings.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/settings.hpp"

namespace vam::test {
namespace {

using namespace vam::database;

// Exercises the settings table at two levels: reading, writing and listing single keys, and typed
// groups of settings built on top of them. Tests often bypass the functions with plain SQL, to
// remove seeded rows, plant odd text or install triggers that count or refuse writes. A recurring
// distinction is between an absent key, which gets a default, and a key whose text does not parse,
// which is an error for some settings and a fallback for others. Reads return a result that may
// hold an optional, so a missing key is told apart from a failure. Each test opens its own
// database, whose seeded rows several expectations rely on.
TEST(DatabaseSettings, UpdateInsertsAbsentKeysAndKeepsIds) {
    Db db;
    auto fresh = update_setting(db.conn, "brand_new", "x");
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    EXPECT_EQ(fresh->id, db.conn.last_insert_rowid());
    EXPECT_EQ(fresh->value, "x");

    auto before = read_setting(db.conn, "cache_directory");
    ASSERT_TRUE(before.ok() && *before);
    auto same = update_setting(db.conn, "cache_directory", "");  // the stored value: still a changed row
    ASSERT_TRUE(same.ok());
    // Compares the whole record, id included; the two stars open the result and then the optional.
    EXPECT_EQ(*same, **before);
    auto changed = update_setting(db.conn, "cache_directory", "C:\\cache");
    ASSERT_TRUE(changed.ok());
    // The same id shows that the row was changed in place, not deleted and inserted again.
    EXPECT_EQ(changed->id, (*before)->id);
    EXPECT_EQ(changed->value, "C:\\cache");

    // Unlike update_setting, insert_setting refuses an existing key. The database's own message
    // follows the prefix, and the stored value stays untouched.
    auto dup = insert_setting(db.conn, "brand_new", "y");
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error(), "Failed to insert setting: UNIQUE constraint failed: settings.key");
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'brand_new'"), "x");

    // Deleting a key that does not exist counts as success.
    EXPECT_TRUE(delete_setting(db.conn, "never_there").ok());
    EXPECT_TRUE(delete_setting(db.conn, "brand_new").ok());
    auto gone = read_setting(db.conn, "brand_new");
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(*gone);
}

TEST(DatabaseSettings, SetIfChangedWritesOnlyDifferences) {
    Db db;
    // The triggers count rows written to settings, which reveals a needless write of an equal
    // value that a look at the values alone would miss.
    exec(db.conn,
         "CREATE TABLE writes (n INTEGER); INSERT INTO writes VALUES (0);"
         "CREATE TRIGGER count_updates AFTER UPDATE ON settings BEGIN UPDATE writes SET n = n + 1; END;"
         "CREATE TRIGGER count_inserts AFTER INSERT ON settings BEGIN UPDATE writes SET n = n + 1; END;");
    ASSERT_TRUE(set_setting_if_changed(db.conn, "shutdown_timer_minutes", "10").ok());  // seeded value
    ASSERT_TRUE(set_setting_if_changed(db.conn, "absent_key", "").ok());                // absent counts as ''
    EXPECT_EQ(query_text(db.conn, "SELECT n FROM writes"), "0");
    EXPECT_FALSE(*read_setting(db.conn, "absent_key"));
    ASSERT_TRUE(set_setting_if_changed(db.conn, "absent_key", "v").ok());
    ASSERT_TRUE(set_setting_if_changed(db.conn, "shutdown_timer_minutes", "12").ok());
    // One insert for absent_key and one update for the timer; the two calls before them added
    // nothing.
    EXPECT_EQ(query_text(db.conn, "SELECT n FROM writes"), "2");
}

TEST(DatabaseSettings, ListIsOrderedByKeyBytes) {
    Db db;
    // Upper-case letters come before lower-case ones in byte order, so the expected order is B, a,
    // b, whatever the order of insertion.
    exec(
        db.conn,
        "DELETE FROM settings; INSERT INTO settings (key, value) VALUES ('b', '2'), ('B', '1'), ('a', '3');");
    auto all = list_settings(db.conn);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].key, "B");
    EXPECT_EQ((*all)[1].key, "a");
    EXPECT_EQ((*all)[2].key, "b");
    // Ids are never handed out twice: the rows after the 34 deleted seeds start at 35.
    EXPECT_EQ(json_write(to_json((*all)[0])), R"({"id":36,"key":"B","value":"1"})");
    exec(db.conn, "DELETE FROM settings");
    EXPECT_TRUE(list_settings(db.conn)->empty());
}

TEST(DatabaseSettings, TypedGettersAndTheirDefaults) {
    Db db;
    EXPECT_EQ(*read_cache_directory(db.conn), "");
    exec(db.conn, "DELETE FROM settings WHERE key = 'cache_directory'");
    EXPECT_EQ(*read_cache_directory(db.conn), "");

    // Only the exact text "true" enables the cleanup; "TRUE" reads as false without an error. Days
    // allow a leading plus and go up to 4294967295, while an absent key gives 30. Text that does
    // not parse fails the whole read, so the wanted values in those cases are never looked at.
    struct Case {
        const char* enabled;  // nullptr: key absent
        const char* days;
        bool want_enabled;
        std::uint32_t want_days;
        const char* error;
    } cases[] = {
        {"true", "45", true, 45, nullptr},
        {"TRUE", "+45", false, 45, nullptr},
        {nullptr, nullptr, false, 30, nullptr},
        {"false", "4294967295", false, 4294967295u, nullptr},
        {"true", "45 ", false, 0, "Invalid retention days value"},
        {"true", "-1", false, 0, "Invalid retention days value"},
        {"true", "", false, 0, "Invalid retention days value"},
        {"true", "+", false, 0, "Invalid retention days value"},
        {"true", "4294967296", false, 0, "Invalid retention days value"},
    };
    for (const auto& c : cases) {
        // Clears both keys before each case, so that a nullptr means an absent row and not what
        // the previous case left behind.
        exec(db.conn, "DELETE FROM settings WHERE key LIKE 'log_cleanup_%'");
        if (c.enabled) ASSERT_TRUE(update_setting(db.conn, "log_cleanup_enabled", c.enabled).ok());
        if (c.days) ASSERT_TRUE(update_setting(db.conn, "log_cleanup_retention_days", c.days).ok());
        auto r = read_log_cleanup_settings(db.conn);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.days;
            EXPECT_EQ(r.error(), c.error);
        } else {
            ASSERT_TRUE(r.ok()) << c.days << ": " << r.error();
            EXPECT_EQ(r->enabled, c.want_enabled);
            EXPECT_EQ(r->retention_days, c.want_days);
        }
    }
}

TEST(DatabaseSettings, BackupCleanupReadsTheKeysAndTheRow) {
    Db db;
    // The group is gathered from two tables: the switch from settings, the count limit from
    // backup_settings. The 7 shows that a flag column other than 0 and 1 still reads as true.
    exec(db.conn,
         "UPDATE settings SET value = 'true' WHERE key = 'backup_cleanup_enabled';"
         "UPDATE backup_settings SET backup_cleanup_max_backup_count_enabled = 7, "
         "backup_cleanup_max_backup_count = 12;");
    auto r = read_backup_cleanup_settings(db.conn);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->enabled);
    EXPECT_EQ(r->retention_days, 30u);
    EXPECT_TRUE(r->max_backup_count_enabled);
    EXPECT_EQ(r->max_backup_count, 12u);
    // The row has no defaults to fall back on: without it the whole read fails, although the keys
    // in settings are still there.
    exec(db.conn, "DELETE FROM backup_settings");
    auto missing = read_backup_cleanup_settings(db.conn);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), kNoRows);
}

TEST(DatabaseSettings, WindowBehaviourReadsDefaultsAndWritesAsOneGroup) {
    Db db;
    exec(db.conn, "DELETE FROM settings WHERE key LIKE 'ui_%'");
    AppWindowBehaviorSettings absent;
    // Absent keys read as true for these badges. That differs from a default-constructed struct,
    // as the write further down shows, where the untouched eos badge is stored as false.
    absent.show_admin_badge = absent.show_eos_badge = absent.show_steamcmd_badge =
        absent.show_plugin_update_badge = true;
    EXPECT_EQ(*read_window_behavior_settings(db.conn), absent);

    // Three kinds of stored value: a JSON object where a list is expected reads as an empty list,
    // '1' is not "true" and so turns off a badge that an absent key would leave on, and 'true' is
    // the accepted form.
    exec(db.conn,
         "INSERT INTO settings (key, value) VALUES ('ui_auto_start_excluded_profiles', '{\"a\":1}'), "
         "('ui_show_admin_badge', '1'), ('ui_minimize_to_tray', 'true')");
    auto odd = read_window_behavior_settings(db.conn);
    ASSERT_TRUE(odd.ok()) << odd.error();
    EXPECT_TRUE(odd->auto_start_excluded_profiles.empty());
    EXPECT_FALSE(odd->show_admin_badge);
    EXPECT_TRUE(odd->minimize_to_tray);

    AppWindowBehaviorSettings s;
    s.close_to_tray_option = true;
    s.auto_start_excluded_profiles = {"p1", "p2"};
    s.show_player_count_badge = true;
    ASSERT_TRUE(write_window_behavior_settings(db.conn, s).ok());
    EXPECT_EQ(*read_window_behavior_settings(db.conn), s);
    // The rows come back in key order: the excluded profiles, minimize to tray, the eos badge.
    // Fields the struct left at their defaults are written too, which overwrites the earlier
    // 'true' of minimize to tray.
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT value FROM settings WHERE key IN ('ui_auto_start_excluded_profiles', "
                         "'ui_minimize_to_tray', 'ui_show_eos_badge') ORDER BY key"),
              "[\"p1\",\"p2\"]\nfalse\nfalse");

    // A key that cannot be written part-way through leaves every key of the group as it was.
    const std::string before = query_rows(db.conn, "SELECT key, value FROM settings ORDER BY key");
    // Refuses a single key of the group. It fires on UPDATE, so it depends on that key already
    // having a row.
    exec(db.conn,
         "CREATE TRIGGER refuse_badge BEFORE UPDATE ON settings WHEN NEW.key = 'ui_show_admin_badge' "
         "BEGIN SELECT RAISE(ABORT, 'badge refused'); END;");
    AppWindowBehaviorSettings other;
    other.minimize_to_tray = true;
    auto failed = write_window_behavior_settings(db.conn, other);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Failed to update setting: badge refused");
    // The full table is compared, so a key written before the refused one would show up here if it
    // were not rolled back.
    EXPECT_EQ(query_rows(db.conn, "SELECT key, value FROM settings ORDER BY key"), before);
    // A failed group write must also end its transaction, or the connection would stay inside it
    // for later callers.
    EXPECT_FALSE(db.conn.in_transaction());
    exec(db.conn, "DROP TRIGGER refuse_badge");
    other.auto_start_excluded_profiles.clear();
    ASSERT_TRUE(write_window_behavior_settings(db.conn, other).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'ui_auto_start_excluded_profiles'"),
              "[]");
}

TEST(DatabaseSettings, ShutdownSettingsFreshDefaultsAndFallbacks) {
    Db db;
    auto fresh = read_server_shutdown_settings(db.conn);
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    auto defaults = default_server_shutdown_settings();
    // Pins the built-in texts by their length in bytes, so an accidental edit is noticed.
    EXPECT_EQ(defaults.warning_message.size(), 129u);
    EXPECT_EQ(defaults.cancel_message.size(), 44u);
    // A fresh file holds the seeded texts, which differ from the built-in ones by one line feed.
    ServerShutdownSettings expected = defaults;
    // Inserting at the position of the placeholder puts the line feed directly before it.
    expected.warning_message.insert(expected.warning_message.find("{reason}"), "\n");
    expected.cancel_message.insert(expected.cancel_message.find("{reason}"), "\n");
    EXPECT_EQ(*fresh, expected);

    // One key goes missing and another gets a capitalised 'True', so a default and an unaccepted
    // spelling are tested in the same read.
    exec(db.conn,
         "DELETE FROM settings WHERE key = 'shutdown_warning_message';"
         "UPDATE settings SET value = 'True' WHERE key = 'shutdown_check_players_online';");
    auto partial = read_server_shutdown_settings(db.conn);
    ASSERT_TRUE(partial.ok());
    // Keys fall back one by one: the missing warning gives the built-in text, while the cancel
    // message keeps its seeded form with the line feed.
    EXPECT_EQ(partial->warning_message, defaults.warning_message);
    EXPECT_EQ(partial->cancel_message, expected.cancel_message);
    EXPECT_FALSE(partial->check_players_online);
    // An absent key means true here, whereas the unaccepted spelling above gave false.
    exec(db.conn, "DELETE FROM settings WHERE key = 'shutdown_check_players_online'");
    EXPECT_TRUE(read_server_shutdown_settings(db.conn)->check_players_online);

    // Text that is not a whole 32-bit number gives 10 instead of an error, unlike the retention
    // days. 2147483648 is one above the maximum and falls back too, while zero and negative
    // numbers pass unchanged. The minimum is written as a subtraction because 2147483648 does not
    // fit an int before the minus sign is applied.
    struct Timer {
        const char* text;
        std::int32_t want;
    } timers[] = {{"abc", 10},
                  {"", 10},
                  {" 7", 10},
                  {"+7", 7},
                  {"-5", -5},
                  {"2147483648", 10},
                  {"-2147483648", -2147483647 - 1},
                  {"0", 0},
                  {"+-3", 10}};
    for (const auto& t : timers) {
        ASSERT_TRUE(update_setting(db.conn, "shutdown_timer_minutes", t.text).ok());
        EXPECT_EQ(read_server_shutdown_settings(db.conn)->timer_minutes, t.want) << t.text;
    }

    // One bad element discards the whole list: "[100,50.5]" gives these five values, not just 100.
    const std::vector<std::int32_t> fallback = {100, 75, 50, 25, 10};
    // An empty array is a valid choice and stays empty, but null is no array and falls back. 1e2
    // equals 100 yet is refused for not being written as an integer, 3000000000 exceeds 32 bits,
    // and text after the closing bracket spoils the list.
    struct Percent {
        const char* text;
        std::vector<std::int32_t> want;
    } percents[] = {
        {"[]", {}},
        {" [ 100 ,\n 50 ] ", {100, 50}},
        {"[100,50.5]", fallback},
        {"[1e2]", fallback},
        {"null", fallback},
        {"[100] x", fallback},
        {"[\"100\"]", fallback},
        {"[3000000000]", fallback},
        {"[-1]", {-1}},
    };
    for (const auto& p : percents) {
        // The single-key write accepts any of these texts; whether they parse matters only when
        // the typed group is read.
        ASSERT_TRUE(update_setting(db.conn, "shutdown_warning_percentages", p.text).ok());
        EXPECT_EQ(read_server_shutdown_settings(db.conn)->warning_percentages, p.want) << p.text;
    }
}

TEST(DatabaseSettings, ShutdownSettingsWriteTheirStoredForms) {
    Db db;
    auto s = default_server_shutdown_settings();
    // A negative timer is neither refused nor clamped on writing.
    s.timer_minutes = -1;
    s.warning_message = "";
    s.warning_percentages = {100, 50};
    ASSERT_TRUE(write_server_shutdown_settings(db.conn, s).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'shutdown_timer_minutes'"), "-1");
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'shutdown_warning_message'"), "");
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'shutdown_warning_percentages'"),
              "[100,50]");
    // Reading back must give an equal struct, so the stored forms checked above are ones the
    // reader understands.
    EXPECT_EQ(*read_server_shutdown_settings(db.conn), s);
    // A cleared list is stored as an empty array. Removing the key instead would bring the default
    // percentages back on the next read.
    s.warning_percentages.clear();
    ASSERT_TRUE(write_server_shutdown_settings(db.conn, s).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'shutdown_warning_percentages'"),
              "[]");
}

}  // namespace
}  // namespace vam::test
