// The schedulers' two steps on a real database file, at moments the test chooses: which schedules
// a tick finds due and queues, and which queued entries it starts.
#include <gtest/gtest.h>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "commands/automated_restarts_commands/scheduling.hpp"
#include "commands/automated_shutdowns_commands/scheduling.hpp"
#include "database/automated_restarts.hpp"
#include "database/automated_shutdowns.hpp"
#include "database/db_conn.hpp"
#include "ipc/events.hpp"

namespace vam::test {
namespace {

namespace arc = commands::automated_restarts_commands;
namespace asc = commands::automated_shutdowns_commands;

struct SchedulerSteps : ::testing::Test {
    Db db;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    ipc::AppHandle app;
    std::shared_ptr<database::DatabaseManager> manager;
    std::shared_ptr<arc::AutomatedSchedulerState> scheduler;
    const std::int64_t t0 = 1'900'000'000;

    void SetUp() override {
        exec(db.conn,
             "INSERT INTO profiles (uuid, name, install_path) VALUES ('a', 'A', '/a'), ('b', 'B', '/b'), "
             "('c', 'C', '/c'), ('d', 'D', '/d'), ('e', 'E', '/e')");
        auto m = database::DatabaseManager::create(db.path);
        ASSERT_TRUE(m.ok()) << m.error();
        manager = *m;
        auto shared = database::init_database(db.path);
        ASSERT_TRUE(shared.ok()) << shared.error();
        state->manage<DbConn>(std::make_shared<DbConn>(std::move(shared).value()));
        app = ipc::make_app_handle(state);
        scheduler = std::make_shared<arc::AutomatedSchedulerState>();
        state->manage<arc::AutomatedSchedulerState>(scheduler);
    }
    void TearDown() override { state->clear(); }

