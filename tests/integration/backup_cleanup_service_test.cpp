// The backup clean-up on a real backups tree dated by hand: which files a run deletes by age and by
// count, what it reports, its refusals, and that one schedule runs however starts and stops meet.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "../support/zip_builder.hpp"
#include "database/db_conn.hpp"
#include "database/settings.hpp"
#include "ipc/events.hpp"
#include "services/backup_cleanup_service.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using CleanupTestClock = std::chrono::system_clock;

// File ages and the service's clock are both taken from this fixed time, so an age is exact to the
// second however long the test runs.
const CleanupTestClock::time_point kNow{std::chrono::seconds(1'750'000'000)};

// Runs the service on a temporary database and backups tree and records its events as "name
// payload" strings. Events of a schedule can arrive while the test thread is reading, so the list
// is only touched under the mutex.
class BackupCleanupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto conn = database::init_database(dbf.path);
        ASSERT_TRUE(conn.ok()) << conn.error();
        db = std::make_shared<DbConn>(std::move(conn).value());
        app = ipc::make_app_handle(std::make_shared<AppState>());
        service = std::make_shared<BackupCleanupService>(db, app, markers);
        service->clock = [] { return kNow; };
        for (const char* name : {"backup_cleanup_completed", "backup_cleanup_error",
                                 "backup_cleanup_service_started", "backup_cleanup_service_stopped"}) {
            // The name is captured by value because the loop variable is gone by the time an event
            // arrives; the literal it points to lives on.
            app.events->listen(name, [this, name](const std::string& payload) {
                std::lock_guard l(m);
                events.push_back(std::string(name) + " " + payload);
            });
        }
        // The directory is only named here. It comes into being when raw() writes the first file
        // below it.
        sql("UPDATE backup_settings SET backups_directory = '" + root.string() + "' WHERE id = 1");
    }
    // Clears the running marker even when a failed ASSERT left a test before its own stop().
    void TearDown() override { markers.backup_cleanup_running->store(false); }

    void set(const std::string& key, const std::string& value) {
        auto g = db->lock();
        ASSERT_TRUE(database::set_setting_if_changed(**g, key, value).ok());
    }
    void sql(const std::string& text) {
        auto g = db->lock();
        test::exec(**g, text);
    }
    // A finished archive of 100 + `size` bytes (one stored entry), last written `age` before now.
    void backup(const fs::path& rel, CleanupTestClock::duration age, std::size_t size = 10) {
        // The fixed 100 bytes are the local header (30) and the central one (46), each with the
        // one-letter name, plus the end record (22): 31 + 47 + 22. Storing without compression
        // keeps the size predictable, which the byte totals rely on.
        raw(rel, age,
            testing::ZipBuilder().add("d", std::string(size, 'z'), testing::ZipBuilder::Store).build());
    }
    void raw(const fs::path& rel, CleanupTestClock::duration age, const std::string& bytes) {
        const fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        // The temporary stream is closed at the end of this statement. The date must be set after
        // that, since a later flush would renew the write time.
        std::ofstream(p, std::ios::binary) << bytes;
        fs::last_write_time(p, std::chrono::file_clock::from_sys(kNow - age));
    }
    std::size_t count_of(const std::string& prefix) {
        std::lock_guard l(m);
        std::size_t n = 0;
        // rfind with position 0 matches only at the start of the string, so this counts by event
        // name and not by payload text.
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> seen() {
        // Returns a copy made under the lock, so callers can compare it at leisure.
        std::lock_guard l(m);
        return events;
    }

    // The database file and the tree are declared before the connection and the service and are
    // therefore destroyed after them.
    test::Db dbf;
    testing::TempDir tree{"backup-clean"};
    fs::path root = tree.path() / "backups";
    std::shared_ptr<DbConn> db;
    ipc::AppHandle app;
    MarkerManager markers;
    std::shared_ptr<BackupCleanupService> service;
    std::mutex m;
    std::vector<std::string> events;
};

constexpr auto kDay = std::chrono::hours(24);

TEST_F(BackupCleanupTest, OldBackupsGoByAgeThenTheOldestBeyondTheCount) {
    set("backup_cleanup_enabled", "true");
    set("backup_cleanup_retention_days", "30");
    sql("UPDATE backup_settings SET backup_cleanup_max_backup_count_enabled = 1, "
        "backup_cleanup_max_backup_count = 3 WHERE id = 1");
    const auto old = 40 * kDay;
    // The names that survive despite their age are an archive directly in the root, an upper-case
    // extension, a bare ".zip", another last extension, and a file inside a folder that is itself
    // called x.zip.
    backup("loose.zip", old);
    backup("p1/a.ZIP", old);
    backup("p1/.zip", old);
    backup("p1/a.zip.tmp", old);
    backup("p1/x.zip/inner.txt", old);
    // The age limit is strict: exactly 30 days stays, one second more goes.
    backup("p1/exact.zip", 30 * kDay);
    backup("p1/a.zip", 30 * kDay + 1s, 7);
    backup("p1/a.b.zip", old, 5);
    // The count applies to each folder by itself. Of these five the three newest stay, and
    // p1/exact.zip, older than all of them, is not measured against them.
    for (int i = 1; i <= 5; ++i) backup("p2/young" + std::to_string(i) + ".zip", i * kDay, 100);

    ::testing::internal::CaptureStdout();
    auto totals = service->run_cleanup();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(totals.ok()) << totals.error();
    // By age go 107 bytes (a.zip) and 105 (a.b.zip), by count twice 200 (young4 and young5), which
    // makes 612.
    EXPECT_EQ(*totals, (BackupCleanupTotals{4, 612}));
    for (const char* kept : {"loose.zip", "p1/a.ZIP", "p1/.zip", "p1/a.zip.tmp", "p1/x.zip/inner.txt",
                             "p1/exact.zip", "p2/young1.zip", "p2/young2.zip", "p2/young3.zip"})
        EXPECT_TRUE(fs::exists(root / kept)) << kept;
    for (const char* gone : {"p1/a.zip", "p1/a.b.zip", "p2/young4.zip", "p2/young5.zip"})
        EXPECT_FALSE(fs::exists(root / gone)) << gone;
    // The excess goes newest first.
    const auto fourth =
        out.find("Deleted excess backup (enforcing max count): " + (root / "p2/young4.zip").string());
    const auto fifth =
        out.find("Deleted excess backup (enforcing max count): " + (root / "p2/young5.zip").string());
    EXPECT_NE(fourth, std::string::npos) << out;
    EXPECT_LT(fourth, fifth) << out;
    EXPECT_NE(out.find("Backup cleanup completed: 4 backups removed, 612 bytes freed"), std::string::npos)
        << out;
    EXPECT_EQ(
        seen(),
        std::vector<std::string>{
            R"(backup_cleanup_completed {"cleaned_count":4,"cleaned_size_bytes":612,"retention_days":30})"});

    // Nothing left to delete: no line, no event.
    ::testing::internal::CaptureStdout();
    // The fallback {9, 9} differs from the expected zeros, so a failed run cannot pass as one that
    // found nothing.
    EXPECT_EQ(service->run_cleanup().value_or(BackupCleanupTotals{9, 9}), (BackupCleanupTotals{0, 0}));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(seen().size(), 1u);
}

// What a killed backup leaves (an empty or cut archive) is no backup: the count keeps the good
// ones and never deletes a good one to make room for leftovers. Links lead outside and are left.
TEST_F(BackupCleanupTest, TheCountSeesOnlyFinishedArchivesAndFollowsNoLink) {
    set("backup_cleanup_enabled", "true");
    set("backup_cleanup_retention_days", "365");
    sql("UPDATE backup_settings SET backup_cleanup_max_backup_count_enabled = 1, "
        "backup_cleanup_max_backup_count = 1 WHERE id = 1");
    // The good archive is the oldest file in its folder. If the newer leftovers counted towards
    // the limit of one, it would be deleted as excess.
    backup("p/backup_good.zip", 3 * kDay);
    raw("p/backup_empty1.zip", 1 * kDay, "");
    raw("p/backup_empty2.zip", 1 * kDay, "");
    const std::string whole = testing::ZipBuilder().add("d", std::string(500, 'q')).build();
    // The end record takes 22 bytes, so cutting 30 removes it whole together with the last 8 bytes
    // of the central directory.
    raw("p/backup_cut.zip", 1 * kDay, whole.substr(0, whole.size() - 30));

    const fs::path outside = tree.path() / "outside";
    fs::create_directories(outside);
    // Three archives against a limit of one: a run that followed the directory link would have two
    // to delete here.
    for (int i = 0; i < 3; ++i) {
        const auto zip =
            testing::ZipBuilder().add("d", std::to_string(i), testing::ZipBuilder::Store).build();
        std::ofstream(outside / ("backup_" + std::to_string(i) + ".zip"), std::ios::binary) << zip;
    }
    fs::create_directory_symlink(outside, root / "linked");
    // Counted as an archive, this link would be a second one beside backup_good.zip and push the
    // folder over its limit.
    fs::create_symlink(outside / "backup_0.zip", root / "p" / "backup_link.zip");

    ::testing::internal::CaptureStdout();
    auto totals = service->run_cleanup();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(totals.ok()) << totals.error();
    EXPECT_EQ(*totals, (BackupCleanupTotals{0, 0}));
    for (const char* kept : {"p/backup_good.zip", "p/backup_empty1.zip", "p/backup_cut.zip"})
        EXPECT_TRUE(fs::exists(root / kept)) << kept;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(outside / ("backup_" + std::to_string(i) + ".zip")));
}

