// The crash detection tables on a real database file: their columns and migrations, the inserts
// and reads of both records, and the JSON forms the pages receive.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/crash_detection.hpp"

namespace vam::test {
namespace {

using namespace vam::database;

// Thirteen columns, without the four detect and restart flags at the end of the present table.
// Running it drops the table the fixture already has and leaves one enabled row for 'p1', written
// before those flags exist, so a migration has both a table to widen and a row to carry over. The
// row refers to profile 'p1', which the fixture's constructor inserts.
constexpr const char* kOldSettingsTable = R"(
DROP TABLE crash_detection_settings;
CREATE TABLE crash_detection_settings (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL UNIQUE,
  enabled BOOLEAN NOT NULL DEFAULT 0, discord_webhook_url TEXT, check_interval_secs INTEGER NOT NULL DEFAULT 30,
  auto_restart_enabled BOOLEAN NOT NULL DEFAULT 0, max_restart_attempts INTEGER NOT NULL DEFAULT 3,
  restart_window_minutes INTEGER NOT NULL DEFAULT 15, grace_period_secs INTEGER NOT NULL DEFAULT 300,
  ping_everyone BOOLEAN NOT NULL DEFAULT 0, ping_role_ids TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')),
  FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE);
INSERT INTO crash_detection_settings (profile_uuid, enabled) VALUES ('p1', 1);
)";

// Deriving from Db as well makes conn and path plain names in the tests. GoogleTest builds a fresh
// fixture for each test, so row ids start at 1 again, and several tests count on that. The two
// profiles are the parents that the foreign keys of settings and events require.
struct CrashTables : ::testing::Test, Db {
    CrashTables() {
        exec(conn,
             "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '/srv/i', "
             "'t1');"
             "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p2', 'Center', '/srv/c', "
             "'t2')");
    }
    // The CREATE text of everything in the database in a fixed order, so comparing two results
    // shows any added, dropped or altered table or index.
    std::string schema() { return query_rows(conn, "SELECT sql FROM sqlite_master ORDER BY name"); }