    // An enabled (or disabled) interval restart whose first run is `at`, `period` seconds apart.
    void restart_at(const std::string& uuid, std::int64_t at, bool enabled = true, int minutes = 60) {
        CreateAutomatedRestartRequest r;
        r.profile_uuid = uuid;
        r.enabled = enabled;
        r.restart_time = "04:00";
        r.schedule_type = ScheduleType::Interval;
        r.schedule_value = Json{{"interval", minutes}, {"unit", "minutes"}, {"start_time", at}}.dump();
        ASSERT_TRUE(database::automated_restarts_table().insert(db.conn, r).ok());
    }
    void shutdown_at(const std::string& uuid, std::int64_t at) {
        CreateAutomatedShutdownRequest r;
        r.profile_uuid = uuid;
        r.enabled = true;
        r.shutdown_time = "04:00";
        r.schedule_type = ScheduleType::Interval;
        r.schedule_value = Json{{"interval", 1}, {"unit", "hours"}, {"start_time", at}}.dump();
        ASSERT_TRUE(database::automated_shutdowns_table().insert(db.conn, r).ok());
    }
    Status due_restarts(std::int64_t now) { return block_on(arc::check_due_restarts(app, manager, now)); }
    std::vector<std::string> restart_queue() {
        std::vector<std::string> out;
        auto queue = scheduler->restart_queue.lock();
        for (const auto& e : **queue)
            out.push_back(e.profile_uuid + (e.is_manual ? " manual" : " @") +
                          (e.is_manual ? "" : std::to_string(e.scheduled_time - t0)));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SchedulerSteps, ATickQueuesWhatIsDueWithinThirtySecondsOnce) {
    restart_at("a", t0);       // due now
    restart_at("b", t0 + 30);  // at the window's far edge
    restart_at("c", t0 + 31);  // just beyond
    restart_at("d", t0 + 10, false);
    restart_at("e", t0 + 5);
    (void)scheduler->restart_queue.with([](auto& q) { q.push_back({"e", 1, true}); });
    ASSERT_TRUE(due_restarts(t0).ok());
    // A manual entry does not stand in for the scheduled one.
    EXPECT_EQ(restart_queue(), (std::vector<std::string>{"a @0", "b @0", "e @0", "e manual"}));

    // Queued entries are not queued again; a second later the next one is in the window.
    ASSERT_TRUE(due_restarts(t0).ok());
    EXPECT_EQ(restart_queue().size(), 4u);
    ASSERT_TRUE(due_restarts(t0 + 1).ok());
    EXPECT_EQ(restart_queue(), (std::vector<std::string>{"a @0", "b @0", "c @1", "e @0", "e manual"}));
}

TEST_F(SchedulerSteps, ARunDueAgainAfterItWasTakenIsNotQueuedTwice) {
    // Every minute from t0 + 30: at t0 the first run lies 30 s ahead; at t0 + 30 the grid passes
    // through now and the same run is due again.
    restart_at("a", t0 + 30, true, 1);
    ASSERT_TRUE(due_restarts(t0).ok());
    EXPECT_EQ(restart_queue(), (std::vector<std::string>{"a @0"}));
    (void)scheduler->restart_queue.with([](auto& q) { q.clear(); });  // taken by the queue processing
    ASSERT_TRUE(due_restarts(t0 + 30).ok());
    EXPECT_TRUE(restart_queue().empty());
    // The next run of the grid is another run.
    ASSERT_TRUE(due_restarts(t0 + 59).ok());
    EXPECT_TRUE(restart_queue().empty());
    ASSERT_TRUE(due_restarts(t0 + 60).ok());
    EXPECT_EQ(restart_queue(), (std::vector<std::string>{"a @60"}));
}

TEST_F(SchedulerSteps, ARunDroppedByAScheduleChangeIsQueuedAgainUnderTheNewSettings) {
    restart_at("a", t0 + 20);
    ASSERT_TRUE(due_restarts(t0).ok());
    EXPECT_EQ(restart_queue(), (std::vector<std::string>{"a @0"}));
    const Json config{
        {"profile_uuid", "a"},
        {"enabled", true},
        {"schedule_type", "interval"},
        {"schedule_value", Json{{"interval", 60}, {"unit", "minutes"}, {"start_time", t0 + 20}}.dump()},
        {"restart_time", "04:00"},
        {"monday", false},
        {"tuesday", false},
        {"wednesday", false},
        {"thursday", false},
        {"friday", false},
        {"saturday", false},
        {"sunday", false},
        {"reason", "new reason"},
        {"skip_if_offline", true}};
    const auto set = testing::CommandHarness(app).call("set_automated_restart_config",
                                                       Json{{"profileUuid", "a"}, {"config", config}});
    ASSERT_FALSE(set.starts_with("ERR ")) << set;
    EXPECT_TRUE(restart_queue().empty());
    ASSERT_TRUE(due_restarts(t0 + 1).ok());
    EXPECT_EQ(restart_queue(), (std::vector<std::string>{"a @1"}));
}

// A tick reads only the rows that can be due, by the next run it stored for each: a row changed
// by any writer or a tick at an earlier time reads the row again.
TEST_F(SchedulerSteps, RowsNotDueAreJudgedAgainOnceTheyChangeOrTheClockGoesBack) {
    restart_at("a", t0 + 3600);
    restart_at("b", t0 + 20);
    ASSERT_TRUE(due_restarts(t0 + 1000).ok());  // b's next run is t0 + 3620 from here
    ASSERT_TRUE(due_restarts(t0 + 1000).ok());
    EXPECT_TRUE(restart_queue().empty());

    // Changed without the commands, within the second of its stamp: due at once.
    exec(db.conn, "UPDATE automated_restarts SET schedule_value = '" +
                      Json{{"interval", 60}, {"unit", "minutes"}, {"start_time", t0 + 1010}}.dump() +
                      "' WHERE profile_uuid = 'a'");
    ASSERT_TRUE(due_restarts(t0 + 1000).ok());
    EXPECT_EQ(restart_queue(), (std::vector<std::string>{"a @1000"}));

    // The clock set back to before b's first run: that run is due again.
    ASSERT_TRUE(due_restarts(t0).ok());
    EXPECT_EQ(restart_queue(), (std::vector<std::string>{"a @1000", "b @0"}));
}

// The ticks keep the rows between ticks only while the table is unchanged: a row deleted with its
// profile or switched off since is never queued from what an earlier tick read.
TEST_F(SchedulerSteps, ARowDeletedOrSwitchedOffAfterATickIsNotQueuedLater) {
    restart_at("a", t0 + 100);
    restart_at("b", t0 + 100);
    restart_at("c", t0 + 100);
    ASSERT_TRUE(due_restarts(t0).ok());
    EXPECT_TRUE(restart_queue().empty());
    exec(db.conn, "DELETE FROM profiles WHERE uuid = 'a'");
    exec(db.conn, "UPDATE automated_restarts SET enabled = 0 WHERE profile_uuid = 'b'");
    ASSERT_TRUE(due_restarts(t0 + 90).ok());
    EXPECT_EQ(restart_queue(), (std::vector<std::string>{"c @90"}));
}

TEST_F(SchedulerSteps, BrokenLocksAndReadsFailTheTicksStep) {
    restart_at("a", t0);
    scheduler->restart_queue.poison_for_test();
    EXPECT_EQ(due_restarts(t0).error(), "Queue lock error: poisoned lock: another task failed inside");
    EXPECT_EQ(arc::process_restart_queue(app).error(),
              "Queue lock error: poisoned lock: another task failed inside");
    manager->read_connection()->poison_for_test();
    EXPECT_EQ(due_restarts(t0).error(),
              "Failed to acquire read lock: poisoned lock: another task failed inside");
    scheduler->restart_scheduler_running.poison_for_test();
    EXPECT_EQ(arc::launch_restart_scheduler(app).error(),
              "Lock error: poisoned lock: another task failed inside");
}

TEST_F(SchedulerSteps, QueueProcessingStartsFreeProfilesAndKeepsTheRest) {
    LogCapture log("commands::automated_restarts_commands");
    // Restarts of profiles without a row in `profiles` end at their first step.
    (void)scheduler->restart_queue.with([](auto& q) {
        q.push_back({"x", 1, false});
        q.push_back({"busy", 2, false});
        q.push_back({"x", 3, true});
        q.push_back({"stopping", 4, true});
        q.push_back({"y", 5, true});
    });
    (void)scheduler->restarts_in_progress.with([](auto& s) { s.insert("busy"); });
    (void)scheduler->shutdowns_in_progress.with([](auto& s) { s.insert("stopping"); });
    ASSERT_TRUE(arc::process_restart_queue(app).ok());
    std::vector<std::string> left;
    {
        auto queue = scheduler->restart_queue.lock();
        for (const auto& e : **queue) left.push_back(e.profile_uuid);
    }
    // One restart of a profile per pass; the others stay in their order.
    EXPECT_EQ(left, (std::vector<std::string>{"busy", "x", "stopping"}));
    EXPECT_TRUE(
        log.contains("[RESTART] Profile stopping has a shutdown in progress, deferring restart to avoid "
                     "conflict"));
    EXPECT_TRUE(
        log.contains("[RESTART] Starting Scheduled restart for profile: x (parallel execution enabled)"));
    EXPECT_TRUE(
        log.contains("[RESTART] Starting Manual restart for profile: y (parallel execution enabled)"));
    for (const char* uuid : {"x", "y"})
        EXPECT_TRUE(testing::eventually([&] {
            return log.contains(std::string("[RESTART] Restart execution failed for profile ") + uuid +
                                ": Profile with UUID " + uuid + " not found");
        }));
    EXPECT_TRUE(testing::eventually(
        [&] { return **scheduler->restarts_in_progress.lock() == std::set<std::string>{"busy"}; }));
}

TEST_F(SchedulerSteps, TheShutdownSchedulerDefersToARestartOfTheSameProfile) {
    LogCapture log("commands::automated_shutdowns_commands");
    shutdown_at("a", t0 + 3);
    shutdown_at("b", t0 + 3);
    ASSERT_TRUE(block_on(asc::check_due_shutdowns(app, manager, t0)).ok());
    (void)scheduler->restarts_in_progress.with([](auto& s) { s.insert("a"); });
    ASSERT_TRUE(asc::process_shutdown_queue(app).ok());
    EXPECT_TRUE(
        log.contains("[SHUTDOWN] Profile a has a restart in progress, deferring shutdown to avoid conflict"));
    EXPECT_TRUE(log.contains("[SHUTDOWN] Starting Scheduled shutdown for profile: b"));
    // Profile b has no server known to the status service: it counts as offline.
    EXPECT_TRUE(
        testing::eventually([&] { return log.contains("Server already offline, no action needed"); }));
    EXPECT_TRUE(testing::eventually([&] { return (*scheduler->shutdowns_in_progress.lock())->empty(); }));
    EXPECT_EQ((*scheduler->shutdown_queue.lock())->size(), 1u);
}

}  // namespace
}  // namespace vam::test
