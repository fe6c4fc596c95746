// The wipe scheduler of the running application: a one-time wipe whose time has passed, of a
// server that is not running, is carried out by the scheduler's first pass after start-up, and a
// page watching the events sees it from start to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/app_calls.hpp"
#include "database/server_wipe.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

struct WipeSchedulerApp : ::testing::Test {
    testing::RunningApp app;
    testing::TempDir install{"wipe-app-install"};
    fs::path save = install.path() / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland.ark";
    bool started = false;

    void SetUp() override {
        fs::create_directories(save.parent_path());
        std::ofstream(save) << "world";
        auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '" +
                        install.path().string() + "', 't1')");
        database::WipeScheduleSettings settings;
        settings.schedule_type = "one_time";
        settings.schedule_value = R"({"datetime":"2020-01-01T00:00:00Z"})";
        settings.wipe_options.wipe_saved_arks = true;
        ASSERT_TRUE(database::insert_wipe_schedule(*conn, "p1", settings, 1577836800, 1577836800).ok());
        app.start({"--no-window", "--port", "0"});
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (!started) return;
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
};

TEST_F(WipeSchedulerApp, ADueOneTimeWipeOfAStoppedServerRunsAfterStartUp) {
    testing::EventWatcher events(app.port(), app.token());
    AppCalls calls{app};
    EXPECT_TRUE(testing::eventually(
        [&] { return calls.sql("SELECT current_stage FROM server_wipe_sessions") == "completed"; }));
    EXPECT_FALSE(fs::exists(save));
    // The schedule is moved on after the session is closed.
    EXPECT_TRUE(
        testing::eventually([&] { return calls.sql("SELECT enabled FROM server_wipe_schedules") == "0"; }));
    EXPECT_EQ(calls.call_json("get_server_wipe_scheduler_status")["is_running"], true);
    // The watcher may have joined after the first events; the end is after the deletion it saw.
    EXPECT_TRUE(testing::eventually([&] { return events.count(R"("event":"wipe_completed")") == 1; }));
}

}  // namespace
}  // namespace vam::test