    // The values are picked to show up if they get replaced: an interval of 0 and -2 attempts
    // would reveal clamping, and detect_terminated = false is the opposite of its column default
    // of 1. Flags not set here keep the defaults of the request struct.
    static CreateCrashDetectionSettingsRequest request(const std::string& uuid) {
        CreateCrashDetectionSettingsRequest r;
        r.profile_uuid = uuid;
        r.enabled = true;
        r.discord_webhook_url = "https://hook/secret";
        r.check_interval_secs = 0;
        r.max_restart_attempts = -2;
        r.restart_window_minutes = 15;
        r.grace_period_secs = 300;
        r.ping_role_ids = "1,2";
        r.detect_terminated = false;
        r.detect_hung = true;
        return r;
    }
};

// Column order matters as well as the names: the four newer flags stand after updated_at, where
// SQLite's ADD COLUMN would also put them in a table that began with thirteen.
TEST_F(CrashTables, NewTableHasSeventeenColumnsWithTheirDefaults) {
    EXPECT_EQ(
        query_rows(conn, "SELECT group_concat(name, ',') FROM pragma_table_info('crash_detection_settings')"),
        "id,profile_uuid,enabled,discord_webhook_url,check_interval_secs,auto_restart_enabled,"
        "max_restart_attempts,restart_window_minutes,grace_period_secs,ping_everyone,ping_role_ids,"
        "created_at,updated_at,detect_terminated,detect_hung,offline_restart_enabled,"
        "auto_restart_hung_enabled");
    // Naming just the profile leaves the other columns to the schema, so the next query reads the
    // defaults of the table itself and not those of a request struct.
    exec(conn, "INSERT INTO crash_detection_settings (profile_uuid) VALUES ('p1')");
    EXPECT_EQ(query_rows(conn,
                         "SELECT enabled, check_interval_secs, max_restart_attempts, restart_window_minutes, "
                         "grace_period_secs, detect_terminated, detect_hung, offline_restart_enabled, "
                         "auto_restart_hung_enabled FROM crash_detection_settings"),
              "0|30|3|15|300|1|1|0|0");
    EXPECT_EQ(query_text(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_crash_events_profile'"),
              "1");

    // A second run changes neither schema nor rows.
    const auto before = schema();
    ASSERT_TRUE(init_crash_detection_tables(conn).ok());
    EXPECT_EQ(schema(), before);
    EXPECT_EQ(query_text(conn, "SELECT count(*) FROM crash_detection_settings"), "1");
}

TEST_F(CrashTables, OldTableGainsTheFourColumnsAndItsRowsReadTheirDefaults) {
    exec(conn, kOldSettingsTable);
    // Capturing has to begin before the migration runs, or its messages would be missed.
    LogCapture log("database::crash_detection");
    ASSERT_TRUE(init_crash_detection_tables(conn).ok());
    EXPECT_TRUE(log.contains("[CRASH-DETECTION] Added column: auto_restart_hung_enabled"));
    // ping_everyone is already in the old table, so a message about it would mean the migration
    // tried to add a column that exists.
    EXPECT_FALSE(log.contains("Added column: ping_everyone"));
    auto row = find_crash_detection_settings(conn, "p1");
    ASSERT_TRUE(row.ok()) << row.error();
    ASSERT_TRUE(*row);
    EXPECT_TRUE((*row)->enabled);
    // The row was written before these columns existed, so its values can come only from the
    // defaults given when they were added: 1, 1, 0, 0.
    EXPECT_EQ(std::vector<bool>({(*row)->detect_terminated, (*row)->detect_hung,
                                 (*row)->offline_restart_enabled, (*row)->auto_restart_hung_enabled}),
              std::vector<bool>({true, true, false, false}));
}

// A database that another connection is writing to must not leave a column out quietly: the start
// reports the failure, and the next start adds what is missing.
TEST_F(CrashTables, BusyDatabaseFailsTheMigrationInsteadOfSkippingColumns) {
    // The old table must be in place before the other connection takes the write lock; afterwards
    // this connection could not create it.
    exec(conn, kOldSettingsTable);
    auto other = Connection::open(path);
    ASSERT_TRUE(other.ok());
    // BEGIN IMMEDIATE takes the write lock at once, and the open transaction keeps it until the
    // COMMIT below.
    exec(*other, "BEGIN IMMEDIATE; INSERT INTO settings (key, value) VALUES ('busy', 'yes')");
    // Both connections live on this one thread, so waiting could not help: the COMMIT comes after
    // the call returns. With no timeout the migration meets the lock and fails immediately.
    exec(conn, "PRAGMA busy_timeout = 0");
    auto busy = init_crash_detection_tables(conn);
    ASSERT_FALSE(busy.ok());
    EXPECT_NE(busy.error().find("locked"), std::string::npos) << busy.error();

    exec(*other, "COMMIT");
    ASSERT_TRUE(init_crash_detection_tables(conn).ok());
    // 13 old columns and the 4 added ones make 17; a lower count would mean the failed first
    // attempt had kept the retry from completing the table.
    EXPECT_EQ(query_text(conn, "SELECT count(*) FROM pragma_table_info('crash_detection_settings')"), "17");
}

TEST_F(CrashTables, SettingsInsertFindAndList) {
    auto created = insert_crash_detection_settings(conn, request("p1"));
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ(created->id, 1);
    EXPECT_EQ(created->created_at, created->updated_at);
    // Zero and negative numbers are stored as given; this layer neither clamps nor refuses them.
    EXPECT_EQ(created->check_interval_secs, 0);
    EXPECT_EQ(created->max_restart_attempts, -2);
    EXPECT_FALSE(created->detect_terminated);  // the request's value, not the column's default
    EXPECT_EQ(created->ping_role_ids, "1,2");

    auto found = find_crash_detection_settings(conn, "p1");
    ASSERT_TRUE(found.ok() && *found);
    // Comparing whole records shows that what the insert returned is what a later read finds,
    // timestamps included.
    EXPECT_EQ(**found, *created);
    EXPECT_FALSE(find_crash_detection_settings(conn, "p2").value());

    // SQLite's own message reaches the caller unchanged, so rewording errors in this layer breaks
    // these checks. The count below confirms that neither refused insert left a row.
    EXPECT_EQ(insert_crash_detection_settings(conn, request("p1")).error(),
              "UNIQUE constraint failed: crash_detection_settings.profile_uuid");
    EXPECT_EQ(insert_crash_detection_settings(conn, request("nobody")).error(),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(query_text(conn, "SELECT count(*) FROM crash_detection_settings"), "1");

    // Switches off the row of 'p1', so the list is empty first and then holds just 'p2', whose
    // request is enabled.
    exec(conn, "UPDATE crash_detection_settings SET enabled = 0");
    EXPECT_TRUE(list_enabled_crash_detection_settings(conn).value().empty());
    auto second = request("p2");
    ASSERT_TRUE(insert_crash_detection_settings(conn, second).ok());
    ASSERT_EQ(list_enabled_crash_detection_settings(conn).value().size(), 1u);
    // One row that does not fit its record fails the whole list.
    exec(conn,
         "UPDATE crash_detection_settings SET enabled = 1, grace_period_secs = 4294967296 WHERE id = 1");
    // 4294967296 is 2^32, one more than 32 bits can hold. SQLite stores it without complaint, so
    // the misfit appears on reading. Row 1 had to be enabled again to be in the list at all; the
    // sound row of 'p2' does not save the result.
    auto broken = list_enabled_crash_detection_settings(conn);
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find("out of range"), std::string::npos) << broken.error();
}

TEST_F(CrashTables, WatchedRowsComeWithTheirProfilesInOneRead) {
    auto island = insert_crash_detection_settings(conn, request("p1"));
    ASSERT_TRUE(island.ok()) << island.error();
    auto center = request("p2");
    // A disabled row must be missing from the result although its profile exists, which leaves two
    // rows: 'p1' and the orphan.
    center.enabled = false;
    ASSERT_TRUE(insert_crash_detection_settings(conn, center).ok());
    // A row whose profile is gone, written while foreign keys were off.
    exec(conn,
         "PRAGMA foreign_keys = OFF; INSERT INTO crash_detection_settings (profile_uuid, enabled) VALUES "
         "('gone', 1); PRAGMA foreign_keys = ON");

    auto watched = list_watched_crash_detection_settings(conn);
    ASSERT_TRUE(watched.ok()) << watched.error();
    ASSERT_EQ(watched->size(), 2u);
    // The rows are told apart by profile and not by position, so the test does not depend on the
    // order of the list. Comparing addresses then picks the other of the two.
    const auto& first = (*watched)[0].settings.profile_uuid == "p1" ? (*watched)[0] : (*watched)[1];
    const auto& orphan = &first == &(*watched)[0] ? (*watched)[1] : (*watched)[0];
    EXPECT_EQ(first.settings, *island);  // the webhook address opened, as every read gives it
    ASSERT_TRUE(first.profile.has_value());
    EXPECT_EQ(first.profile->name, "Island");
    EXPECT_EQ(first.profile->install_path, "/srv/i");
    EXPECT_EQ(first.profile->tracking_id, "t1");
    EXPECT_EQ(orphan.settings.profile_uuid, "gone");
    // A settings row without its profile is still listed, with an empty profile; a read that
    // joined the tables strictly would drop it.
    EXPECT_FALSE(orphan.profile.has_value());

    // The same refusal as the plain list when a row does not fit its record.
    exec(conn, "UPDATE crash_detection_settings SET grace_period_secs = 4294967296 WHERE id = 1");
    EXPECT_FALSE(list_watched_crash_detection_settings(conn).ok());
}

// The watch reads its rows again and again into the same records: each read must hold what a fresh
// list holds, whatever the earlier rows left in them.
TEST_F(CrashTables, WatchedRowsReadIntoKeptRecordsMatchAFreshList) {
    ASSERT_TRUE(insert_crash_detection_settings(conn, request("p1")).ok());
    ASSERT_TRUE(insert_crash_detection_settings(conn, request("p2")).ok());
    // Each entry changes what a reused record could wrongly keep: a value turning NULL, a longer
    // text, a list shrinking from two rows to one, then growing to three with an orphan, and NULLs
    // filled again.
    const char* changes[] = {
        "UPDATE crash_detection_settings SET discord_webhook_url = NULL, ping_role_ids = '1, 2' WHERE "
        "profile_uuid = 'p1'; UPDATE profiles SET name = 'Center of it all', install_path = "
        "'/srv/a/much/longer/"
        "folder' WHERE uuid = 'p2'",
        "UPDATE profiles SET tracking_id = NULL WHERE uuid = 'p1'; UPDATE crash_detection_settings SET "
        "enabled = 0 WHERE profile_uuid = 'p2'",
        "UPDATE crash_detection_settings SET enabled = 1; PRAGMA foreign_keys = OFF; INSERT INTO "
        "crash_detection_settings (profile_uuid, enabled) VALUES ('gone', 1); PRAGMA foreign_keys = ON",
        "UPDATE profiles SET tracking_id = 't1' WHERE uuid = 'p1'; UPDATE crash_detection_settings SET "
        "discord_webhook_url = 'https://hook/other', ping_role_ids = NULL",
    };
    std::vector<WatchedCrashSettings> kept;
    // Step 0 reads the untouched rows, so there is one pass more than there are changes and step N
    // applies entry N - 1.
    for (std::size_t step = 0; step <= std::size(changes); ++step) {
        SCOPED_TRACE(step);
        if (step > 0) exec(conn, changes[step - 1]);
        // The same vector goes into every pass without being cleared; that reuse is what the test
        // is about.
        ASSERT_TRUE(read_watched_crash_detection_settings(conn, kept).ok());
        auto fresh = list_watched_crash_detection_settings(conn);
        ASSERT_TRUE(fresh.ok()) << fresh.error();
        ASSERT_EQ(kept.size(), fresh->size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].settings, (*fresh)[i].settings);
            // A fatal check, because the lines below dereference both profiles.
            ASSERT_EQ(kept[i].profile.has_value(), (*fresh)[i].profile.has_value());
            if (!kept[i].profile) continue;
            EXPECT_EQ(kept[i].profile->name, (*fresh)[i].profile->name);
            EXPECT_EQ(kept[i].profile->install_path, (*fresh)[i].profile->install_path);
            EXPECT_EQ(kept[i].profile->tracking_id, (*fresh)[i].profile->tracking_id);
        }
    }
    EXPECT_EQ(kept.size(), 3u);
    // The last change gave every row this address, so it holds whichever row comes first.
    EXPECT_EQ(kept[0].settings.discord_webhook_url, "https://hook/other");
}

