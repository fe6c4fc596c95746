// Change stamps on a real database file: every change of a stamped table's rows, by any
// connection and by a cascade too, renews the table's stamp; reads and a start-up on the
// up-to-date file leave it as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/database_fixture.hpp"
#include "database/change_stamps.hpp"

namespace vam::test {
namespace {

std::optional<std::int64_t> stamp_of(database::Connection& c, const char* table) {
    auto stamp = database::read_change_stamp(c, table);
    EXPECT_TRUE(stamp.ok()) << stamp.error();
    return stamp.ok() ? *stamp : std::nullopt;
}

TEST(ChangeStamps, EveryChangeOfAStampedTableByAnyWriterRenewsItsStamp) {
    Db db;
    exec(db.conn,
         "INSERT INTO profiles (uuid, name, install_path) VALUES ('a', 'A', '/a'), ('b', 'B', '/b')");
    auto other = database::init_database(db.path);
    ASSERT_TRUE(other.ok()) << other.error();
    const struct {
        const char* table;
        const char* change;
    } cases[] = {
        {"automated_restarts",
         "INSERT INTO automated_restarts (profile_uuid, restart_time) VALUES ('a', '04:00'), ('b', '05:00')"},
        {"automated_restarts", "UPDATE automated_restarts SET reason = 'why' WHERE profile_uuid = 'a'"},
        {"automated_restarts", "DELETE FROM automated_restarts WHERE profile_uuid = 'a'"},
        {"automated_shutdowns",
         "INSERT INTO automated_shutdowns (profile_uuid, shutdown_time) VALUES ('b', '04:00')"},
        {"automated_shutdowns", "UPDATE automated_shutdowns SET enabled = 1"},
        {"settings", "UPDATE settings SET value = '3' WHERE key = 'shutdown_timer_minutes'"},
        {"settings", "INSERT INTO settings (key, value) VALUES ('k', 'v')"},
        {"settings", "DELETE FROM settings WHERE key = 'k'"},
        {"discord_settings", "UPDATE discord_settings SET allowed_role_id = '555'"},
        {"discord_button_permissions",
         "UPDATE discord_button_permissions SET enabled = 0 WHERE button_id = 'bulk_kill'"},
        {"profiles", "UPDATE profiles SET install_path = '/moved' WHERE uuid = 'a'"},
        // The profile's schedules go with it.
        {"automated_restarts", "DELETE FROM profiles WHERE uuid = 'b'"},
        {"profiles",
         "DELETE FROM profiles WHERE uuid = 'b'; INSERT INTO profiles (uuid, name, install_path) "
         "VALUES ('b', 'B', '/b')"},
        {"automated_shutdowns",
         "INSERT INTO profiles (uuid, name, install_path) VALUES ('c', 'C', '/c'); "
         "INSERT INTO automated_shutdowns (profile_uuid, shutdown_time) VALUES ('c', '1:00')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const auto before = stamp_of(db.conn, c.table);
        ASSERT_TRUE(before);
        EXPECT_EQ(stamp_of(*other, c.table), before);
        exec(*other, c.change);
        EXPECT_NE(stamp_of(db.conn, c.table), before);
    }
    // Reading the rows and opening the file again change nothing.
    const auto now = stamp_of(db.conn, "automated_restarts");
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM automated_restarts"), "0");
    ASSERT_TRUE(database::init_database(db.path).ok());
    EXPECT_EQ(stamp_of(db.conn, "automated_restarts"), now);
    // A table without a stamp has none.
    EXPECT_EQ(stamp_of(db.conn, "backup_settings"), std::nullopt);
}

// A commit mark moves with every commit to the file, by the connection itself or another, and with
// nothing else: not a read, another's open transaction, nor one rolled back.
TEST(CommitWatch, AMarkMovesWithEveryCommitAndWithNothingElse) {
    Db db;
    auto other = database::init_database(db.path);
    ASSERT_TRUE(other.ok()) << other.error();
    database::CommitWatch watch;
    auto last = watch.mark(db.conn);
    ASSERT_TRUE(last);
    const struct {
        bool own;
        const char* sql;
        bool moves;
    } steps[] = {
        {true, "SELECT COUNT(*) FROM settings", false},
        {false, "BEGIN; UPDATE settings SET value = 'open' WHERE key = 'shutdown_timer_minutes'", false},
        {false, "ROLLBACK", false},
        {false, "UPDATE settings SET value = '4' WHERE key = 'shutdown_timer_minutes'", true},
        {true, "UPDATE settings SET value = '5' WHERE key = 'shutdown_timer_minutes'", true},
        {false, "INSERT INTO profiles (uuid, name, install_path) VALUES ('a', 'A', '/a')", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.sql);
        exec(step.own ? db.conn : *other, step.sql);
        auto now = watch.mark(db.conn);
        ASSERT_TRUE(now);
        if (step.moves)
            EXPECT_NE(now, last);
        else
            EXPECT_EQ(now, last);
        last = now;
    }
    // A checkpoint may renew the header or not; the commit after it, which starts the WAL over, does.
    exec(*other, "PRAGMA wal_checkpoint(TRUNCATE)");
    last = watch.mark(db.conn);
    exec(*other, "UPDATE settings SET value = '6' WHERE key = 'shutdown_timer_minutes'");
    EXPECT_NE(watch.mark(db.conn), last);
    last = watch.mark(db.conn);
    // Inside its own transaction a connection has no mark: its uncommitted writes are in no header.
    exec(db.conn, "BEGIN; UPDATE settings SET value = '7' WHERE key = 'shutdown_timer_minutes'");
    EXPECT_EQ(watch.mark(db.conn), std::nullopt);
    exec(db.conn, "COMMIT");
    EXPECT_NE(watch.mark(db.conn), last);
}

TEST(CommitWatch, AFileOutsideWalModeHasNoMarkAndGetsNoSharedIndex) {
    TempDir dir{"commit-watch"};
    const std::string path = dir.file("rollback.db");
    auto conn = database::Connection::open(path);
    ASSERT_TRUE(conn.ok()) << conn.error();
    exec(*conn, "PRAGMA journal_mode = TRUNCATE; CREATE TABLE t (x); INSERT INTO t VALUES (1)");
    database::CommitWatch watch;
    EXPECT_EQ(watch.mark(*conn), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
}

}  // namespace
}  // namespace vam::test