TEST_F(BackupCleanupTest, ARetentionPastTheClocksEarliestTimeDeletesNothingByAge) {
    set("backup_cleanup_enabled", "true");
    set("backup_cleanup_retention_days", "4294967295");
    // Nanoseconds in 64 bits reach about 106751 days to either side of 1970, far less than this
    // retention, so a plain subtraction would overflow. The file's own date is still valid: 20000
    // days before kNow falls in 1970.
    backup("p/ancient.zip", 20000 * kDay);
    auto totals = service->run_cleanup();
    ASSERT_TRUE(totals.ok()) << totals.error();
    EXPECT_EQ(*totals, (BackupCleanupTotals{0, 0}));
    EXPECT_TRUE(fs::exists(root / "p/ancient.zip"));
}

TEST_F(BackupCleanupTest, OffRunsDeleteNothingAndBadDirectoriesAreRefused) {
    backup("p/old.zip", 400 * kDay);
    // A run while the clean-up is off succeeds with zero totals, whereas start() refuses with an
    // error.
    EXPECT_EQ(service->run_cleanup().value_or(BackupCleanupTotals{9, 9}), (BackupCleanupTotals{0, 0}));
    EXPECT_TRUE(fs::exists(root / "p/old.zip"));
    EXPECT_EQ(service->start().error(), "Backup cleanup is disabled");

    set("backup_cleanup_enabled", "true");
    sql("UPDATE backup_settings SET backups_directory = '' WHERE id = 1");
    EXPECT_EQ(service->run_cleanup().error(), "Backups directory not set");
    sql("UPDATE backup_settings SET backups_directory = '" + (root / "missing").string() + "' WHERE id = 1");
    EXPECT_EQ(service->run_cleanup().error(), "Backups directory does not exist");
    set("backup_cleanup_retention_days", "thirty");
    // The directory is still the missing one from the step before, so this answer also shows that
    // the retention is checked before the directory's existence.
    EXPECT_EQ(service->run_cleanup().error(), "Invalid retention days value");
    // Failures of direct run_cleanup() calls are returned to the caller and send no event.
    EXPECT_TRUE(seen().empty());
}

