// Change stamps on a real database file: every change of a stamped table's rows, by any
// connection and by a cascade too, renews the table's stamp; reads and a start-up on the
// up-to-date file leave it as it was.
#include <gtest/gtest.h>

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
        // The profile's schedules go with it.
        {"automated_restarts", "DELETE FROM profiles WHERE uuid = 'b'"},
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
    EXPECT_EQ(stamp_of(db.conn, "profiles"), std::nullopt);
}

}  // namespace
}  // namespace vam::test
