// The automated backup service on a real database file, with the backup writer standing in and the
// waits shortened: what a start refuses, which profiles a run queues, the three attempts of a
// failing backup, one backup at a time across a stop and a start, and the heartbeat's countdown.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "database/backup_settings.hpp"
#include "database/db_manager.hpp"
#include "ipc/events.hpp"
#include "services/automated_backup_service.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AutomatedBackupServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            // The block closes this connection before the manager opens the same file.
            auto conn = database::init_database(db.path);
            ASSERT_TRUE(conn.ok()) << conn.error();
            test::exec(*conn,
                       "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES "
                       "('u-b', 'Beta', '/srv/beta', 'aa01'), ('u-a', 'Alpha', '/srv/alpha', 'aa02');"
                       "UPDATE backup_settings SET backups_directory = '/backups' WHERE id = 1");
        }
        auto manager = database::DatabaseManager::create(db.path);
        ASSERT_TRUE(manager.ok()) << manager.error();
        db_manager = *manager;
        app = ipc::make_app_handle(std::make_shared<AppState>());
        service = std::make_shared<AutomatedBackupService>(
            app, db_manager, markers, [this](AutomatedBackupJob job) -> awaitable<Result<BackupInfo>> {
                {
                    std::lock_guard l(m);
                    jobs.push_back(job.profile_uuid);
                }
                // The count includes this call. A failed exchange reloads `seen`, so the loop ends
                // once this value is stored or another call has recorded one at least as high. Two
                // overlapping calls see 1 and 2 and leave 2 in `most_at_once`.
                const int now_running = ++running;
                int seen = most_at_once.load();
                while (now_running > seen && !most_at_once.compare_exchange_weak(seen, now_running)) {
                }
                // The call counts as running for the whole of this sleep, so `backup_takes` sets
                // how long an overlap with another backup could be noticed.
                co_await sleep_for(backup_takes);
                --running;
                if (real) {
                    co_return co_await write_automated_backup(
                        job, std::make_shared<commands::CmdlineLaunchOptions>());
                }
                if (fail) co_return err("Failed to create backup directory: Not a directory");
                BackupInfo made;
                made.display_name = job.profile_name + " - Automated backup";
                made.size_formatted = "1.0 KB";
                co_return made;
            });
        // Schedule times come from the test's clock below, but these waits pass in real time. They
        // are short so that the service soon notices a jump of the clock, which by itself wakes
        // nothing.
        service->waits = {.retry_wait = 20ms,
                          .pause_after = 10ms,
                          .heartbeat_period = 20ms,
                          .idle_poll = 20ms,
                          .longest_sleep = 20ms,
                          .queue_restart_wait = 20ms};
        // The clock stands still until a test adds to `now`, so the next run can be compared to
        // the exact second.
        service->clock = [this] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(now.load()));
        };
        for (const char* name :
             {"automated_backup_service_started", "automated_backup_service_stopped",
              "automated_backup_started", "automated_backup_completed", "automated_backup_failed",
              "automated_backup_error", "automated_backup_timing_heartbeat"}) {
            // Name and payload are joined by one space: the tests match events on the name in
            // front and parse the JSON after that space.
            app.events->listen(name, [this, name](const std::string& payload) {
                std::lock_guard l(m);
                events.push_back(std::string(name) + " " + payload);
            });
        }
    }
    void TearDown() override {
        // The service may never have started, or may have stopped itself after its switch was
        // turned off in the database.
        if (service->is_running()) service->stop();
        // The tasks of the last instance end at their next look; wait so none outlives the test.
        EXPECT_TRUE(testing::eventually([&] { return service.use_count() == 1; }, 30s));
    }

    // A failed ASSERT here leaves only this helper: the calling test is marked as failed but runs
    // on.
    void store(bool enabled, const std::string& type, const std::string& value) {
        auto done = db_manager->execute_write_blocking([&](database::Connection& c) -> Status {
            VAM_TRY_VOID(database::write_automated_backups_enabled(c, enabled));
            return database::write_automated_backups_schedule(c, type, value);
        });
        ASSERT_TRUE(done.ok()) << done.error();
    }
    // `rfind` from position 0 can match only at the start, and each match adds 1. The prefix
    // "automated_backup_started" therefore does not count "automated_backup_service_started".
    std::size_t count(const std::string& prefix) {
        std::lock_guard l(m);
        std::size_t n = 0;
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> seen_jobs() {
        std::lock_guard l(m);
        return jobs;
    }
    // Returns a copy made under the lock, so a test can walk it while the listeners go on
    // appending.
    std::vector<std::string> all_events() {
        std::lock_guard l(m);
        return events;
    }

    test::Db db;
    std::shared_ptr<database::DatabaseManager> db_manager;
    ipc::AppHandle app;
    MarkerManager markers;
    std::shared_ptr<AutomatedBackupService> service;
    std::atomic<std::int64_t> now{1'750'000'000};
    std::atomic<bool> fail{false};
    std::atomic<bool> real{false};  // the real archive writer
    std::chrono::milliseconds backup_takes{1ms};
    std::atomic<int> running{0}, most_at_once{0};
    // Members declared later are destroyed first, so the mutex and both lists go before the
    // service. A task still running then would lock a dead mutex, which is why TearDown waits for
    // the tasks.
    std::mutex m;
    std::vector<std::string> events, jobs;
};

TEST_F(AutomatedBackupServiceTest, AStartIsRefusedWhenOffRunningOrItsScheduleNamesNoTime) {
    // Nothing has been stored yet: the switch is off in a new database.
    auto off = service->start();
    ASSERT_FALSE(off.ok());
    EXPECT_EQ(off.error(), "Automated backups are disabled");

    // The columns' own default value has no interval.
    store(true, "interval", "{}");
    auto defaults = service->start();
    ASSERT_FALSE(defaults.ok());
    EXPECT_EQ(defaults.error(), "Missing 'interval' in schedule_value");

    store(true, "daily", "{}");
    auto daily = service->start();
    ASSERT_FALSE(daily.ok());
    EXPECT_EQ(daily.error(), "Missing 'time' in daily schedule");
    // A refused start leaves nothing behind: no running state, no next run and no event, not even
    // after three attempts.
    EXPECT_FALSE(service->is_running());
    EXPECT_FALSE(service->next_backup_time());
    EXPECT_TRUE(all_events().empty());

    store(true, "daily", R"({"time":"03:00"})");
    ASSERT_TRUE(service->start().ok());
    // The refusal must come without a second started event, so the count below stays at 1.
    auto again = service->start();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "Automated backup service is already running");
    EXPECT_EQ(count("automated_backup_service_started"), 1u);
}