// Each schedule reports every failed run after the first as one error event, so the number of
// events after the first pair of runs is the number of schedules.
TEST_F(BackupCleanupTest, OneScheduleRunsAfterAQuickRestartOrTwoStartsThatMeet) {
    set("backup_cleanup_enabled", "true");
    sql("UPDATE backup_settings SET backups_directory = '' WHERE id = 1");
    service->first_cleanup_delay = 300ms;
    // With an hour between later runs, no schedule can add a further error event while the test is
    // counting.
    service->period = 1h;

    ASSERT_TRUE(service->start().ok());
    EXPECT_EQ(service->start().error(), "Backup cleanup service is already running");
    // Stop and start follow each other well within the 300 ms delay. The first schedule may still
    // be waiting then, and must not carry on when it wakes and finds the service running again.
    service->stop();
    ASSERT_TRUE(service->start().ok());
    ASSERT_TRUE(testing::eventually([&] { return count_of("backup_cleanup_error") >= 1; }));
    // More than three times the first delay, enough for the event of a surplus schedule to show
    // up.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(count_of("backup_cleanup_error"), 1u);
    EXPECT_EQ(seen().front(), "backup_cleanup_service_started {}");
    service->stop();

    // A separate marker set gives the second service a running flag of its own. Both report to the
    // same events, so the count goes on from 1.
    MarkerManager fresh;
    auto second = std::make_shared<BackupCleanupService>(db, app, fresh);
    second->first_cleanup_delay = 300ms;
    second->period = 1h;
    std::atomic<int> started{0};
    std::vector<std::thread> starters;
    // Each thread adds 1 only if its start() succeeded, so the sum is the number of starts that
    // won.
    for (int i = 0; i < 4; ++i) starters.emplace_back([&] { started += second->start().ok(); });
    for (auto& t : starters) t.join();
    EXPECT_EQ(started.load(), 1);
    ASSERT_TRUE(testing::eventually([&] { return count_of("backup_cleanup_error") >= 2; }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(count_of("backup_cleanup_error"), 2u);
    // TearDown clears only the fixture's own markers, so this local set has to be cleared here.
    fresh.backup_cleanup_running->store(false);
}

}  // namespace
}  // namespace vam
