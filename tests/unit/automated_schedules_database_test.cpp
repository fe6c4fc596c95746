// The restart and shutdown schedule tables on a real database file: rows written and read back,
// partial updates, how stored values read, and the upgrade of an older table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/automated_restarts.hpp"
#include "database/automated_shutdowns.hpp"
#include "utils/time.hpp"

namespace vam::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The value says 05:00 and the time column 04:00 on purpose: a mix-up of the two fields would show
// when the row is read back. The reason and update_before_start are left unset to show what is
// stored for them.
CreateAutomatedRestartRequest restart_request(const std::string& uuid) {
    CreateAutomatedRestartRequest r;
    r.profile_uuid = uuid;
    r.enabled = true;
    r.schedule_type = ScheduleType::Daily;
    r.schedule_value = R"({"time":"05:00"})";
    r.restart_time = "04:00";
    r.monday = true;
    r.sunday = true;
    r.skip_if_offline = true;
    return r;
}

// The base opens the database before this constructor runs, so conn is ready. Schedule rows refer
// to a profile by foreign key, so the profiles "a" and "b" must exist before a schedule can be
// inserted for them.
struct SchedulesDb : Db {
    SchedulesDb() {
        exec(conn,
             "INSERT INTO profiles (uuid, name, install_path) VALUES ('a', 'A', '/a'), ('b', 'B', '/b')");
    }
};

// Follows one row through insert, JSON and find, then checks the constraints around it. The
// foreign key parts work only with enforcement switched on for the connection, which SQLite by
// default leaves off.
TEST(AutomatedSchedulesDatabase, InsertedRowsReadBackWithUtcStampsAndTheirJsonForm) {
    SchedulesDb db;
    // Taken before the insert; together with the clock read afterwards it brackets the stamp. Both
    // comparisons allow equality because the times are in whole seconds.
    const std::int64_t before = unix_seconds_now();
    auto stored = database::automated_restarts_table().insert(db.conn, restart_request("a"));
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_EQ(stored->created_at, stored->updated_at);
    // Parsed as UTC, so a stamp written in local time would fall outside the bracket on a machine
    // whose zone is not UTC.
    const auto stamp = parse_utc_datetime(stored->created_at);
    ASSERT_TRUE(stamp.has_value()) << stored->created_at;
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, unix_seconds_now());

    // Exact text pins the order of the keys as well as their values. schedule_value stays a string
    // with escaped quotes, not a nested object, and a missing reason is written as null.
    EXPECT_EQ(
        json_write(JsonCodec<database::AutomatedRestart>::write(*stored)),
        R"({"id":1,"profile_uuid":"a","enabled":true,"schedule_type":"daily","schedule_value":"{\"time\":\"05:00\"}",)"
        R"("restart_time":"04:00","monday":true,"tuesday":false,"wednesday":false,"thursday":false,)"
        R"("friday":false,"saturday":false,"sunday":true,"reason":null,"skip_if_offline":true,)"
        R"("update_before_start":false,"created_at":")" +
            stored->created_at + R"(","updated_at":")" + stored->updated_at + R"("})");
    auto found = database::automated_restarts_table().find(db.conn, "a");
    // Two layers: the outer result says whether the query worked, the inner optional whether there
    // was a row. Hence the double dereference below.
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_EQ(**found, *stored);
    // A profile without a schedule is a successful read with no row, not an error.
    EXPECT_FALSE(database::automated_restarts_table().find(db.conn, "b")->has_value());

    // One row per profile, and only for a profile that exists.
    EXPECT_THAT(database::automated_restarts_table().insert(db.conn, restart_request("a")).error(),
                StartsWith("Failed to insert automated restart: UNIQUE constraint failed"));
    // No profile has this uuid, so the foreign key refuses the row.
    EXPECT_THAT(database::automated_restarts_table().insert(db.conn, restart_request("nobody")).error(),
                StartsWith("Failed to insert automated restart: FOREIGN KEY constraint failed"));
    // Neither refused insert left anything behind.
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM automated_restarts"), "1");

    // The type, the days and enabled are not set, so the JSON below shows the request's defaults:
    // weekly, no day and disabled.
    CreateAutomatedShutdownRequest s;
    s.profile_uuid = "a";
    s.shutdown_time = "23:00";
    s.reason = "nightly";
    s.check_for_updates = true;
    auto shutdown = database::automated_shutdowns_table().insert(db.conn, s);
    ASSERT_TRUE(shutdown.ok()) << shutdown.error();
    EXPECT_EQ(json_write(JsonCodec<database::AutomatedShutdown>::write(*shutdown)),
              R"({"id":1,"profile_uuid":"a","enabled":false,"schedule_type":"weekly","schedule_value":"",)"
              R"("shutdown_time":"23:00","monday":false,"tuesday":false,"wednesday":false,"thursday":false,)"
              R"("friday":false,"saturday":false,"sunday":false,"reason":"nightly","check_for_updates":true,)"
              R"("created_at":")" +
                  shutdown->created_at + R"(","updated_at":")" + shutdown->updated_at + R"("})");

    // Deleting the profile takes both rows with it.
    exec(db.conn, "DELETE FROM profiles WHERE uuid = 'a'");
    // Nothing here deletes the schedules themselves; the foreign keys of both tables cascade from
    // the profile.
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM automated_restarts"), "0");
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM automated_shutdowns"), "0");
}

