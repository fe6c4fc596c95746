// The backup settings row: whole-row reads with their fallbacks, the merging update, the
// single-column accessors, and the copy of the older settings keys at start-up.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/backup_settings.hpp"
#include "database/settings.hpp"

namespace vam::test {
namespace {

using namespace vam::database;

TEST(DatabaseBackupSettings, FreshRowAndItsJson) {
    Db db;
    auto s = read_backup_settings(db.conn);
    ASSERT_TRUE(s.ok()) << s.error();
    // The defaults exist twice, in the table's schema and in the struct's initialisers, and this
    // comparison keeps the two in step.
    EXPECT_EQ(*s, BackupSettings{});
    // The comparison is on exact text, so the order of the keys counts too. The schedule value is
    // a string that contains "{}", not a nested object.
    EXPECT_EQ(
        json_write(to_json(*s)),
        R"({"id":1,"backups_directory":"","automated_backups_enabled":false,)"
        R"("automated_backups_interval_minutes":60,"backup_cleanup_enabled":false,)"
        R"("backup_cleanup_retention_days":30,"backup_cleanup_max_backup_count_enabled":false,)"
        R"("backup_cleanup_max_backup_count":50,"excluded_profile_uuids":[],"compression_enabled":false,)"
        R"("automated_backups_schedule_type":"interval","automated_backups_schedule_value":"{}",)"
        R"("player_profile_backups_enabled":false,"player_profile_backup_on_connect":true,)"
        R"("player_profile_backup_on_disconnect":true,"player_profile_backup_periodic":false,)"
        R"("player_profile_backup_interval_minutes":30,"player_profile_retention_days":7,)"
        R"("player_profile_max_backups_per_player":50,"player_profile_excluded_profile_uuids":[],)"
        R"("player_profile_cleanup_enabled":true,"backup_config_files":true,"backup_saved_arks":true,)"
        R"("backup_save_games":false})");
}

TEST(DatabaseBackupSettings, ReadsAreLenientWhereTheRowAllowsIt) {
    Db db;
    // Puts a value of the wrong kind or range in each column: broken JSON, a blob where text
    // belongs, text where a boolean belongs, and negative numbers in unsigned fields.
    exec(db.conn,
         "UPDATE backup_settings SET excluded_profile_uuids = 'not json', "
         "player_profile_excluded_profile_uuids = '[\"A\",\"b\"]', automated_backups_schedule_type = x'41', "
         "backup_saved_arks = 'x', backup_save_games = 'y', player_profile_backup_interval_minutes = -1, "
         "player_profile_retention_days = -1, backup_cleanup_max_backup_count = 4294967295");
    auto s = read_backup_settings(db.conn);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_TRUE(s->excluded_profile_uuids.empty());
    EXPECT_EQ(s->player_profile_excluded_profile_uuids, (std::vector<std::string>{"A", "b"}));
    // The blob is not converted to text; the field falls back to its default.
    EXPECT_EQ(s->automated_backups_schedule_type, "interval");
    // An unreadable boolean takes the default of its own column, so the same kind of bad text
    // gives true here and false for the save games.
    EXPECT_TRUE(s->backup_saved_arks);
    EXPECT_FALSE(s->backup_save_games);
    // The whole-row read wraps a negative number to the width of its field: -1 becomes 2^64 - 1
    // here and 2^32 - 1 for the 32-bit retention days.
    EXPECT_EQ(s->player_profile_backup_interval_minutes, 18446744073709551615ull);
    EXPECT_EQ(s->player_profile_retention_days, 4294967295u);
    EXPECT_EQ(s->backup_cleanup_max_backup_count, 4294967295u);
    // The single-column reader is stricter than the whole-row read: the same stored -1 is an error
    // here.
    auto interval = read_player_profile_backup_interval(db.conn);
    ASSERT_FALSE(interval.ok());
    EXPECT_EQ(interval.error(), "Integer -1 out of range at index 0");

    // Exclusions match by exact case, so "A" is found and "a" is not.
    EXPECT_TRUE(*is_profile_excluded_from_player_backups(db.conn, "A"));
    EXPECT_FALSE(*is_profile_excluded_from_player_backups(db.conn, "a"));

    // The next update rewrites the unreadable list as an empty one.
    ASSERT_TRUE(update_backup_settings(db.conn, {}).ok());
    // Even an update that sets no field writes the whole merged row back, fallbacks included, so
    // the broken text is gone afterwards.
    EXPECT_EQ(query_text(db.conn, "SELECT excluded_profile_uuids FROM backup_settings"), "[]");

    exec(db.conn, "UPDATE backup_settings SET backup_cleanup_retention_days = 'ten'");
    auto bad = read_backup_settings(db.conn);
    ASSERT_FALSE(bad.ok());
    // Not every column has a fallback: text in the retention days fails the whole read. The index
    // counts columns from zero, with id at 0 and the retention days at 5. Only the start of the
    // message is compared.
    EXPECT_EQ(bad.error().rfind("Failed to get backup settings: Invalid column type TEXT at index: 5", 0), 0u)
        << bad.error();
}

TEST(DatabaseBackupSettings, UpdateMergesAndWritesBack) {
    Db db;
    // Fields left unset in the update mean "keep the stored value", which is why the interval
    // below is still 60.
    BackupSettingsUpdate u;
    u.backups_directory = "relative/dir";
    u.excluded_profile_uuids = std::vector<std::string>{"p1", "p2"};
    auto after = update_backup_settings(db.conn, u);
    ASSERT_TRUE(after.ok()) << after.error();
    // The directory is stored as given and is not made absolute.
    EXPECT_EQ(after->backups_directory, "relative/dir");
    EXPECT_EQ(query_text(db.conn, "SELECT excluded_profile_uuids FROM backup_settings"), R"(["p1","p2"])");
    EXPECT_EQ(after->automated_backups_interval_minutes, 60u);

    ASSERT_TRUE(write_automated_backups_enabled(db.conn, true).ok());
    ASSERT_TRUE(write_automated_backups_interval(db.conn, 15).ok());
    ASSERT_TRUE(write_automated_backups_schedule(db.conn, "daily", R"({"time":"04:00"})").ok());
    ASSERT_TRUE(write_player_profile_excluded_uuids(db.conn, {"x"}).ok());
    // A list write replaces the stored list, so an empty one clears p1 and p2.
    ASSERT_TRUE(write_excluded_profile_uuids(db.conn, {}).ok());
    auto s = read_backup_settings(db.conn);
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->automated_backups_enabled);
    EXPECT_EQ(s->automated_backups_interval_minutes, 15u);
    EXPECT_EQ(*read_automated_backups_schedule_type(db.conn), "daily");
    EXPECT_EQ(*read_automated_backups_schedule_value(db.conn), R"({"time":"04:00"})");
    EXPECT_EQ(*read_player_profile_excluded_uuids(db.conn), std::vector<std::string>{"x"});
    EXPECT_TRUE(read_excluded_profile_uuids(db.conn)->empty());
    // The single-column writers leave the other columns alone, so the directory from the first
    // update is still there.
    EXPECT_EQ(s->backups_directory, "relative/dir");

