// One automated backup pass on a real database file: which profiles it queues and in what order,
// that it refuses the rows the profile listing refuses (excluded ones too) with the listing's own
// words, and that a closed queue is reported for every profile.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/backup_settings.hpp"
#include "database/profiles.hpp"
#include "runtime/runtime.hpp"
#include "services/automated_backup_service/pass.hpp"

namespace vam {
namespace {

class AutomatedBackupPassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A process option the listing reads leniently (a blob) refuses nothing.
        test::exec(db.conn,
                   "INSERT INTO profiles (uuid, name, install_path, tracking_id, cpu_affinity_cores) VALUES "
                   "('u-c', 'Gamma', '/srv/gamma', 't3', X'00'), ('u-a', 'Alpha', '/srv/alpha', 't1', NULL), "
                   "('u-b', 'Beta', '/srv/beta', 't2', NULL), ('u-d', 'Delta', '/srv/delta', 't4', NULL);"
                   "UPDATE backup_settings SET automated_backups_enabled = 1 WHERE id = 1");
        // Unsorted, with a repeat and a uuid no profile has.
        ASSERT_TRUE(database::write_excluded_profile_uuids(db.conn, {"u-d", "u-b", "u-none", "u-b"}).ok());
    }
    test::Db db;
};

std::vector<std::string> uuids_of(const std::vector<BackupQueueItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.profile_uuid);
    return out;
}

TEST_F(AutomatedBackupPassTest, QueuesTheProfilesNotExcludedInNameOrder) {
    auto pass = read_automated_backup_pass(db.conn);
    ASSERT_TRUE(pass.ok()) << pass.error();
    EXPECT_TRUE(pass->enabled);
    EXPECT_EQ(pass->total, 4u);
    ASSERT_EQ(uuids_of(pass->items), (std::vector<std::string>{"u-a", "u-c"}));
    EXPECT_EQ(pass->items[1].profile_name, "Gamma");
    EXPECT_EQ(pass->items[1].install_path, "/srv/gamma");
    EXPECT_EQ(pass->items[1].retry_count, 0);

    auto channel = make_channel<BackupQueueItem>();
    auto& rx = channel.second;
    EXPECT_EQ(queue_automated_backups(channel.first, pass->items), 0u);
    channel.first.reset();
    std::vector<BackupQueueItem> received;
    block_on([&]() -> awaitable<void> {
        while (auto item = co_await rx.receive()) received.push_back(std::move(*item));
    }());
    EXPECT_EQ(uuids_of(received), (std::vector<std::string>{"u-a", "u-c"}));
    EXPECT_EQ(received[0].install_path, "/srv/alpha");

    test::exec(db.conn, "UPDATE backup_settings SET automated_backups_enabled = 0 WHERE id = 1");
    auto off = read_automated_backup_pass(db.conn);
    ASSERT_TRUE(off.ok()) << off.error();
    EXPECT_FALSE(off->enabled);
    EXPECT_TRUE(off->items.empty());
}

TEST_F(AutomatedBackupPassTest, RefusesTheRowsTheListingRefusesWithItsWords) {
    const char* breaks[] = {
        "UPDATE profiles SET tracking_id = NULL WHERE uuid = 'u-d'",  // an excluded row
        "UPDATE profiles SET tracking_id = NULL WHERE uuid = 'u-a'",
        "UPDATE profiles SET name = X'41' WHERE uuid = 'u-c'",
        "UPDATE profiles SET install_path = X'2f' WHERE uuid = 'u-a'",
        "UPDATE profiles SET uuid = X'75' WHERE uuid = 'u-b'",
        // Two faults in one row: the first column named fails it.
        "UPDATE profiles SET install_path = X'2f', tracking_id = NULL WHERE uuid = 'u-c'",
    };
    for (const char* sql : breaks) {
        test::exec(db.conn, "SAVEPOINT broken");
        test::exec(db.conn, sql);
        auto listed = database::list_profiles_sorted(db.conn);
        auto pass = read_automated_backup_pass(db.conn);
        test::exec(db.conn, "ROLLBACK TO broken; RELEASE broken");
        ASSERT_FALSE(listed.ok()) << sql;
        ASSERT_FALSE(pass.ok()) << sql;
        EXPECT_EQ(pass.error(), listed.error()) << sql;
        EXPECT_EQ(pass.error().rfind("Failed to process profile: Invalid column type ", 0), 0u)
            << pass.error();
    }
}

TEST_F(AutomatedBackupPassTest, AClosedQueueFailsEveryProfileByName) {
    test::LogCapture log{"services::automated_backup_service"};
    auto pass = read_automated_backup_pass(db.conn);
    ASSERT_TRUE(pass.ok()) << pass.error();
    auto [tx, rx] = make_channel<BackupQueueItem>();
    rx.close();
    EXPECT_EQ(queue_automated_backups(tx, pass->items), 2u);
    EXPECT_TRUE(log.contains("Failed to queue backup for profile Alpha: channel closed"));
    EXPECT_TRUE(log.contains("Failed to queue backup for profile Gamma: channel closed"));
}

}  // namespace
}  // namespace vam