TEST(AutomatedSchedulesDatabase, UpdatesWriteOnlyTheGivenFields) {
    SchedulesDb db;
    // Stamps from years back make a changed updated_at visible at once. With a fresh row the
    // update could fall in the same second and look untouched.
    exec(db.conn,
         "INSERT INTO automated_restarts (profile_uuid, enabled, restart_time, reason, created_at, "
         "updated_at) "
         "VALUES ('a', 0, '04:00', 'old reason', '2020-01-01 00:00:00', '2020-01-01 00:00:00')");

    // A request that sets no field is refused before anything is written, as the unchanged stamp
    // in the next check shows.
    EXPECT_EQ(database::automated_restarts_table().update(db.conn, "a", {}).error(), "No fields to update");
    EXPECT_EQ(query_text(db.conn, "SELECT updated_at FROM automated_restarts"), "2020-01-01 00:00:00");

    // Fields left unset mean "keep what is stored", which is why monday, restart_time and
    // created_at are checked below although the request doesn't mention them.
    UpdateAutomatedRestartRequest u;
    u.enabled = true;
    u.schedule_type = ScheduleType::Cron;
    u.friday = true;
    u.reason = "";
    auto row = database::automated_restarts_table().update(db.conn, "a", u);
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_TRUE(row->enabled && row->friday && !row->monday);
    EXPECT_EQ(row->schedule_type, ScheduleType::Cron);
    EXPECT_EQ(row->restart_time, "04:00");
    EXPECT_EQ(row->reason, std::optional<std::string>(""));  // an empty reason stays empty, not NULL
    EXPECT_EQ(row->created_at, "2020-01-01 00:00:00");
    EXPECT_NE(row->updated_at, "2020-01-01 00:00:00");
    // Reads the raw columns, past the table's own conversions. typeof matters because SQLite would
    // also accept a text in a BOOLEAN column.
    EXPECT_EQ(
        query_rows(db.conn, "SELECT typeof(enabled), enabled, schedule_type, reason FROM automated_restarts"),
        "integer|1|cron|");

    // Profile "b" exists but has no schedule: an update does not create a missing row.
    EXPECT_EQ(database::automated_restarts_table().update(db.conn, "b", u).error(),
              "Automated restart configuration not found");
    UpdateAutomatedShutdownRequest su;
    su.check_for_updates = true;
    // Profile "a" has a restart row but no shutdown row, so the two tables are looked up apart
    // from each other.
    EXPECT_EQ(database::automated_shutdowns_table().update(db.conn, "a", su).error(),
              "Automated shutdown configuration not found");
}

TEST(AutomatedSchedulesDatabase, StoredValuesReadAsTheirKindsAndBadFlagsFailTheRead) {
    SchedulesDb db;
    // Plain SQL puts in values that the typed insert has no way to express, such as 5 for a flag.
    // The creation times differ by one second so that the order of the list is settled.
    exec(db.conn,
         "INSERT INTO automated_restarts (profile_uuid, enabled, schedule_type, restart_time, created_at) "
         "VALUES "
         "('a', 5, 'DAILY', '04:00', '2020-01-01 00:00:01'), ('b', 1, '', '04:00', '2020-01-01 00:00:02')");
    auto rows = database::automated_restarts_table().list(db.conn);
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].profile_uuid, "b");  // newest first
    // Kinds are matched by exact case: "DAILY" is not "daily" and reads as weekly, the kind used
    // for unknown texts.
    EXPECT_EQ((*rows)[1].schedule_type, ScheduleType::Weekly);
    // A number other than zero counts as true, here 5.
    EXPECT_TRUE((*rows)[1].enabled);
    // The insert left this column out, so this is the table's default.
    EXPECT_EQ((*rows)[1].schedule_value, "{}");
    // The JSON carries the kind as it was read, not the "DAILY" still stored in the column.
    EXPECT_EQ(JsonCodec<database::AutomatedRestart>::write((*rows)[1])["schedule_type"], "weekly");
    for (const char* kind : {"cron", "daily", "interval", "weekly", "Cron", "hourly"})
        EXPECT_EQ(database::schedule_type_from_column(kind),
                  std::string_view(kind) == "cron"       ? ScheduleType::Cron
                  : std::string_view(kind) == "daily"    ? ScheduleType::Daily
                  : std::string_view(kind) == "interval" ? ScheduleType::Interval
                                                         : ScheduleType::Weekly)
            << kind;

    // SQLite can't turn this text into a number, so it stays text in the flag column. Unlike an
    // unknown kind, it has no fallback.
    exec(db.conn, "UPDATE automated_restarts SET monday = 'yes' WHERE profile_uuid = 'a'");
    // One unreadable row fails the whole list; it is not left out.
    EXPECT_FALSE(database::automated_restarts_table().list(db.conn).ok());
    EXPECT_FALSE(database::automated_restarts_table().find(db.conn, "a").ok());
    // find reads just the row of its own profile, so the bad row of "a" does not affect "b".
    EXPECT_TRUE(database::automated_restarts_table().find(db.conn, "b").ok());
}