    BackupSettingsUpdate huge;
    // This is 2^63, one more than the largest integer SQLite can store. It has to be refused with
    // an error instead of being stored as a negative number.
    huge.automated_backups_interval_minutes = 9223372036854775808ull;
    auto too_big = update_backup_settings(db.conn, huge);
    ASSERT_FALSE(too_big.ok());
    EXPECT_EQ(too_big.error().rfind("Failed to update backup settings: Integer 9223372036854775808", 0), 0u);
}

TEST(DatabaseBackupSettings, EveryReaderFailsWithoutTheRow) {
    Db db;
    exec(db.conn, "DELETE FROM backup_settings");
    auto whole = read_backup_settings(db.conn);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error(), "Failed to get backup settings: Query returned no rows");
    // This reader and the update report the same prefixed message as the whole-row read, while the
    // readers in the loop below return the bare kNoRows text.
    EXPECT_EQ(read_backups_directory(db.conn).error(), whole.error());
    EXPECT_EQ(update_backup_settings(db.conn, {}).error(), whole.error());
    // These readers share one signature, so a single list of function pointers covers them.
    for (auto reader : {read_backup_save_games, read_backup_saved_arks, read_backup_config_files,
                        read_compression_enabled, read_player_profile_backups_enabled,
                        read_player_profile_backup_on_connect, read_player_profile_backup_on_disconnect}) {
        auto r = reader(db.conn);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), kNoRows);
    }
    EXPECT_EQ(read_player_profile_backup_interval(db.conn).error(), kNoRows);
}

TEST(DatabaseBackupSettings, CopyFromSettingsRunsOnlyWhileTheRowIsUntouched) {
    // Holds the old keys as text and the row expected after the copy. In the first case "True"
    // does not count as true, "+90" is read as 90 and "ten" leaves the default 30. In the second,
    // "-5" leaves 60 while "+45" gives 45. In the third, 4294967296 is 2^32, one too many for 32
    // bits, so 30 stays.
    struct Case {
        const char* directory;
        const char* automated;
        const char* interval;
        const char* retention;
        const char* want;  // backups_directory|enabled|interval|retention after a restart
    } cases[] = {
        {"/b", "True", "+90", "ten", "/b|0|90|30"},
        {"", "true", "-5", "+45", "|1|60|45"},
        {"", "false", "", "4294967296", "|0|60|30"},
        {"x", "false", "abc", "7", "x|0|60|7"},
    };
    for (const auto& c : cases) {
        // Each case needs a new database, because a copy that changed the row would block the next
        // one.
        Db db;
        exec(db.conn,
             "DELETE FROM settings WHERE key = 'backup_cleanup_enabled'");  // a missing key reads as ''
        ASSERT_TRUE(database::update_setting(db.conn, "backups_directory", c.directory).ok());
        ASSERT_TRUE(database::update_setting(db.conn, "automated_backups_enabled", c.automated).ok());
        ASSERT_TRUE(database::update_setting(db.conn, "automated_backups_interval_minutes", c.interval).ok());
        ASSERT_TRUE(database::update_setting(db.conn, "backup_cleanup_retention_days", c.retention).ok());
        // Running the initialiser again on the same file stands for a restart; the connection that
        // is still open then reads what it wrote.
        ASSERT_TRUE(init_database(db.path).ok());
        EXPECT_EQ(query_rows(db.conn,
                             "SELECT backups_directory, automated_backups_enabled, "
                             "automated_backups_interval_minutes, backup_cleanup_retention_days FROM "
                             "backup_settings"),
                  c.want)
            << c.directory << " " << c.interval;
    }

    // Once the row holds anything of its own, the keys are never copied again.
    Db db;
    // One minute away from the default of 60 is enough to mark the row as changed, so the
    // directory in the old key must not reach it.
    exec(db.conn,
         "UPDATE backup_settings SET automated_backups_interval_minutes = 61;"
         "UPDATE settings SET value = '/keys' WHERE key = 'backups_directory';");
    ASSERT_TRUE(init_database(db.path).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT backups_directory FROM backup_settings"), "");
}

}  // namespace
}  // namespace vam::test