TEST_F(AutomatedBackupServiceTest, ARunBacksUpTheProfilesNotExcludedInNameOrder) {
    ASSERT_TRUE(db_manager
                    ->execute_write_blocking([](database::Connection& c) {
                        return database::write_excluded_profile_uuids(c, {"u-b"});
                    })
                    .ok());
    ASSERT_TRUE(db_manager
                    ->execute_write_blocking([](database::Connection& c) -> Status {
                        test::exec(c,
                                   "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES "
                                   "('u-c', 'Gamma', '/srv/gamma', 'aa03')");
                        return {};
                    })
                    .ok());
    store(true, "interval", R"({"interval":60})");
    ASSERT_TRUE(service->start().ok());
    // The interval is in minutes: 60 of them put the first run 3600 s after the start.
    EXPECT_EQ(service->next_backup_time(), now.load() + 3600);
    now += 3600;
    ASSERT_TRUE(testing::eventually([&] { return count("automated_backup_completed") == 2; }));
    EXPECT_EQ(seen_jobs(), (std::vector<std::string>{"u-a", "u-c"}));
    // The next run is counted from the clock's present time, which has not moved since the jump,
    // so it is again a full interval away.
    EXPECT_EQ(service->next_backup_time(), now.load() + 3600);
    // While the run was due the countdown said 0, never less.
    for (const auto& e : all_events()) {
        if (e.rfind("automated_backup_timing_heartbeat ", 0) != 0) continue;
        const Json p = Json::parse(e.substr(e.find(' ') + 1));
        // Each heartbeat is checked against its own two timestamps: 3600 right after the start,
        // and 0 once the clock has reached the run.
        EXPECT_EQ(p["seconds_until_next"].get<std::int64_t>(),
                  std::max<std::int64_t>(0, p["next_backup_timestamp"].get<std::int64_t>() -
                                                p["current_timestamp"].get<std::int64_t>()));
    }
    // Without a single heartbeat the loop above would pass having checked nothing.
    EXPECT_GE(count("automated_backup_timing_heartbeat"), 1u);

    // The switch turned off in the database stops the service at its next run.
    store(false, "interval", R"({"interval":60})");
    // The running service looks at the switch only when a run is due, so the clock has to reach
    // the next one. That run queues nothing: the job count below stays at 2.
    now += 3600;
    // The switch goes off before the event is sent: wait for the event itself.
    ASSERT_TRUE(testing::eventually([&] { return count("automated_backup_service_stopped") == 1; }));
    EXPECT_FALSE(service->is_running());
    EXPECT_EQ(seen_jobs().size(), 2u);
}