// Builds both tables without the kind, value, reason and option columns, each with one row, then
// runs the init functions that add what is missing. The old rows must survive and gain usable
// values.
TEST(AutomatedSchedulesDatabase, AnOlderTableIsUpgradedAndItsRowsReadAsWeekly) {
    // Declared before the connection and so destroyed after it: the database is closed before its
    // folder goes.
    TempDir dir;
    auto opened = database::Connection::open(dir.file("old.db"));
    ASSERT_TRUE(opened.ok());
    database::Connection& c = *opened;
    exec(
        c,
        "CREATE TABLE profiles (uuid TEXT PRIMARY KEY, name TEXT, install_path TEXT);"
        "INSERT INTO profiles VALUES ('p1', 'One', '/p1');"
        "CREATE TABLE automated_restarts (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL, "
        "enabled BOOLEAN NOT NULL DEFAULT 0, restart_time TEXT NOT NULL, monday BOOLEAN NOT NULL DEFAULT 0, "
        "tuesday BOOLEAN NOT NULL DEFAULT 0, wednesday BOOLEAN NOT NULL DEFAULT 0, thursday BOOLEAN NOT NULL "
        "DEFAULT 0, friday BOOLEAN NOT NULL DEFAULT 0, saturday BOOLEAN NOT NULL DEFAULT 0, sunday BOOLEAN "
        "NOT "
        "NULL DEFAULT 0, created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT "
        "CURRENT_TIMESTAMP, UNIQUE(profile_uuid));"
        "INSERT INTO automated_restarts (profile_uuid, enabled, restart_time, friday) VALUES ('p1', 1, "
        "'03:15', 1);"
        "CREATE TABLE automated_shutdowns (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_uuid TEXT NOT NULL, "
        "enabled BOOLEAN NOT NULL DEFAULT 0, shutdown_time TEXT NOT NULL, monday BOOLEAN NOT NULL DEFAULT 0, "
        "tuesday BOOLEAN NOT NULL DEFAULT 0, wednesday BOOLEAN NOT NULL DEFAULT 0, thursday BOOLEAN NOT NULL "
        "DEFAULT 0, friday BOOLEAN NOT NULL DEFAULT 0, saturday BOOLEAN NOT NULL DEFAULT 0, sunday BOOLEAN "
        "NOT "
        "NULL DEFAULT 0, created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT "
        "CURRENT_TIMESTAMP, UNIQUE(profile_uuid));"
        "INSERT INTO automated_shutdowns (profile_uuid, enabled, shutdown_time) VALUES ('p1', 1, '23:00');");
    // Must exist before the init calls, whose messages it collects.
    LogCapture log("database::automated_restarts");
    ASSERT_TRUE(database::init_automated_restarts_table(c).ok());
    ASSERT_TRUE(database::init_automated_shutdowns_table(c).ok());
    EXPECT_TRUE(log.contains("[AUTOMATED_RESTARTS] Added column: schedule_value"));

    auto restart = database::automated_restarts_table().find(c, "p1");
    // The message asks restart.ok() first, since error() only makes sense for a failed read and a
    // missing row is no failure.
    ASSERT_TRUE(restart.ok() && restart->has_value()) << (restart.ok() ? "none" : restart.error());
    // The old row was written without a kind. Weekly fits what it holds, a time of day and day
    // flags.
    EXPECT_EQ((*restart)->schedule_type, ScheduleType::Weekly);
    EXPECT_EQ((*restart)->schedule_value, "{}");
    EXPECT_TRUE((*restart)->friday && (*restart)->enabled);
    // The added option flags read as off, so the upgrade switches on nothing that the old row did
    // not ask for.
    EXPECT_FALSE((*restart)->skip_if_offline || (*restart)->update_before_start);
    auto shutdown = database::automated_shutdowns_table().find(c, "p1");
    ASSERT_TRUE(shutdown.ok() && shutdown->has_value());
    EXPECT_EQ((*shutdown)->schedule_value, "{}");
    EXPECT_FALSE((*shutdown)->check_for_updates);

    // A second run changes nothing and logs nothing more.
    const auto lines = log.lines().size();
    // The columns exist by now, so init finds nothing to add. It has to be repeatable on a table
    // it has already upgraded.
    ASSERT_TRUE(database::init_automated_restarts_table(c).ok());
    EXPECT_EQ(log.lines().size(), lines);
}

}  // namespace
}  // namespace vam::test