TEST_F(CrashTables, UpdateKeepsIdentityAndDeleteIsQuietWithoutRow) {
    auto created = insert_crash_detection_settings(conn, request("p1")).value();
    // An update in the same second as the insert might yield the same time text. An old date makes
    // a renewed updated_at certain to differ, and a created_at left alone easy to recognise.
    exec(conn,
         "UPDATE crash_detection_settings SET created_at = '2020-01-01 00:00:00', updated_at = "
         "'2020-01-01 00:00:00'");
    UpdateCrashDetectionSettingsRequest change = request("p1");
    // An empty optional in an update clears the stored value; it does not mean "leave as it is".
    change.discord_webhook_url.reset();
    change.auto_restart_hung_enabled = true;
    auto updated = update_crash_detection_settings_row(conn, "p1", change);
    ASSERT_TRUE(updated.ok()) << updated.error();
    EXPECT_EQ(updated->id, created.id);
    EXPECT_EQ(updated->created_at, "2020-01-01 00:00:00");
    EXPECT_NE(updated->updated_at, "2020-01-01 00:00:00");
    EXPECT_FALSE(updated->discord_webhook_url);
    EXPECT_TRUE(updated->auto_restart_hung_enabled);
    // Profile 'p2' exists but has no settings row, so updating reports kNoRows and does not create
    // one. Deleting differs: the second delete below finds nothing and still succeeds.
    EXPECT_EQ(update_crash_detection_settings_row(conn, "p2", change).error(), kNoRows);

    EXPECT_TRUE(delete_crash_detection_settings_row(conn, "p1").ok());
    EXPECT_TRUE(delete_crash_detection_settings_row(conn, "p1").ok());
    EXPECT_EQ(query_text(conn, "SELECT count(*) FROM crash_detection_settings"), "0");
}