TEST_F(AutomatedBackupServiceTest, AFailingBackupIsTriedThreeTimesThenReportedOnce) {
    test::LogCapture log{"services::automated_backup_service"};
    // The backups directory lies below a regular file, so no backup can be written.
    real = true;
    const fs::path blocker = db.dir.path() / "blocker";
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // service runs. A directory below a regular file cannot be created whatever rights the test
    // has.
    std::ofstream(blocker) << "x";
    ASSERT_TRUE(db_manager
                    ->execute_write_blocking([&](database::Connection& c) -> Status {
                        VAM_TRY_VOID(database::write_backup_settings_column(c, "backups_directory",
                                                                            (blocker / "backups").string()));
                        return {};
                    })
                    .ok());
    // With Beta excluded, each event belongs to Alpha and the counts below are exact: three
    // starts, not six.
    ASSERT_TRUE(db_manager
                    ->execute_write_blocking([](database::Connection& c) {
                        return database::write_excluded_profile_uuids(c, {"u-b"});
                    })
                    .ok());
    store(true, "interval", R"({"interval":60})");
    ASSERT_TRUE(service->start().ok());
    now += 3600;
    ASSERT_TRUE(testing::eventually([&] { return count("automated_backup_failed") == 1; }));
    // Each attempt sends its own started event, while the failure is sent once, after the last.
    EXPECT_EQ(count("automated_backup_started"), 3u);
    for (const auto& e : all_events()) {
        if (e.rfind("automated_backup_failed ", 0) != 0) continue;
        const Json p = Json::parse(e.substr(e.find(' ') + 1));
        EXPECT_EQ(p["profile_name"], "Alpha");
        EXPECT_EQ(p["profile_uuid"], "u-a");
        // Only the beginning is compared, since the rest is the system's own wording.
        EXPECT_EQ(p["error"].get<std::string>().rfind("Failed to create backup directory: ", 0), 0u) << p;
        // Retries are counted without the first attempt: three attempts make two.
        EXPECT_EQ(p["retry_count"], 2);
    }
    EXPECT_TRUE(log.contains("[AUTOMATED_BACKUP] Retrying backup for profile Alpha (attempt 2)"));
    EXPECT_TRUE(log.contains("[AUTOMATED_BACKUP] Retrying backup for profile Alpha (attempt 3)"));
    EXPECT_FALSE(log.contains("(attempt 4)"));

    service->stop();
    // Starting right after the stop must not keep the old loops alive: both log their end as
    // instance 1 while instance 2 is already running.
    ASSERT_TRUE(service->start().ok());
    EXPECT_TRUE(testing::eventually(
        [&] { return log.contains("[AUTOMATED_BACKUP] Backup scheduler ended (instance 1)"); }));
    EXPECT_TRUE(testing::eventually(
        [&] { return log.contains("[AUTOMATED_BACKUP] Backup queue processor ended (instance 1)"); }));
    EXPECT_EQ(service->instance_id(), 2u);
}

TEST_F(AutomatedBackupServiceTest, ANewInstanceWaitsForTheBackupOfTheOldOne) {
    // Far longer than the 20 ms waits, so the stop and the new start fall inside a running backup.
    // A new instance that did not wait would raise `most_at_once` to 2.
    backup_takes = 300ms;
    store(true, "interval", R"({"interval":60})");
    ASSERT_TRUE(service->start().ok());
    now += 3600;
    ASSERT_TRUE(testing::eventually([&] { return running.load() == 1; }));
    service->stop();
    ASSERT_TRUE(service->start().ok());
    now += 3600;
    // One run covers two profiles and gives at most two completions, so the third can come only
    // from the new instance.
    ASSERT_TRUE(testing::eventually([&] { return count("automated_backup_completed") >= 3; }));
    EXPECT_EQ(most_at_once.load(), 1);
}

}  // namespace
}  // namespace vam
