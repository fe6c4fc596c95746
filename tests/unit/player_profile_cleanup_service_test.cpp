// The player profile backup clean-up on a real database with back-dated rows and real archive files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/backup_settings.hpp"
#include "services/player_profile_cleanup_service.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

// A fixed present in seconds, so that ages come out exactly and do not depend on when the test
// runs.
constexpr std::int64_t kPlayerProfileCleanupServiceNow = 1'800'000'000;
constexpr std::int64_t kPlayerProfileCleanupServiceDay = 86400;

struct Cleanup : ::testing::Test {
    Db db;
    TempDir home{"ppb-cleanup"};
    std::shared_ptr<PlayerProfileCleanupService> service;
    // Runs on across all calls of `add` in a test, which keeps file names and creation times
    // distinct. After 60 backups for Ann, the first one for Annie is number 60, not 0.
    int next = 0;

    void SetUp() override {
        exec(db.conn,
             "INSERT INTO profiles (uuid, name, install_path) VALUES ('u1', 'One', '/a'), ('u2', 'Two', "
             "'/b')");
        set("player_profile_backups_enabled", 1);
        auto own = database::init_database(db.path);
        ASSERT_TRUE(own.ok()) << own.error();
        service = std::make_shared<PlayerProfileCleanupService>(std::make_shared<DbConn>(std::move(*own)));
        service->clock = Clock::seconds([] { return kPlayerProfileCleanupServiceNow; });
    }
    template <class V>
    void set(const char* column, const V& value) {
        ASSERT_TRUE(database::write_backup_settings_column(db.conn, column, value).ok());
    }
    // `n` backups of the player with their archives, the first `age_days` old, each later one a second
    // younger.
    void add(const std::string& uuid, const std::string& eosid, const std::string& name, int n,
             std::int64_t age_days) {
        std::string sql;
        for (int i = 0; i < n; ++i, ++next) {
            const fs::path file =
                home / "player_profiles" / uuid / eosid / ("b" + std::to_string(next) + ".zip");
            spit(file, "zip");
            // The rows are collected and inserted in one go after their archives exist, so each
            // row points to a real file.
            sql +=
                "INSERT INTO player_profile_backups (profile_uuid, player_eosid, player_name, backup_type, "
                "arkprofile_filename, backup_path, backup_size_bytes, created_at) VALUES ('" +
                uuid + "', '" + eosid + "', '" + name + "', 'periodic', 'f', '" + file.string() + "', 3, " +
                std::to_string(kPlayerProfileCleanupServiceNow - age_days * kPlayerProfileCleanupServiceDay +
                               next) +
                ");";
        }
        exec(db.conn, sql);
    }
    // The default condition "1" is true for every row and so counts the whole table.
    std::string count(const std::string& where = "1") {
        return query_text(db.conn, "SELECT COUNT(*) FROM player_profile_backups WHERE " + where);
    }
};

TEST_F(Cleanup, OldBackupsGoWithTheirFilesAndTheFoldersStay) {
    // The retention is left at its default, which the log gives as 7 days: three backups of 8 days
    // go, two of 6 days stay. The player id is the same for both, so age alone separates them.
    add("u1", "e1", "Ann", 3, 8);
    add("u2", "e1", "Ann", 2, 6);
    LogCapture log("services::player_profile_cleanup_service");
    EXPECT_EQ(service->run_manual_cleanup().value_or("failed"), "Manual cleanup completed successfully");
    EXPECT_EQ(count(), "2");
    EXPECT_EQ(count("profile_uuid = 'u2'"), "2");
    EXPECT_FALSE(fs::exists(home / "player_profiles" / "u1" / "e1" / "b0.zip"));
    EXPECT_TRUE(fs::is_directory(home / "player_profiles" / "u1" / "e1"));
    EXPECT_TRUE(log.contains("[PLAYER_CLEANUP_SERVICE] Found 3 backups older than 7 days"));
    (void)service->run_manual_cleanup();
    EXPECT_TRUE(log.contains("[PLAYER_CLEANUP_SERVICE] Found 0 backups older than 7 days"));

    set("player_profile_cleanup_enabled", 0);
    // The two switches give different errors. Further down both are off and the message is about
    // backups, so that switch is checked first.
    EXPECT_EQ(service->run_manual_cleanup().error(), "Player profile cleanup is disabled");
    set("player_profile_backups_enabled", 0);
    EXPECT_EQ(service->run_manual_cleanup().error(), "Player profile backups are not enabled");
}

TEST_F(Cleanup, TheLimitCountsEachPlayerOnceWhateverItsNames) {
    set("player_profile_max_backups_per_player", 50);
    set("player_profile_retention_days", -1);  // unreadable: 30 days
    // For e1 the limit counts 60 + 5 = 65 over both profiles and both names, so 15 go; counted by
    // name, 10 would. For e2 it is 120, so 70 go. The three of e3 are far below the limit but 40
    // days old, and the 30 days remove them all.
    add("u1", "e1", "Ann", 60, 2);
    add("u2", "e1", "Annie", 5, 1);
    add("u1", "e2", "Bo", 60, 1);
    add("u2", "e2", "Bob", 60, 1);
    add("u1", "e3", "Cy", 3, 40);
    LogCapture log("services::player_profile_cleanup_service");
    service->perform_cleanup();
    EXPECT_EQ(count("player_eosid = 'e1'"), "50");
    // Annie's five are the newest of e1, so every deletion falls on Ann. Numbers 0 to 14 go, and
    // the oldest one left was made 15 seconds after Ann's first.
    EXPECT_EQ(count("player_eosid = 'e1' AND player_name = 'Annie'"), "5");
    EXPECT_EQ(count("player_eosid = 'e2'"), "50");
    EXPECT_EQ(count("player_eosid = 'e3'"), "0");
    EXPECT_TRUE(log.contains(
        "[PLAYER_CLEANUP_SERVICE] Player Annie (EOSID: e1) has 65 backups (limit: 50), deleting 15 oldest"));
    // The oldest went: Ann's first fifteen.
    EXPECT_EQ(
        query_text(db.conn, "SELECT MIN(created_at) FROM player_profile_backups WHERE player_eosid = 'e1'"),
        std::to_string(kPlayerProfileCleanupServiceNow - 2 * kPlayerProfileCleanupServiceDay + 15));
}

TEST_F(Cleanup, AnArchiveThatCannotBeRemovedKeepsItsRow) {
    add("u1", "e1", "Ann", 2, 9);
    const fs::path stuck =
        query_text(db.conn, "SELECT backup_path FROM player_profile_backups ORDER BY id LIMIT 1");
    // A folder with something in it takes the place of the archive, under the same path. Removing
    // it as a file fails, whatever rights the test runs with.
    fs::remove(stuck);
    spit(stuck / "inside", "a folder that is not empty");
    LogCapture log("services::player_profile_cleanup_service");
    service->perform_cleanup();
    // The failure does not stop the run: the other old backup still goes. The row of the stuck one
    // stays, so its path remains known to later runs.
    EXPECT_EQ(count(), "1");
    EXPECT_EQ(query_text(db.conn, "SELECT backup_path FROM player_profile_backups"), stuck.string());
    std::size_t errors = 0;
    // `rfind` from position 0 tests how the line begins, since the system's own text follows. The
    // path must be reported once in the run and not again.
    for (const auto& line : log.lines())
        errors += line.rfind("[PLAYER_CLEANUP_SERVICE] Failed to delete backup file " + stuck.string() + ": ",
                             0) == 0;
    EXPECT_EQ(errors, 1u);
}

}  // namespace
}  // namespace vam::test
