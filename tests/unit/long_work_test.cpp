// The registry of long work under way: a guard holds its piece's place for as long as it lives (moved
// or not), and the end of the program writes what still runs to the database with the end's reason,
// each piece under the profile it belongs to, found by uuid or by its folder.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/db_conn.hpp"
#include "database/interrupted_work.hpp"
#include "database/profiles.hpp"
#include "services/long_work.hpp"

namespace vam::test {
namespace {

struct LongWorkRegistryTest : ::testing::Test {
    TempDir dir;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    ipc::AppHandle app{state, nullptr};
    std::shared_ptr<DbConn> db;

    void SetUp() override {
        auto conn = database::init_database(dir.file("velkor_ark_manager.db"));
        ASSERT_TRUE(conn.ok()) << conn.error();
        db = std::make_shared<DbConn>(std::move(conn).value());
        state->manage<DbConn>(db);
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        for (const auto& [uuid, name, path] :
             {std::tuple{"p-1", "Island", "/srv/island"}, std::tuple{"p-2", "Center", "/srv/center"}})
            ASSERT_TRUE((*g)->execute("INSERT INTO profiles (uuid, name, install_path, tracking_id) "
                                      "VALUES (?1, ?2, ?3, ?1)",
                                      std::string(uuid), std::string(name), std::string(path))
                            .ok());
    }
    std::vector<InterruptedWork> recorded() {
        auto g = db->lock();
        auto rows = database::list_interrupted_work(**g);
        EXPECT_TRUE(rows.ok()) << rows.error();
        return rows.ok() ? *rows : std::vector<InterruptedWork>{};
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& w : long_work_handle(app)->running()) out.push_back(w.label);
        return out;
    }
};

TEST_F(LongWorkRegistryTest, AGuardHoldsItsPlaceUntilItEndsWhereverItWasMoved) {
    auto first = track_profile_work(app, long_work::kBackup, "p-1", "the backup");
    {
        auto second = track_folder_work(app, long_work::kInstall, "/srv/center", "the server installation");
        EXPECT_EQ(labels(), (std::vector<std::string>{"the backup", "the server installation"}));
    }
    EXPECT_EQ(labels(), (std::vector<std::string>{"the backup"}));
    LongWorkRegistry::Guard moved = std::move(first);
    first.release();  // the moved-from guard holds nothing
    EXPECT_EQ(labels(), (std::vector<std::string>{"the backup"}));
    moved = track_profile_work(app, long_work::kVerify, "p-2", "the verification of its files");
    EXPECT_EQ(labels(), (std::vector<std::string>{"the verification of its files"}));
    moved.release();
    EXPECT_TRUE(labels().empty());
    // A registry gone before its guards: their end is nothing.
    auto late = track_profile_work(app, long_work::kSync, "p-1", "the sync");
    state->clear();
    late.release();
}

TEST_F(LongWorkRegistryTest, TheEndRecordsWhatStillRunsUnderItsProfileWithTheReason) {
    EXPECT_EQ(record_interrupted_work(app), 0u);  // nothing runs: nothing written
    auto registry = long_work_handle(app);
    registry->clock = Clock::seconds([] { return 1'700'000'000; });
    auto install = track_folder_work(app, long_work::kInstall, "/srv/center", "the server installation");
    auto verify = track_profile_work(app, long_work::kVerify, "p-1", "the verification of its files");
    auto steamcmd = track_folder_work(app, long_work::kSteamCmdInstall, "/cache", "SteamCMD's download");
    auto done = track_profile_work(app, long_work::kBackup, "p-1", "the backup");
    done.release();
    registry->clock = Clock::seconds([] { return 1'700'000'090; });
    registry->set_end_reason(long_work::kRestartedReason);

    EXPECT_EQ(record_interrupted_work(app), 3u);
    const auto rows = recorded();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].kind, LongWorkKind::Install);
    EXPECT_EQ(rows[0].profile_uuid, "p-2");  // by its folder
    EXPECT_EQ(rows[1].profile_uuid, "p-1");
    EXPECT_EQ(rows[1].label, "the verification of its files");
    EXPECT_EQ(rows[2].kind, LongWorkKind::SteamCmdInstall);
    EXPECT_EQ(rows[2].profile_uuid, std::nullopt);  // of no profile
    for (const auto& r : rows) {
        EXPECT_EQ(r.reason, "The Server Manager restarted");
        EXPECT_EQ(r.started_at, 1'700'000'000);
        EXPECT_EQ(r.interrupted_at, 1'700'000'090);
    }

    // Dismissed, a record is gone from the list; a second dismissal, or of no record, is no error.
    {
        auto g = db->lock();
        for (std::int64_t id : {rows[0].id, rows[0].id, std::int64_t{999}})
            EXPECT_TRUE(database::dismiss_interrupted_work(**g, id).ok()) << id;
    }
    EXPECT_EQ(recorded().size(), 2u);
}

// The stored and written names are the ones the records have always held, and the pages key their
// advice by; a kind added without a row here fails the count.
TEST_F(LongWorkRegistryTest, EveryKindIsStoredAndSentUnderItsName) {
    const std::pair<LongWorkKind, const char*> kinds[] = {
        {LongWorkKind::Install, "install"},
        {LongWorkKind::Verify, "verify"},
        {LongWorkKind::Update, "update"},
        {LongWorkKind::SteamCmdInstall, "steamcmd_install"},
        {LongWorkKind::FrameworkInstall, "framework_install"},
        {LongWorkKind::PluginInstall, "plugin_install"},
        {LongWorkKind::Backup, "backup"},
        {LongWorkKind::Restore, "restore"},
        {LongWorkKind::Copy, "copy"},
        {LongWorkKind::Sync, "sync"},
    };
    ASSERT_EQ(std::size(kinds), EnumInfo<LongWorkKind>::names().size());
    std::vector<LongWorkRegistry::Guard> guards;
    for (const auto& [kind, name] : kinds) guards.push_back(track_profile_work(app, kind, "p-1", name));
    ASSERT_EQ(record_interrupted_work(app), std::size(kinds));
    const auto rows = recorded();
    ASSERT_EQ(rows.size(), std::size(kinds));
    auto g = db->lock();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [kind, name] = kinds[i];
        EXPECT_EQ(rows[i].kind, kind) << name;
        EXPECT_EQ(
            query_text(**g, "SELECT kind FROM interrupted_work WHERE id = " + std::to_string(rows[i].id)),
            name);
        EXPECT_EQ(to_json(rows[i])["kind"], name);
        auto read = from_json<InterruptedWork>(to_json(rows[i]));
        EXPECT_TRUE(read.ok() && *read == rows[i]) << name;
    }
}

// A kind another version of the program stored is shown all the same, without a kind of ours (the
// pages give it no advice), and its row is left as it was; a row without a kind is never written.
TEST_F(LongWorkRegistryTest, AStoredKindOfAnotherVersionReadsAsNoneAndKeepsItsRow) {
    auto g = db->lock();
    ASSERT_TRUE((*g)->execute("INSERT INTO interrupted_work (kind, profile_uuid, label, reason, started_at, "
                              "interrupted_at) VALUES ('defragment', 'p-1', 'the defragmentation', "
                              "'The Server Manager restarted', 1, 2)")
                    .ok());
    auto rows = database::list_interrupted_work(**g);
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].kind, std::nullopt);
    EXPECT_EQ((*rows)[0].label, "the defragmentation");
    EXPECT_TRUE(to_json((*rows)[0])["kind"].is_null());
    EXPECT_EQ(query_text(**g, "SELECT kind FROM interrupted_work"), "defragment");

    InterruptedWork known{0, LongWorkKind::Backup, "p-1", "the backup", "r", 1, 2};
    InterruptedWork unknown{0, std::nullopt, "p-1", "the restore", "r", 1, 2};
    EXPECT_FALSE(database::insert_interrupted_work(**g, {known, unknown}).ok());
    EXPECT_EQ(database::list_interrupted_work(**g)->size(), 1u);  // all or none
}

}  // namespace
}  // namespace vam::test
