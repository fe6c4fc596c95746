// The player profile backup table: its statements on a real database file.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/player_profile_backups.hpp"

namespace vam::test {
namespace {

using database::NewPlayerProfileBackup;

// Stores backup records for two profiles and checks how they are read, marked, deleted, listed and
// summed. Only table rows are involved: the paths are plain text and no archive is made. Profiles
// are inserted before each test because a backup must belong to an existing one. The insert helper
// suits tests of a single row, while the listing test writes raw SQL to choose its own creation
// times.
struct BackupRows : ::testing::Test {
    Db db;
    void SetUp() override {
        exec(db.conn,
             "INSERT INTO profiles (uuid, name, install_path) VALUES ('u1', 'One', '/a'), ('u2', 'Two', "
             "'/b')");
    }
    // File name and path are derived from the EOS id, so "e1" gives e1.arkprofile and /b/e1.zip. A
    // failed insert is reported without stopping the test, and the returned -1 stands in for the
    // id.
    std::int64_t insert(const std::string& uuid, const std::string& eosid, const std::string& name,
                        std::int64_t size, std::optional<std::string> map = std::nullopt) {
        NewPlayerProfileBackup b{
            uuid,           eosid,        name, "manual", eosid + ".arkprofile", "/b/" + eosid + ".zip",
            std::move(map), std::nullopt, size};
        auto id = database::insert_player_profile_backup(db.conn, b);
        EXPECT_TRUE(id.ok()) << id.error();
        return id.value_or(-1);
    }
};

TEST_F(BackupRows, InsertReadRestoreAndIdsNeverReused) {
    const auto first = insert("u1", "e1", "Ann", 10);
    auto row = database::get_player_profile_backup_by_id(db.conn, first);
    ASSERT_TRUE(row.ok()) << row.error();
    // The id and created_at come from the row because the database side supplies them. The other
    // values are fixed, and an unset map, restore time or note is written as null.
    EXPECT_EQ(json_write(JsonCodec<database::PlayerProfileBackup>::write(*row)),
              "{\"id\":" + std::to_string(first) +
                  ",\"profile_uuid\":\"u1\",\"player_eosid\":\"e1\",\"player_name\":\"Ann\",\"backup_type\":"
                  "\"manual\",\"arkprofile_filename\":\"e1.arkprofile\",\"backup_path\":\"/b/e1.zip\","
                  "\"backup_size_bytes\":10,\"map_name\":null,\"created_at\":" +
                  std::to_string(row->created_at) + ",\"restored_at\":null,\"notes\":null}");
    EXPECT_GT(row->created_at, 1700000000);

    ASSERT_TRUE(database::mark_player_backup_restored(db.conn, first).ok());
    EXPECT_NE(query_text(db.conn, "SELECT restored_at FROM player_profile_backups"), "NULL");
    // Marking an unknown id is a success that changes nothing.
    EXPECT_TRUE(database::mark_player_backup_restored(db.conn, 999).ok());

    ASSERT_TRUE(database::delete_player_profile_backup_row(db.conn, first).ok());
    // A missing row is reported as the kNoRows error, not as an empty value, so callers must
    // compare the error to tell "not found" from a real failure.
    EXPECT_EQ(database::get_player_profile_backup_by_id(db.conn, first).error(), database::kNoRows);
    // The deleted row had the highest id, which a plain SQLite rowid table could hand out again. A
    // larger id here means an old id cannot come to point at a newer backup.
    EXPECT_GT(insert("u1", "e1", "Ann", 10), first);
    NewPlayerProfileBackup orphan{"nope", "e", "n", "t", "f", "p", {}, {}, 1};
    EXPECT_EQ(database::insert_player_profile_backup(db.conn, orphan).error(),
              "FOREIGN KEY constraint failed");
}

TEST_F(BackupRows, ListingUsageAndTheProfilesCascade) {
    exec(db.conn,
         "INSERT INTO player_profile_backups (profile_uuid, player_eosid, player_name, backup_type, "
         "arkprofile_filename, backup_path, backup_size_bytes, created_at) VALUES "
         "('u1', 'e1', 'Ann', 't', 'f', 'p1', 5, 100), ('u2', 'e1', 'Ann', 't', 'f', 'p2', 7, 300), "
         "('u1', 'e1', 'Annie', 't', 'f', 'p3', 1, 200), ('u1', 'e2', 'Bo', 't', 'f', 'p4', 50, 50)");
    auto list = database::get_player_backups_by_eosid(db.conn, "e1");
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->size(), 3u);
    // Newest first by created_at: 300, 200, 100 gives p2, p3, p1. The list spans both profiles and
    // both names, because only the EOS id is matched.
    EXPECT_EQ((*list)[0].backup_path + (*list)[1].backup_path + (*list)[2].backup_path, "p2p3p1");
    EXPECT_TRUE(database::get_player_backups_by_eosid(db.conn, "E1")->empty());

    auto text = [](const std::vector<database::PlayerBackupUsageRow>& rows) {
        std::string out;
        for (const auto& r : rows)
            out += r.player_eosid + "/" + r.player_name + "/" + std::to_string(r.total_size_bytes) + "/" +
                   std::to_string(r.backup_count) + " ";
        return out;
    };
    // Usage is grouped by EOS id and name, so Ann and Annie are separate though both are e1.
    // Groups come largest first, and u2's 7 bytes are not counted.
    EXPECT_EQ(text(database::get_player_backup_usage(db.conn, std::string("u1")).value()),
              "e2/Bo/50/1 e1/Ann/5/1 e1/Annie/1/1 ");
    // Without a profile the sums cover all of them: Ann has 5 + 7 = 12 bytes in 2 backups.
    EXPECT_EQ(text(database::get_player_backup_usage(db.conn, std::nullopt).value()),
              "e2/Bo/50/1 e1/Ann/12/2 e1/Annie/1/1 ");

    exec(db.conn, "DELETE FROM profiles WHERE uuid = 'u1'");
    // The cascade removes only the rows of u1, leaving p2, which belongs to u2.
    EXPECT_EQ(query_rows(db.conn, "SELECT backup_path FROM player_profile_backups"), "p2");
}

}  // namespace
}  // namespace vam::test