TEST_F(CrashTables, JsonFormsKeepTheirKeyOrderAndTypes) {
    auto settings = insert_crash_detection_settings(conn, request("p1")).value();
    const Json s = JsonCodec<CrashDetectionSettings>::write(settings);
    std::vector<std::string> keys;
    // Collecting keys by iteration works as a check because the Json type keeps insertion order.
    // The expected order differs from the table's: created_at and updated_at come last here, after
    // the four flags.
    for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "id", "profile_uuid", "enabled", "discord_webhook_url", "check_interval_secs",
                  "auto_restart_enabled", "max_restart_attempts", "restart_window_minutes",
                  "grace_period_secs", "ping_everyone", "ping_role_ids", "detect_terminated", "detect_hung",
                  "offline_restart_enabled", "auto_restart_hung_enabled", "created_at", "updated_at"}));
    // SQLite has no boolean type and hands back 0 or 1, so the codec has to write a real true or
    // false.
    EXPECT_TRUE(s["enabled"].is_boolean());

    auto event = insert_crash_event(conn, "p1", "t1", "terminated", std::nullopt, true, 2);
    ASSERT_TRUE(event.ok()) << event.error();
    // The absent crash stack is written as null and its key stays. The time is taken from the
    // event itself, as it changes from run to run.
    EXPECT_EQ(
        json_write(JsonCodec<CrashEvent>::write(*event)),
        R"({"id":1,"profile_uuid":"p1","tracking_id":"t1","crash_type":"terminated","crashstack_file":null,)"
        R"("auto_restarted":true,"restart_attempt":2,"created_at":")" +
            event->created_at + "\"}");
    EXPECT_EQ(insert_crash_event(conn, "nobody", "t", "hung", std::nullopt, false, 0).error(),
              "FOREIGN KEY constraint failed");
}

TEST_F(CrashTables, EventQueriesAndDeletingAProfile) {
    // Ids follow insertion: 1 to 3 and 4 carry fixed dates in 2024, 5 gets the current time, and 6
    // is moved ten minutes back. Sorting by id and by time therefore give different results.
    exec(conn, R"(
INSERT INTO crash_events (profile_uuid, tracking_id, crash_type, created_at) VALUES
  ('p1', 't1', 'terminated', '2024-01-01 00:00:00'),
  ('p1', 't1', 'hung', '2024-03-01 00:00:00'),
  ('p1', 't1', 'offline', '2024-02-01 00:00:00'),
  ('p2', 't2', 'hung', '2024-01-02 00:00:00');
INSERT INTO crash_events (profile_uuid, tracking_id, crash_type, crashstack_file) VALUES
  ('p1', 't1', 'terminated_with_crashstack', 'a.crashstack'),
  ('p1', 't1', 'terminated', NULL);
UPDATE crash_events SET created_at = datetime('now', '-10 minutes') WHERE id = 6;
INSERT INTO crash_detection_settings (profile_uuid) VALUES ('p1');
)");
    auto ids = [](const std::vector<CrashEvent>& events) {
        std::string out;
        for (const auto& e : events) out += std::to_string(e.id) + " ";
        return out;
    };
    // Newest first: 5 (now), 6 (ten minutes ago), then March, February and January of 2024. No
    // limit and a negative limit both return everything, while a limit of 0 returns nothing.
    EXPECT_EQ(ids(list_crash_events_by_profile(conn, "p1", std::nullopt).value()), "5 6 2 3 1 ");
    EXPECT_EQ(ids(list_crash_events_by_profile(conn, "p1", 2).value()), "5 6 ");
    EXPECT_EQ(ids(list_crash_events_by_profile(conn, "p1", 0).value()), "");
    EXPECT_EQ(ids(list_crash_events_by_profile(conn, "p1", -1).value()), "5 6 2 3 1 ");
    // Event 4 of 'p2', dated 2 January, falls between 3 and 1, so the order is by time across
    // profiles.
    EXPECT_EQ(ids(list_all_crash_events(conn).value()), "5 6 2 3 4 1 ");

    // Event 6 is ten minutes old: inside a window of 15 minutes, outside one of 5. A negative
    // window or an unknown profile counts 0 and is no error.
    EXPECT_EQ(count_recent_crash_events(conn, "p1", 15).value(), 2);
    EXPECT_EQ(count_recent_crash_events(conn, "p1", 5).value(), 1);
    EXPECT_EQ(count_recent_crash_events(conn, "p1", -5).value(), 0);
    EXPECT_EQ(count_recent_crash_events(conn, "nobody", 15).value(), 0);

    // A negative age must delete nothing. Subtracting it plainly from the current time would put
    // the cutoff in the future and take all six events.
    EXPECT_EQ(delete_crash_events_older_than(conn, -1).value(), 0u);
    EXPECT_EQ(delete_crash_events_older_than(conn, 1).value(), 4u);
    EXPECT_EQ(ids(list_all_crash_events(conn).value()), "5 6 ");

    // Events 5 and 6 and the settings row all belong to 'p1', so the cascade empties both tables.
    // Event 4 of 'p2' went in the clean-up above; without that the count would be 1.
    exec(conn, "DELETE FROM profiles WHERE uuid = 'p1'");
    EXPECT_EQ(query_text(conn, "SELECT count(*) FROM crash_events"), "0");
    EXPECT_EQ(query_text(conn, "SELECT count(*) FROM crash_detection_settings"), "0");
}

}  // namespace
}  // namespace vam::test
